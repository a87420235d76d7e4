# Run by CPack on the staged /usr tree before it is packed: what Debian asks
# of a package beyond the installed files. Manual pages are compressed, the
# copyright file and the changelog go to /usr/share/doc/orvane, the guard's
# settings, installed under the prefix, go to /etc (a conffile), and every
# mode is set as Debian expects, whatever the sources' modes and the umask:
# 0755 for folders and the program, 0644 for every other file.
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr)
set(doc ${usr}/share/doc/orvane)

function(gzip_into source destination)
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${destination} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endfunction()

file(GLOB pages ${usr}/share/man/man*/*.[1-9])
foreach(page IN LISTS pages)
  gzip_into(${page} ${page}.gz)
  file(REMOVE ${page})
endforeach()

file(COPY ${CPACK_ORVANE_DEBIAN_DIR}/copyright DESTINATION ${doc})
gzip_into(${CPACK_ORVANE_DEBIAN_DIR}/changelog ${doc}/changelog.gz)

file(MAKE_DIRECTORY ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/etc)
file(RENAME ${usr}/etc/default ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/etc/default)
file(REMOVE_RECURSE ${usr}/etc)

set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(runnable ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
file(GLOB_RECURSE entries LIST_DIRECTORIES true ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
foreach(entry IN ITEMS ${CPACK_TEMPORARY_INSTALL_DIRECTORY} LISTS entries)
  get_filename_component(folder ${entry} DIRECTORY)
  if(IS_DIRECTORY ${entry} OR folder STREQUAL "${usr}/bin")
    file(CHMOD ${entry} PERMISSIONS ${runnable})
  else()
    file(CHMOD ${entry} PERMISSIONS ${readable})
  endif()
endforeach()
