# What keeps a build from a cold compiler cache short (the test command runs
# on two cores after a change of machine).

# quarnet_unity_build(<target> [EXCLUDE <source>...]): the target's sources
# compiled eight at a time, each eight one translation unit, so that the
# headers they share (JUCE's above all, and GoogleTest's) are parsed and
# their inline code compiled once for the eight instead of once a file: a
# file of ours that includes JUCE spent most of its compile time in JUCE's
# headers. Only for code that holds no output bits (the tests, the editor,
# the JUCE glue, the standalone shell, the artwork generator, the LV2 layer
# and the VST3 presets writer): the libraries
# that compute the sound stay compiled file by file. The excluded sources
# keep a translation unit of their own (files whose file-local names clash
# with another's, and files that replace the allocator).
function(quarnet_unity_build target)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # GCC takes a file-local type in a batch's included file for one a header
  # gives every file that includes it, and warns of that.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  if(ARG_EXCLUDE)
    set_source_files_properties(${ARG_EXCLUDE} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# The linker: lld where it is installed (scripts/install-deps.sh installs
# it) links the test programs and plug-ins, each holding JUCE and its
# debugging information, in a fraction of the default linker's time. Not for
# a build with link-time optimisation by GCC, whose plug-in only the default
# linker loads, nor for a cross build, whose toolchain brings its own.
find_program(QUARNET_LLD ld.lld)
option(QUARNET_USE_LLD "Link with lld where it is installed" ON)
if(QUARNET_USE_LLD AND QUARNET_LLD AND NOT CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$"
   AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}" MATCHES "-flto")
  add_link_options(-fuse-ld=lld)
endif()

# quarnet_line_tables_only([<target>...]): debugging information for code
# that is never shipped (the tests, their plug-ins and programs, the
# benchmarks, the build's own tools) is line tables alone (-g1, which clang
# reads as -gline-tables-only): sanitizer reports, backtraces and GoogleTest's
# failures still name file and line, and a file that includes JUCE compiles a
# quarter faster than with full information. Debugging information does not
# change the code. With no target named: every target the calling folder and
# those below it define from here on. A build without debugging information
# gets none here either. Whatever the package ships (the plug-ins, the
# program and every library linked into them, JUCE's among them) keeps the
# build's full information for its debug-symbol package; the sanitizer
# configurations ship nothing and take line tables for everything (below).
string(TOUPPER "${CMAKE_BUILD_TYPE}" quarnet_build_type)
# The build type's C++ flags, each between spaces, for the tests below.
set(quarnet_build_flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${quarnet_build_type}} ")
if(quarnet_build_flags MATCHES " -g(gdb)?[23]? ")
  set(QUARNET_LINE_TABLES_OPTION -g1)
else()
  set(QUARNET_LINE_TABLES_OPTION)
endif()
function(quarnet_line_tables_only)
  if(NOT QUARNET_LINE_TABLES_OPTION)
    return()
  endif()
  if(ARGN)
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE ${QUARNET_LINE_TABLES_OPTION})
    endforeach()
  else()
    add_compile_options(${QUARNET_LINE_TABLES_OPTION})
  endif()
endfunction()
if(QUARNET_SANITIZE OR QUARNET_THREAD_SANITIZE)
  quarnet_line_tables_only()
endif()

# quarnet_test_code_at_og(<target>...): test suites whose tests hold no output
# bits or figures (no sound is computed in their own code: the libraries they
# test keep the build's optimisation) compile at -Og in an optimised build.
# Their files spend most of their compile in JUCE's and GoogleTest's headers,
# and at -Og their inline code is compiled in some two thirds of the time it
# takes at -O2. Not in the sanitizer configurations, whose own levels hold.
function(quarnet_test_code_at_og)
  if(QUARNET_SANITIZE OR QUARNET_THREAD_SANITIZE
     OR NOT quarnet_build_flags MATCHES " -O[23s] ")
    return()
  endif()
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE -Og)
    endif()
  endforeach()
endfunction()
