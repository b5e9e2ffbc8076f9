# quarnet_patch_juce(MODULES_DIR <JUCE's modules> DESTINATION <folder>
#                    PATCHES <patch files...> [OUT_MODULES <variable>])
#
# Copies the JUCE modules the patches touch from MODULES_DIR into DESTINATION
# and applies the patches there, in the order given; the system's JUCE is
# never changed. OUT_MODULES names the variable that receives the patched
# modules' names.
#
# The copy is made again whenever anything it came from changes: the stamp
# holds a hash of every pristine file of the copied modules and of every
# patch, so a new revision of JUCE at the same path (a Debian update) never
# leaves a stale patched copy behind. Patches apply with no fuzz: a hunk whose
# context is not exactly there stops the configure step instead of landing
# somewhere near. A hunk found a few lines away (the same context, moved) is
# applied and named in a warning.
#
# Usable from a project and from a script (cmake -P): the tests drive it on a
# JUCE of their own making.
function(quarnet_patch_juce)
  cmake_parse_arguments(ARG "" "MODULES_DIR;DESTINATION;OUT_MODULES" "PATCHES" ${ARGN})

  # The modules the patches touch: the first folder of each path they name.
  set(modules)
  foreach(patch_file IN LISTS ARG_PATCHES)
    file(STRINGS ${patch_file} patch_targets REGEX "^\\+\\+\\+ ")
    foreach(line IN LISTS patch_targets)
      if(line MATCHES "^\\+\\+\\+ [^/]+/([^/]+)/")
        list(APPEND modules ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES modules)
  list(SORT modules)

  # What the copy comes from: every pristine file of those modules (by path
  # and content) and the patches (by content, in their order).
  set(sources_digest "")
  set(pristine_files)
  foreach(module IN LISTS modules)
    if(NOT IS_DIRECTORY ${ARG_MODULES_DIR}/${module})
      message(FATAL_ERROR "JUCE's module ${module}, which a patch changes, is not in ${ARG_MODULES_DIR}")
    endif()
    file(GLOB_RECURSE module_files LIST_DIRECTORIES false RELATIVE ${ARG_MODULES_DIR} ${ARG_MODULES_DIR}/${module}/*)
    list(SORT module_files)
    foreach(relative IN LISTS module_files)
      file(SHA256 ${ARG_MODULES_DIR}/${relative} file_hash)
      string(APPEND sources_digest "${relative} ${file_hash}\n")
      list(APPEND pristine_files ${ARG_MODULES_DIR}/${relative})
    endforeach()
  endforeach()
  foreach(patch_file IN LISTS ARG_PATCHES)
    file(SHA256 ${patch_file} patch_hash)
    get_filename_component(patch_name ${patch_file} NAME)
    string(APPEND sources_digest "patch ${patch_name} ${patch_hash}\n")
  endforeach()
  string(SHA256 stamp "${ARG_MODULES_DIR}\n${sources_digest}")

  # In a project, a change to any of them configures again.
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_PATCHES} ${pristine_files})
  endif()

  set(stamp_file ${ARG_DESTINATION}/patch-stamp)
  set(old_stamp "")
  if(EXISTS ${stamp_file})
    file(READ ${stamp_file} old_stamp)
  endif()
  if(NOT old_stamp STREQUAL stamp)
    find_program(QUARNET_PATCH_PROGRAM patch REQUIRED)
    file(REMOVE_RECURSE ${ARG_DESTINATION})
    file(MAKE_DIRECTORY ${ARG_DESTINATION})
    foreach(module IN LISTS modules)
      file(COPY ${ARG_MODULES_DIR}/${module} DESTINATION ${ARG_DESTINATION})
    endforeach()
    foreach(patch_file IN LISTS ARG_PATCHES)
      execute_process(
        COMMAND ${QUARNET_PATCH_PROGRAM} --batch --forward --fuzz=0 --no-backup-if-mismatch -p1
                -d ${ARG_DESTINATION} -i ${patch_file}
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
      if(NOT patch_result EQUAL 0)
        file(REMOVE_RECURSE ${ARG_DESTINATION})
        message(FATAL_ERROR "${patch_file} does not apply to ${ARG_MODULES_DIR}:\n${patch_output}")
      endif()
      if(patch_output MATCHES "offset")
        message(WARNING "${patch_file} applies with moved hunks; check them against this JUCE:\n${patch_output}")
      endif()
    endforeach()
    # Written last: a copy that failed half way is made again next time.
    file(WRITE ${stamp_file} "${stamp}")
  endif()

  if(ARG_OUT_MODULES)
    set(${ARG_OUT_MODULES} ${modules} PARENT_SCOPE)
  endif()
endfunction()
