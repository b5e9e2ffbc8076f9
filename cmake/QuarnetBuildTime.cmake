# What keeps a build from a cold compiler cache short (the test command runs
# on two cores after a change of machine).

# quarnet_unity_build(<target> [EXCLUDE <source>...]): the target's sources
# compiled eight at a time, each eight one translation unit, so that the
# headers they share (JUCE's above all, and GoogleTest's) are parsed and
# their inline code compiled once for the eight instead of once a file: a
# file of ours that includes JUCE spent most of its compile time in JUCE's
# headers. Only for code that holds no output bits (the tests, the editor,
# the JUCE glue, the standalone shell, the artwork generator): the libraries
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
