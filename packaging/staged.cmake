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

# Debian's modes, 0755 for folders, whatever the umask of whoever builds: CPack packs the folders
# as the umask made them. (Every file has its mode already: cmake --install gives each one.)
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path ${staged})
  if(IS_DIRECTORY "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                               WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
