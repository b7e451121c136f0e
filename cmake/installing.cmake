# Run by cmake --install, first with STAGE "start", before anything is put in place, and last
# with STAGE "end": the folders that the install made and the files that it put in place, each
# path as it is on disk (under DESTDIR, where one is given), added to RECORD for
# cmake/uninstall.cmake. A record of its own, since CPack's packing stages the same install and
# writes install_manifest.txt over with the package's paths, /usr/bin/server among them, which an
# uninstall by that manifest would then remove from the system.
if(STAGE STREQUAL "start")
  set(msgstreamMadeFolders "")
  foreach(folder ${FOLDERS})
    if(NOT IS_ABSOLUTE "${folder}")
      set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    set(folder "$ENV{DESTDIR}${folder}")
    while(NOT EXISTS "${folder}")
      list(APPEND msgstreamMadeFolders "folder ${folder}")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endforeach()
elseif(NOT "$ENV{DESTDIR}" MATCHES "/_CPack_Packages/")  # CPack's staging is no install
  set(lines "")
  if(EXISTS "${RECORD}")
    file(STRINGS "${RECORD}" lines)
  endif()
  list(APPEND lines ${msgstreamMadeFolders})
  foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
    list(APPEND lines "file $ENV{DESTDIR}${file}")
  endforeach()
  list(REMOVE_DUPLICATES lines)
  list(JOIN lines "\n" lines)
  file(WRITE "${RECORD}" "${lines}\n")
endif()
