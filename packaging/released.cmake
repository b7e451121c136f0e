# The newest entry's date, from its trailer " -- NAME <MAIL>  Mon, 21 Dec 2026 12:00:00 +0000",
# as RFC 5322 writes it: PREFIX_year, _month (1 to 12), _day, _hour, _minute, _second, _sign and
# _zoneHours, _zoneMinutes, without leading zeros, since math() reads "08" as octal:
# newest_date(CHANGELOG PREFIX).
function(newest_date changelog prefix)
  file(STRINGS "${changelog}" trailers REGEX "^ -- .*>  ")
  list(GET trailers 0 trailer)  # the newest entry comes first
  if(NOT trailer MATCHES ">  [A-Z][a-z][a-z], +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "${changelog}: no date in the last entry's line \"${trailer}\"")
  endif()
  set(monthName ${CMAKE_MATCH_2})
  set(${prefix}_year ${CMAKE_MATCH_3} PARENT_SCOPE)
  set(${prefix}_sign ${CMAKE_MATCH_7} PARENT_SCOPE)
  # Each field kept before the next REPLACE clears the matches.
  foreach(part 1 4 5 6 8 9)
    list(APPEND fields "${CMAKE_MATCH_${part}}")
  endforeach()
  foreach(name day hour minute second zoneHours zoneMinutes)
    list(POP_FRONT fields value)
    string(REGEX REPLACE "^0([0-9])$" "\\1" value "${value}")
    set(${prefix}_${name} ${value} PARENT_SCOPE)
  endforeach()
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${monthName} month)
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: no month ${monthName} in \"${trailer}\"")
  endif()
  math(EXPR month "${month} + 1")
  set(${prefix}_month ${month} PARENT_SCOPE)
endfunction()

# The release's version and day, from the newest entry of packaging/changelog: its first line,
# "msgstream (1.1.0) unstable; urgency=medium", and the day of its trailer, as YYYY-MM-DD. Read
# at configure: released_version(CHANGELOG VERSION DAY).
function(released_version changelog version day)
  file(STRINGS "${changelog}" heads REGEX "^msgstream \\(" LIMIT_COUNT 1)
  if(NOT heads MATCHES "^msgstream \\(([0-9]+[.][0-9]+[.][0-9]+)\\) ")
    message(FATAL_ERROR "${changelog}: no version MAJOR.MINOR.PATCH in its first line \"${heads}\"")
  endif()
  set(${version} ${CMAKE_MATCH_1} PARENT_SCOPE)
  newest_date("${changelog}" released)
  set(month ${released_month})
  set(dayOfMonth ${released_day})
  if(month LESS 10)
    set(month 0${month})
  endif()
  if(dayOfMonth LESS 10)
    set(dayOfMonth 0${dayOfMonth})
  endif()
  set(${day} ${released_year}-${month}-${dayOfMonth} PARENT_SCOPE)
endfunction()

# The release's date, in seconds since 1970, from the last entry of packaging/changelog, as
# Debian's own tools take it (dpkg-parsechangelog -STimestamp): a git checkout and its source
# tarball both carry that file, so both give the package one date. Read by CPack's scripts:
# released_epoch(CHANGELOG OUTPUT).
function(released_epoch changelog output)
  newest_date("${changelog}" released)
  set(year ${released_year})
  set(month ${released_month})
  set(day ${released_day})
  # Days from 1970-01-01 to the date, in the proleptic Gregorian calendar, with the year taken to
  # start in March so that a leap day is the last day of its year.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted "${month} + 9")
  else()
    math(EXPR shifted "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR yearOfEra "${year} - ${era} * 400")
  math(EXPR dayOfYear "(153 * ${shifted} + 2) / 5 + ${day} - 1")
  math(EXPR dayOfEra "${yearOfEra} * 365 + ${yearOfEra} / 4 - ${yearOfEra} / 100 + ${dayOfYear}")
  math(EXPR days "${era} * 146097 + ${dayOfEra} - 719468")
  # Less a zone ahead of UTC, more one behind it.
  math(EXPR epoch "((${days} * 24 + ${released_hour}) * 60 + ${released_minute}) * 60 + ${released_second} ${released_sign} -((${released_zoneHours} * 60 + ${released_zoneMinutes}) * 60)")
  set(${output} ${epoch} PARENT_SCOPE)
endfunction()
