# Cross build for arm64 (aarch64) Linux with Debian's cross compilers
# (crossbuild-essential-arm64) and the :arm64 development packages of a
# multiarch system (dpkg --add-architecture arm64):
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
#
# The build runs its own programs (artwork, preset writer, the tests) under
# qemu-aarch64 (qemu-user), which finds the arm64 libraries where multiarch
# puts them; Debian's JUCE stays the build machine's (its modules are source;
# juceaide runs natively), except the LV2 helper, which loads the plug-in:
# the target's own, from juce-modules-source:arm64 unpacked (the package
# cannot be installed beside the build machine's), named by the environment
# variable QUARNET_JUCE_LV2_HELPER (scripts/check-arm64.sh sets it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_ASM_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

find_program(QUARNET_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARNET_QEMU_AARCH64})

# pkg-config reads the arm64 packages' files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# JUCE's CMake package is installed for the build machine's architecture.
if(NOT JUCE_DIR)
  file(GLOB juce_configs /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-*/JUCEConfig.cmake)
  if(juce_configs)
    list(GET juce_configs 0 juce_config)
    get_filename_component(juce_config_dir ${juce_config} DIRECTORY)
    set(JUCE_DIR ${juce_config_dir} CACHE PATH "Debian's JUCE CMake package")
  endif()
endif()
if(NOT QUARNET_JUCE_LV2_HELPER)
  if(DEFINED ENV{QUARNET_JUCE_LV2_HELPER})
    set(helper $ENV{QUARNET_JUCE_LV2_HELPER})
  else()
    set(helper /usr/lib/aarch64-linux-gnu/juce/juce_lv2_helper)
  endif()
  set(QUARNET_JUCE_LV2_HELPER ${helper} CACHE FILEPATH "The target's juce_lv2_helper")
endif()
