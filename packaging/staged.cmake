# Run by CPack on the staged files, before it packs them.
#
# The package names the libraries that its programs load (Depends:), as dpkg-shlibdeps finds
# them, by way of file(1): without those tools CPack would make a package that names none.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(shlibdeps dpkg-shlibdeps)
  find_program(fileTool file)
  if(NOT shlibdeps OR NOT fileTool)
    message(FATAL_ERROR "the Debian package needs dpkg-shlibdeps and file to name its dependencies: "
                        "apt-get install dpkg-dev file")
  endif()
endif()

# The package's dates are the release's, the last changelog entry's, unless SOURCE_DATE_EPOCH
# gives another, as is the rule for reproducible builds: not the time of the build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  include(${CMAKE_CURRENT_LIST_DIR}/released.cmake)
  released_epoch("${CPACK_MSGSTREAM_CHANGELOG}" epoch)
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path ${staged})
  if(IS_DIRECTORY "${path}")
    # Debian's modes, 0755 for folders, whatever the umask of whoever builds: CPack packs the
    # folders as the umask made them. (Every file has its mode already: cmake --install gives
    # each one.)
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                               WORLD_READ WORLD_EXECUTE)
  elseif(NOT IS_SYMLINK "${path}")
    # A program stripped as Debian's dh_strip strips one: its symbols, and the compiler's
    # .comment and .note sections, which a package has no use for.
    file(READ "${path}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND "${CPACK_MSGSTREAM_STRIP}" --remove-section=.comment --remove-section=.note "${path}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
endforeach()
