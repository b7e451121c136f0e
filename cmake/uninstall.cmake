# The uninstall target: removes what cmake --install put in place from the build folder BUILD, as
# install_record.txt has it (cmake/installing.cmake): its files, then the folders that it made,
# once they are empty, the deepest first; a folder that was there before the install stays.
cmake_minimum_required(VERSION 3.25)
set(record "${BUILD}/install_record.txt")
if(NOT EXISTS "${record}")
  message(FATAL_ERROR "Nothing to uninstall: this build folder has installed nothing since its last uninstall.")
endif()
file(STRINGS "${record}" lines)
set(folders "")
foreach(line ${lines})
  if(line MATCHES "^file (.*)")
    if(EXISTS "${CMAKE_MATCH_1}" OR IS_SYMLINK "${CMAKE_MATCH_1}")
      message(STATUS "Removing: ${CMAKE_MATCH_1}")
      file(REMOVE "${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "^folder (.*)")
    list(APPEND folders "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT folders ORDER DESCENDING)  # a folder after everything inside it
foreach(folder ${folders})
  file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
  if(IS_DIRECTORY "${folder}" AND NOT left)
    message(STATUS "Removing: ${folder}/")
    file(REMOVE_RECURSE "${folder}")  # empty, as just seen
  endif()
endforeach()
file(REMOVE "${record}")
