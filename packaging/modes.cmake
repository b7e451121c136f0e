# Run by CPack on the staged files before it packs them: Debian's modes, 0755 for folders, whatever
# the umask of whoever builds, since the folders are made as the umask says and CPack packs what
# it finds. (Files already have theirs: cmake --install gives every one explicitly.)
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path ${folders})
  if(IS_DIRECTORY "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
