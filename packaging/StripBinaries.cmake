# Run by CPack after it staged the installation: strips every ELF file the way
# Debian's dh_strip does, and builds the debug-symbol package beside the
# package as Debian does: each file's debugging information, compressed, in
# <name>-dbgsym as /usr/lib/debug/.build-id/xx/yyy.debug (where gdb and
# debuginfod look it up by the binary's build ID), the binary stripped of
# symbols not needed for relocation and of the .comment and .note sections
# and linked to its debug file; the package's documentation folder a link to
# the package's own, on which it depends at the same version.
foreach(tool OBJCOPY STRIP READELF DPKG_DEB)
  if(NOT CPACK_QUARNET_${tool})
    message(FATAL_ERROR "No ${tool} program was found when the build was configured")
  endif()
endforeach()
string(TOLOWER "${CPACK_PACKAGE_NAME}" package_name)
set(dbgsym_name ${package_name}-dbgsym)
set(version ${CPACK_PACKAGE_VERSION})
if(CPACK_DEBIAN_PACKAGE_VERSION)
  set(version ${CPACK_DEBIAN_PACKAGE_VERSION})
endif()
set(output_folder "${CPACK_PACKAGE_DIRECTORY}")
if(NOT output_folder)
  set(output_folder "${CMAKE_CURRENT_BINARY_DIR}")
endif()
set(dbgsym_root "${CPACK_TOPLEVEL_DIRECTORY}/${dbgsym_name}")
file(REMOVE_RECURSE "${dbgsym_root}")
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(build_ids "")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND env LC_ALL=C ${CPACK_QUARNET_READELF} -n "${file}" OUTPUT_VARIABLE notes RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${file} has no build ID")
  endif()
  set(debug_file "${dbgsym_root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
  list(APPEND build_ids "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
  get_filename_component(debug_folder "${debug_file}" DIRECTORY)
  file(MAKE_DIRECTORY "${debug_folder}")
  foreach(step
      "${CPACK_QUARNET_OBJCOPY};--only-keep-debug;--compress-debug-sections;${file};${debug_file}"
      "${CPACK_QUARNET_STRIP};--remove-section=.comment;--remove-section=.note;--strip-unneeded;${file}"
      "${CPACK_QUARNET_OBJCOPY};--add-gnu-debuglink=${debug_file};${file}")
    execute_process(COMMAND ${step} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Could not split the debugging information of ${file} (${step})")
    endif()
  endforeach()
  file(CHMOD "${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
list(LENGTH build_ids count)
if(count EQUAL 0)
  message(FATAL_ERROR "No binary in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()

# The debug package, built with dpkg-deb as Debian's tools build it.
file(MAKE_DIRECTORY "${dbgsym_root}/usr/share/doc" "${dbgsym_root}/DEBIAN")
file(CREATE_LINK ${package_name} "${dbgsym_root}/usr/share/doc/${dbgsym_name}" SYMBOLIC)
list(JOIN build_ids " " build_id_list)
set(architecture ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
execute_process(COMMAND du -sk "${dbgsym_root}/usr" OUTPUT_VARIABLE size)
string(REGEX MATCH "^[0-9]+" size "${size}")
file(WRITE "${dbgsym_root}/DEBIAN/control"
  "Package: ${dbgsym_name}\n"
  "Source: ${package_name}\n"
  "Version: ${version}\n"
  "Auto-Built-Package: debug-symbols\n"
  "Architecture: ${architecture}\n"
  "Maintainer: ${CPACK_PACKAGE_CONTACT}\n"
  "Installed-Size: ${size}\n"
  "Depends: ${package_name} (= ${version})\n"
  "Section: debug\n"
  "Priority: optional\n"
  "Description: debug symbols for ${package_name}\n"
  "Build-Ids: ${build_id_list}\n")
execute_process(COMMAND sh -c "find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums"
                WORKING_DIRECTORY "${dbgsym_root}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Could not list the debug package's files")
endif()
set(ddeb "${output_folder}/${dbgsym_name}_${version}_${architecture}.ddeb")
# Compressed as the package is (xz for a release, as Debian's ddebs are; the
# package check's gzip): its debug sections are compressed already, so xz
# makes it smaller by well under one per cent, at some twenty times gzip's
# CPU time.
set(compression ${CPACK_DEBIAN_COMPRESSION_TYPE})
if(NOT compression)
  set(compression xz)
endif()
if(NOT compression MATCHES "^(xz|gzip|zstd|none)$")
  message(FATAL_ERROR "dpkg-deb cannot compress ${ddeb} with ${compression}")
endif()
execute_process(COMMAND ${CPACK_QUARNET_DPKG_DEB} --root-owner-group -Z${compression} --build "${dbgsym_root}" "${ddeb}"
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Could not build ${ddeb}")
endif()
message(STATUS "Stripped ${count} binaries; their debugging information is in ${ddeb}")
