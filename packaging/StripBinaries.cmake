# Run by CPack after it staged the installation: strips every ELF file the way
# Debian's dh_strip does (symbols not needed for relocation, the .comment and
# .note sections), so the package holds no debugging information.
if(NOT CPACK_QUARNET_STRIP)
  message(FATAL_ERROR "No strip program was found when the build was configured")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(stripped 0)
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(
    COMMAND ${CPACK_QUARNET_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded "${file}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Could not strip ${file}")
  endif()
  math(EXPR stripped "${stripped} + 1")
endforeach()
message(STATUS "Stripped ${stripped} binaries in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
