# Cross build for Windows x86-64 with Debian's MinGW-w64 (GCC, POSIX threads):
#   scripts/build-windows-deps.sh
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
# The libraries Debian has no Windows build of (png, jpeg, FFTW, soxr,
# GoogleTest) come from the folder the script fills: QUARNET_WINDOWS_DEPS, by
# default build-windows-deps/ in the source tree. Programs the build or the
# tests run go through Wine (scripts/wine-run.sh), in a prefix of the build
# tree's own.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(quarnet_mingw x86_64-w64-mingw32)
# The -posix compilers: std::thread and std::mutex need the POSIX thread model.
set(CMAKE_C_COMPILER ${quarnet_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${quarnet_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${quarnet_mingw}-windres)
set(CMAKE_ASM_COMPILER ${quarnet_mingw}-gcc-posix)

# The deliverables are single files that import only Windows' own DLLs: the
# GCC runtime, the C++ library and winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

if(NOT DEFINED QUARNET_WINDOWS_DEPS)
  if(DEFINED ENV{QUARNET_WINDOWS_DEPS})
    set(QUARNET_WINDOWS_DEPS $ENV{QUARNET_WINDOWS_DEPS})
  else()
    get_filename_component(QUARNET_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build-windows-deps ABSOLUTE)
  endif()
endif()
set(QUARNET_WINDOWS_DEPS ${QUARNET_WINDOWS_DEPS} CACHE PATH "The Windows builds of the dependencies (scripts/build-windows-deps.sh)")
# Try-compiles see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUARNET_WINDOWS_DEPS)

# Libraries and headers from MinGW's root and the dependencies' folder only;
# programs from the build machine. Package configurations may come from the
# build machine too: JUCE's is Debian's, for every target system.
set(CMAKE_FIND_ROOT_PATH /usr/${quarnet_mingw} ${QUARNET_WINDOWS_DEPS}/prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
if(NOT DEFINED JUCE_DIR AND IS_DIRECTORY /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5)
  set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package")
endif()

# pkg-config reads the dependencies' .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${QUARNET_WINDOWS_DEPS}/prefix/lib/pkgconfig:/usr/${quarnet_mingw}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Programs made for Windows (the tests, the build's own tools) run under Wine.
# The prefix is the build tree's: made once, shared by every program the
# build and its tests run, never the builder's ~/.wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh --prefix ${CMAKE_BINARY_DIR}/wine-prefix)
