# Run by CPack on the package it made. A .deb is an ar archive whose members' modes CPack takes
# from the files it wrote, as the umask made them: each becomes 0644, so that the package is the
# same bytes whoever builds it. An ar member's header is 60 bytes, its mode the eight at 40, its
# size the ten at 48; a member of odd size is padded by one byte.
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "[.]deb$")
    continue()
  endif()
  file(SIZE "${package}" size)
  set(at 8)  # past "!<arch>\n"
  while(at LESS size)
    file(READ "${package}" header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 memberSize)
    string(STRIP "${memberSize}" memberSize)
    math(EXPR modeAt "${at} + 40")
    execute_process(COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=$2 conv=notrunc status=none" sh
                            "${package}" ${modeAt} COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR at "${at} + 60 + ${memberSize} + ${memberSize} % 2")
  endwhile()
endforeach()
