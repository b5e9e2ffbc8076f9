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
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(QUARNET_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUARNET_FUZZ needs clang (configure with CXX=clang++ CC=clang)")
  endif()
  # Coverage feedback for libFuzzer in every library; the fuzz targets link the driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# quarnet_add_library(<target> <folder> [DEPS ...]): a static library of every
# .cpp in <folder> (and its sub-folders).
function(quarnet_add_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${folder}/*.h)
  add_library(${target} STATIC ${sources} ${headers})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()
