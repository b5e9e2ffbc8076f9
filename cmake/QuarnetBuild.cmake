# Shared compiler settings and helpers for every library of the project.

find_program(QUARNET_CCACHE ccache)
if(QUARNET_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QUARNET_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUARNET_CCACHE})
endif()

# Results are specified bit for bit in a stated precision and order:
# no fast-math, and no fused multiply-add contraction.
add_compile_options(-Wall -Wextra -Woverloaded-virtual -ffp-contract=off -fno-fast-math)

if(QUARNET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(QUARNET_THREAD_SANITIZE)
  if(QUARNET_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer do not combine: choose one configuration")
  endif()
  # -O1, as ThreadSanitizer's documentation recommends, whatever the build
  # type: its tests run in seconds either way, and the build, JUCE's modules
  # among it, compiles a sixth faster than at -O2.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
endif()

if(QUARNET_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUARNET_FUZZ needs clang (configure with CXX=clang++ CC=clang)")
  endif()
  # Coverage feedback for libFuzzer goes to the fuzz targets and to every
  # library they link (tests/fuzz/CMakeLists.txt), nowhere else: the DSP and
  # amplifier code, their kernels and the test suites are never reached by a
  # fuzz target, and the instrumentation of every branch and comparison made
  # them compile and run far slower under the sanitizers.
endif()

# The VST3 bundle's folder for the target processor's binaries, where hosts
# look for them (x86_64-linux, aarch64-linux, x86_64-win).
if(WIN32)
  set(QUARNET_VST3_ARCHITECTURE_FOLDER "${CMAKE_SYSTEM_PROCESSOR}-win")
else()
  set(QUARNET_VST3_ARCHITECTURE_FOLDER "${CMAKE_SYSTEM_PROCESSOR}-linux")
endif()

# The kernels' x86-64-v3 builds (see dsp/KernelDispatch.h): on x86-64, with
# GCC or clang.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  set(QUARNET_X86_64_V3_KERNELS ON)
  add_compile_definitions(VANTOR_HAS_X86_64_V3_KERNELS=1)
else()
  set(QUARNET_X86_64_V3_KERNELS OFF)
endif()

# quarnet_add_kernels(<target> <source>...): kernel sources (named
# ...Kernels.cpp, see dsp/KernelDispatch.h) built once per instruction set,
# each build a static library that <target> links: <target>_baseline for the
# baseline x86-64 and <target>_x86_64_v3 for x86-64-v3, whose kernels compile
# their own code in an x86-64-v3 target region (AVX2, no fused multiply-add,
# so the bits stay the same) and everything else for the baseline. Nothing
# else is compiled twice.
function(quarnet_add_kernels target)
  if(NOT ARGN)
    return()
  endif()
  set(builds baseline)
  if(QUARNET_X86_64_V3_KERNELS)
    list(APPEND builds x86_64_v3)
  endif()
  foreach(build ${builds})
    set(library ${target}_${build})
    add_library(${library} STATIC ${ARGN})
    target_compile_definitions(${library} PRIVATE VANTOR_KERNEL_BUILD=${build})
    target_include_directories(${library} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${library})
  endforeach()
  if(QUARNET_X86_64_V3_KERNELS)
    target_compile_definitions(${target}_x86_64_v3 PRIVATE VANTOR_KERNEL_BUILD_X86_64_V3=1)
  endif()
endfunction()

# quarnet_embed_data(<target> <source.S> <folder> <file>...): the assembler
# source that embeds the files into <target> (see core/EmbeddedData.h); the
# assembler finds them in <folder>, and the source is assembled again when one
# of them changes.
function(quarnet_embed_data target source folder)
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-Wa,-I${folder}"
                                                                             OBJECT_DEPENDS "${ARGN}")
endfunction()

# quarnet_add_library(<target> <folder> [DEPS ...]): a static library of every
# .cpp in <folder> (and its sub-folders), the kernels among them built by
# quarnet_add_kernels.
function(quarnet_add_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${folder}/*.h)
  set(kernels ${sources})
  list(FILTER kernels INCLUDE REGEX "Kernels\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "Kernels\\.cpp$")
  add_library(${target} STATIC ${sources} ${headers})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
  quarnet_add_kernels(${target} ${kernels})
endfunction()
