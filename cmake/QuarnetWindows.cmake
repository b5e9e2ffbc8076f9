# The Windows build's own pieces, for the cross build with MinGW-w64
# (cmake/toolchain-x86_64-w64-mingw32.cmake, dependencies from
# scripts/build-windows-deps.sh). Included by QuarnetJuce.cmake on Windows.

enable_language(RC)

# JUCE's image loaders use libpng and libjpeg (Debian's JUCE turns its
# bundled copies off, on every system) and juce_core uses zlib: the
# dependencies' Windows builds, and MinGW's zlib, linked statically in that
# order.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUARNET_WINDOWS_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)
find_package(ZLIB REQUIRED)
add_library(quarnet_windows_juce_libs INTERFACE)
target_link_libraries(quarnet_windows_juce_libs INTERFACE PkgConfig::QUARNET_WINDOWS_IMAGE_LIBS ZLIB::ZLIB)

# quarnet_windows_path(<variable> <path>): the build machine's absolute path
# as a Windows program under Wine names it (Wine's Z: drive is the root),
# for the arguments of the build's own tools.
function(quarnet_windows_path variable path)
  string(REPLACE "/" "\\" windows_path "${path}")
  set(${variable} "Z:${windows_path}" PARENT_SCOPE)
endfunction()

# quarnet_windows_program(<target> NAME <product> COMPANY <maker>
#   VERSION <x.y.z> DESCRIPTION <text> ICON_PNGS <png files...>
#   ICON_DEPENDS <target> ICON_STAMP <file>)
#
# Makes <target> a Windows GUI program (no console) with a version resource
# and an icon, put together from the PNG icons that the target ICON_DEPENDS
# draws (icoutils' icotool), again whenever its ICON_STAMP file changes.
function(quarnet_windows_program target)
  cmake_parse_arguments(ARG "" "NAME;COMPANY;VERSION;DESCRIPTION;ICON_DEPENDS;ICON_STAMP" "ICON_PNGS" ${ARGN})
  find_program(QUARNET_ICOTOOL icotool REQUIRED)
  set(icon ${CMAKE_CURRENT_BINARY_DIR}/${target}.ico)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${QUARNET_ICOTOOL} --create --output=${icon} ${ARG_ICON_PNGS}
    DEPENDS ${ARG_ICON_STAMP}
    COMMENT "Putting the icon of ${ARG_NAME}.exe together"
    VERBATIM)
  string(REPLACE "." "," version_commas "${ARG_VERSION}")
  set(QUARNET_RC_ICON "${icon}")
  set(QUARNET_RC_VERSION "${ARG_VERSION}")
  set(QUARNET_RC_VERSION_COMMAS "${version_commas},0")
  set(QUARNET_RC_NAME "${ARG_NAME}")
  set(QUARNET_RC_COMPANY "${ARG_COMPANY}")
  set(QUARNET_RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/WindowsProgram.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc} ${icon})
  add_dependencies(${target} ${ARG_ICON_DEPENDS})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${icon})
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE TRUE SUFFIX ".exe")
endfunction()
