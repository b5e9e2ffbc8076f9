# cmake -DWORK=<empty folder> -DMODULE=<cmake/QuarnetJucePatches.cmake>
#       -DPATCHES=<the project's JUCE patches> -P check_juce_patches.cmake
#
# Every file the project's patches change guards JUCE's version itself (the
# version of the patch's folder, cmake/juce-<version>/), so another JUCE stops
# the build of whatever includes it. Then it drives quarnet_patch_juce on a JUCE of the test's own making, as a Debian
# update of JUCE would meet it: the copy follows the pristine files, a patch
# whose context moved by a line still applies (with a warning), and one whose
# context changed stops with a message instead of landing nearby.
cmake_minimum_required(VERSION 3.25)

foreach(patch_file IN LISTS PATCHES)
  if(NOT patch_file MATCHES "/juce-([0-9]+)\\.([0-9]+)\\.([0-9]+)/[^/]+\\.patch$")
    message(FATAL_ERROR "${patch_file} is not in a folder named after the JUCE version it is for")
  endif()
  set(guard "^\\+static_assert \\(JUCE_MAJOR_VERSION == ${CMAKE_MATCH_1} && JUCE_MINOR_VERSION == ${CMAKE_MATCH_2} && JUCE_BUILDNUMBER == ${CMAKE_MATCH_3}[^0-9]")
  file(STRINGS ${patch_file} patch_lines)
  set(current "")
  set(unguarded)
  foreach(line IN LISTS patch_lines)
    if(line MATCHES "^\\+\\+\\+ ([^\t]+)")
      if(current)
        list(APPEND unguarded ${current})
      endif()
      set(current ${CMAKE_MATCH_1})
    elseif(line MATCHES "${guard}")
      set(current "")
    endif()
  endforeach()
  if(current)
    list(APPEND unguarded ${current})
  endif()
  if(unguarded)
    message(FATAL_ERROR "${patch_file} changes files that do not guard JUCE's version: ${unguarded}")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
set(modules ${WORK}/modules)
set(copy ${WORK}/patched)
file(MAKE_DIRECTORY ${modules}/juce_one/native ${modules}/juce_two)

function(write_pristine body)
  file(WRITE ${modules}/juce_one/native/thing.cpp "${body}")
endfunction()
function(expect_file path expected what)
  file(READ ${path} actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: ${path} holds\n${actual}\nexpected\n${expected}")
  endif()
endfunction()

set(lines "one\ntwo\nthree\nfour\nfive\nsix\nseven\n")
write_pristine("${lines}")
file(WRITE ${modules}/juce_two/untouched.h "not patched\n")
file(WRITE ${WORK}/change.patch
"--- a/juce_one/native/thing.cpp
+++ b/juce_one/native/thing.cpp
@@ -2,5 +2,5 @@
 two
 three
-four
+FOUR
 five
 six
")

# Runs the function in a child, as a configure step runs it.
function(run_patching result_var output_var)
  file(WRITE ${WORK}/run.cmake "include(${MODULE})\nquarnet_patch_juce(MODULES_DIR ${modules} DESTINATION ${copy} PATCHES ${WORK}/change.patch OUT_MODULES touched)\nmessage(STATUS \"modules: \${touched}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK}/run.cmake RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

# The first copy: only the module the patch names, patched.
run_patching(result out)
if(NOT result EQUAL 0 OR NOT out MATCHES "modules: juce_one")
  message(FATAL_ERROR "the first patching failed or named the wrong modules:\n${out}")
endif()
expect_file(${copy}/juce_one/native/thing.cpp "one\ntwo\nthree\nFOUR\nfive\nsix\nseven\n" "first copy")
if(EXISTS ${copy}/juce_two)
  message(FATAL_ERROR "a module no patch touches was copied")
endif()

# A new revision at the same path, outside the patch's hunk: the copy is
# made again from it (a stamp of the folder and the patch alone kept the old).
write_pristine("one\ntwo\nthree\nfour\nfive\nsix\nseven (revised)\n")
run_patching(result out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "patching the revised JUCE failed:\n${out}")
endif()
expect_file(${copy}/juce_one/native/thing.cpp "one\ntwo\nthree\nFOUR\nfive\nsix\nseven (revised)\n" "after a revision")

# The same context one line further down: applied, and said.
write_pristine("zero\n${lines}")
run_patching(result out)
if(NOT result EQUAL 0 OR NOT out MATCHES "offset 1 line")
  message(FATAL_ERROR "a moved hunk was not applied with a warning:\n${out}")
endif()
expect_file(${copy}/juce_one/native/thing.cpp "zero\none\ntwo\nthree\nFOUR\nfive\nsix\nseven\n" "after a moved hunk")

# A context line changed: patch's default fuzz would apply the hunk anyway;
# here the configure step stops and leaves no copy that looks patched.
write_pristine("one\ntwo\nTHREE, changed\nfour\nfive\nsix\nseven\n")
run_patching(result out)
if(result EQUAL 0 OR NOT out MATCHES "Hunk #1 FAILED")
  message(FATAL_ERROR "a hunk whose context changed was applied:\n${out}")
endif()
if(EXISTS ${copy}/patch-stamp)
  message(FATAL_ERROR "a failed patching left a stamp behind")
endif()

message(STATUS "JUCE patches: copy follows the pristine files, no fuzz")
