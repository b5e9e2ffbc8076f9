# JUCE, compiled once. JUCE's module targets add their sources to every target
# that links them, so linking them into each library, test and deliverable
# would compile JUCE many times over. Instead the modules are compiled into one
# static library, quarnet_juce, which exports their include paths and
# definitions; everything that uses JUCE links quarnet_juce alone.
#
# The sanitizer configurations compile only the modules their JUCE code needs:
# ThreadSanitizer the processor and the editor (no devices, no audio files),
# AddressSanitizer also the standalone holder's devices and player. Neither
# hosts plug-ins; the normal configuration hosts VST3 and LV2 plug-ins (the
# hosting tests), with the LV2 libraries (lilv, serd, sord, sratom) that
# Debian's JUCE carries inside its juce_audio_processors module.

# Debian 12's JUCE (7.0.5) and Debian 13's (8.0.6): the versions whose
# sources our patches and the LV2 layer (plugin/LV2JuceWrapper.h) have been
# checked against. Another version stops here until they have been checked
# against it too.
find_package(JUCE CONFIG REQUIRED)
set(quarnet_juce_versions 7.0.5 8.0.6)
if(NOT JUCE_VERSION IN_LIST quarnet_juce_versions)
  message(FATAL_ERROR "JUCE ${JUCE_VERSION} is found; Quarnet builds on JUCE ${quarnet_juce_versions}: "
                      "check cmake/juce-<version>/ and plugin/LV2JuceWrapper.h against it first")
endif()
# A cross build loads its plug-ins with the target's own juce_lv2_helper (the
# build machine's cannot load them), named by its toolchain file.
if(QUARNET_JUCE_LV2_HELPER)
  set_target_properties(juce::juce_lv2_helper PROPERTIES IMPORTED_LOCATION_NONE "${QUARNET_JUCE_LV2_HELPER}")
endif()

# Debian's JUCE with our patches for its version applied: cmake/juce-<version>/
# holds those that version still needs, each guarding that version in the
# files it changes. docs/juce-patches.md says what each mends, which test
# shows it, and on which versions it applies. They apply in this order (a
# later one builds on an earlier one's hooks); one that a version no longer
# needs is absent from its folder.
# The modules they touch are copied into the build tree, patched there, and
# compiled from the copy (the system's JUCE is never changed); see
# cmake/QuarnetJucePatches.cmake for when the copy is made again.
include(${CMAKE_CURRENT_LIST_DIR}/QuarnetJucePatches.cmake)
set(QUARNET_PATCHED_JUCE_DIR ${CMAKE_BINARY_DIR}/juce-patched)
set(quarnet_juce_patches)
foreach(patch IN ITEMS JuceIdleMessageThread JuceNoDisplay JuceVst3StateRestart JuceSpawnChildProcesses
                       JuceRealtimeCallback JuceIdleEditor JuceWindowsWithoutVBlank)
  set(patch_file ${PROJECT_SOURCE_DIR}/cmake/juce-${JUCE_VERSION}/${patch}.patch)
  if(EXISTS ${patch_file})
    list(APPEND quarnet_juce_patches ${patch_file})
  endif()
endforeach()
quarnet_patch_juce(MODULES_DIR ${JUCE_MODULES_DIR} DESTINATION ${QUARNET_PATCHED_JUCE_DIR}
                   PATCHES ${quarnet_juce_patches} OUT_MODULES quarnet_patched_juce_modules)
# JUCE's module targets are interface libraries whose sources every linking
# target compiles: the patched modules' come from the copy.
foreach(module IN LISTS quarnet_patched_juce_modules)
  if(NOT TARGET ${module})
    continue()
  endif()
  get_target_property(module_sources ${module} INTERFACE_SOURCES)
  if(module_sources)
    list(TRANSFORM module_sources REPLACE "^${JUCE_MODULES_DIR}/" "${QUARNET_PATCHED_JUCE_DIR}/")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES ${module_sources})
  endif()
endforeach()

set(quarnet_juce_modules
  juce_audio_processors juce_audio_basics juce_gui_extra juce_gui_basics juce_graphics
  juce_data_structures juce_events juce_core)
if(QUARNET_JUCE OR NOT QUARNET_THREAD_SANITIZE)
  list(PREPEND quarnet_juce_modules juce_audio_utils juce_audio_devices juce_audio_formats)
endif()
list(TRANSFORM quarnet_juce_modules PREPEND juce::)
if(QUARNET_JUCE)
  set(quarnet_host_plugins 1)
else()
  set(quarnet_host_plugins 0)
endif()
set(quarnet_host_lv2 ${quarnet_host_plugins})
set(quarnet_jack 1)
if(WIN32)
  # Windows has neither LV2 plug-ins of ours nor JACK.
  set(quarnet_host_lv2 0)
  set(quarnet_jack 0)
endif()

# Built only when something links it.
add_library(quarnet_juce STATIC EXCLUDE_FROM_ALL)
target_link_libraries(quarnet_juce PRIVATE ${quarnet_juce_modules})
# JUCE's recommended flags for the build type (in a Debug build -g -O0, after
# every flag of ours) add nothing the build type does not give already; the
# sanitizer configurations go without them, so that their line tables
# (cmake/QuarnetBuildTime.cmake) hold for JUCE's code and ours alike.
if(NOT (QUARNET_SANITIZE OR QUARNET_THREAD_SANITIZE))
  target_link_libraries(quarnet_juce PUBLIC juce::juce_recommended_config_flags)
endif()
# Debian's JUCE decodes images with the system's libpng and libjpeg; on
# Windows with the dependencies' builds of them.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/QuarnetWindows.cmake)
  target_link_libraries(quarnet_juce PUBLIC quarnet_windows_juce_libs)
else()
  target_link_libraries(quarnet_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_compile_definitions(quarnet_juce
  PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    # Debian links no bundled codecs; no web view or network client is used.
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    # No VST2 SDK here.
    JUCE_VST3_CAN_REPLACE_VST2=0
    # The preset dialogs run modal loops.
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # Tests host the VST3 and LV2 bundles through JUCE's own formats.
    JUCE_PLUGINHOST_VST3=${quarnet_host_plugins}
    JUCE_PLUGINHOST_LV2=${quarnet_host_lv2}
    JUCE_STANDALONE_APPLICATION=0
    # The program offers JACK beside ALSA; JUCE loads libjack when it runs
    # (the headers come with libjack-jackd2-dev) and shows up in JACK under
    # the product's name.
    JUCE_JACK=${quarnet_jack}
    JUCE_JACK_CLIENT_NAME="Quarnet")

# Consumers compile against the same headers and settings.
target_include_directories(quarnet_juce INTERFACE
  $<TARGET_PROPERTY:quarnet_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(quarnet_juce INTERFACE
  $<TARGET_PROPERTY:quarnet_juce,COMPILE_DEFINITIONS>)
# A patched module's headers, included by path from other modules, come from
# the copy too.
target_include_directories(quarnet_juce BEFORE PRIVATE ${QUARNET_PATCHED_JUCE_DIR})
# JUCE's own sources are not ours to warn about.
target_compile_options(quarnet_juce PRIVATE -w)

# quarnet_host_lv2_from_lv2_path(<target>): the target's JUCE LV2 hosting
# searches LV2_PATH's folders alone when it is set (tools/render/LV2PathHosting.cpp),
# so that the tools and tests load exactly the bundles they mean, whatever is
# installed.
function(quarnet_host_lv2_from_lv2_path target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tools/render/LV2PathHosting.cpp)
  target_link_options(${target} PRIVATE -Wl,--wrap=lilv_world_load_all)
endfunction()

# quarnet_add_plugin(
#   NAME <product name> COMPANY <maker> MANUFACTURER_CODE <4cc> PLUGIN_CODE <4cc>
#   VERSION <x.y.z> [DESCRIPTION <text>] [CATEGORY <vst3 category>] [WEBSITE <url>]
#   [VST3 <target>] [LV2 <target> LV2_URI <uri> [LV2_CLASS <lv2core class>] [LICENSE <licence URI>]]
#   [FACTORY_BANKS_FOLDER <folder below the data folder> FACTORY_BANKS <files...>]
#   SOURCES <files...> LIBS <libraries...> [INCLUDES <folders...>])
#
# Builds the plug-in in each format named, in the build tree's root:
#   VST3: <NAME>.vst3/Contents/<arch>-linux/<NAME>.so (x86_64, aarch64)
#   LV2:  <NAME>.lv2/<NAME>.so with manifest.ttl, dsp.ttl and ui.ttl
# from the given sources (which define createPluginFilter; compiled once for
# all formats) and JUCE's wrapper for the format, linked against quarnet_juce,
# so the wrapper is all JUCE compiles per plug-in. JUCE's plug-in utilities
# (juce_audio_plugin_client_utils.cpp) are left out: they hold only VST2 and
# Unity code. Each target's QUARNET_BUNDLE property is its bundle.
#
# The LV2 plug-in is JUCE's LV2 wrapper behind the layer in plugin/LV2*.cpp,
# which gives each host parameter a control port; its Turtle files are written
# after linking by JUCE's juce_lv2_helper, which loads the plug-in and so runs
# its processor (plugin/LV2BundleWriter.*): the ports' defaults come from the
# processor as it starts, and presets.ttl holds the factory banks' programs
# as presets. With FACTORY_BANKS the VST3 gets the same programs as preset
# files, written by a tool of the build (plugin/WriteVST3Presets.cpp) into
# vst3-presets/<COMPANY>/<NAME>/ in the build tree's root (the target's
# QUARNET_VST3_PRESETS property), as VST3 hosts find them below their preset
# folders. Whatever runs the processor at build time runs with a home folder
# of its own, never the builder's, and a data folder holding the factory
# banks as an installation has them, so that the processor starts as a new
# user's does.
function(quarnet_add_plugin)
  cmake_parse_arguments(ARG ""
    "NAME;COMPANY;MANUFACTURER_CODE;PLUGIN_CODE;VERSION;DESCRIPTION;CATEGORY;WEBSITE;VST3;LV2;LV2_URI;LV2_CLASS;LICENSE;FACTORY_BANKS_FOLDER"
    "SOURCES;LIBS;INCLUDES;FACTORY_BANKS" ${ARGN})
  if(NOT ARG_CATEGORY)
    set(ARG_CATEGORY "Fx")
  endif()
  if(NOT ARG_DESCRIPTION)
    set(ARG_DESCRIPTION "${ARG_NAME}")
  endif()
  if(ARG_LV2 AND NOT ARG_LV2_URI)
    message(FATAL_ERROR "quarnet_add_plugin: an LV2 plug-in needs its LV2_URI")
  endif()
  string(REPLACE "." ";" version_parts "${ARG_VERSION}")
  list(GET version_parts 0 major)
  list(GET version_parts 1 minor)
  list(GET version_parts 2 patch)
  math(EXPR version_code "(${major} << 16) + (${minor} << 8) + ${patch}" OUTPUT_FORMAT HEXADECIMAL)
  foreach(code MANUFACTURER_CODE PLUGIN_CODE)
    string(HEX "${ARG_${code}}" hex)
    set(${code}_hex "0x${hex}")
  endforeach()
  # The plug-in wrappers from the patched copy (see above).
  set(client ${QUARNET_PATCHED_JUCE_DIR}/juce_audio_plugin_client)

  # The product's own sources, compiled once for every format.
  string(MAKE_C_IDENTIFIER "${ARG_NAME}" product)
  set(sources ${product}_plugin_sources)
  add_library(${sources} OBJECT ${ARG_SOURCES})
  target_link_libraries(${sources} PRIVATE ${ARG_LIBS} quarnet_juce)
  target_include_directories(${sources} PRIVATE ${ARG_INCLUDES})
  set_target_properties(${sources} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)

  foreach(format VST3 LV2)
    set(target ${ARG_${format}})
    if(NOT target OR (WIN32 AND format STREQUAL "LV2"))
      continue()
    endif()
    # A new user's home for the target's build-time writers: the commands
    # that make it, and the command line prefix that runs a program in it
    # (a target's program: under the toolchain's emulator in a cross build).
    set(home ${CMAKE_CURRENT_BINARY_DIR}/${target}_home)
    set(make_home COMMAND ${CMAKE_COMMAND} -E rm -rf ${home} COMMAND ${CMAKE_COMMAND} -E make_directory ${home})
    if(ARG_FACTORY_BANKS)
      set(home_banks ${home}/common-appdata/${ARG_FACTORY_BANKS_FOLDER})
      if(WIN32)
        # Under Wine, a prefix of the writer's own: its common data folder
        # holds the banks, as an installation's does.
        set(home_banks ${home}/wine-prefix/drive_c/ProgramData/${ARG_FACTORY_BANKS_FOLDER})
      endif()
      list(APPEND make_home COMMAND ${CMAKE_COMMAND} -E make_directory ${home_banks}
                            COMMAND ${CMAKE_COMMAND} -E copy ${ARG_FACTORY_BANKS} ${home_banks}/)
    endif()
    set(in_home ${CMAKE_COMMAND} -E env --unset=DISPLAY HOME=${home}
                XDG_CONFIG_HOME=${home}/.config XDG_DATA_HOME=${home}/.local/share
                XDG_DATA_DIRS=${home}/share VANTOR_COMMON_APPDATA=${home}/common-appdata TMPDIR=${home}
                ${CMAKE_CROSSCOMPILING_EMULATOR})
    if(format STREQUAL "VST3")
      set(bundle_dir ${CMAKE_BINARY_DIR}/${ARG_NAME}.vst3)
      set(library_dir ${bundle_dir}/Contents/${QUARNET_VST3_ARCHITECTURE_FOLDER})
      set(format_sources)
    else()
      set(bundle_dir ${CMAKE_BINARY_DIR}/${ARG_NAME}.lv2)
      set(library_dir ${bundle_dir})
      set(format_sources ${PROJECT_SOURCE_DIR}/plugin/LV2JuceWrapper.cpp ${PROJECT_SOURCE_DIR}/plugin/LV2PluginPorts.cpp
                       ${PROJECT_SOURCE_DIR}/plugin/LV2UIPorts.cpp ${PROJECT_SOURCE_DIR}/plugin/LV2TurtleWriter.cpp
                       ${PROJECT_SOURCE_DIR}/plugin/LV2PresetsWriter.cpp ${PROJECT_SOURCE_DIR}/plugin/LV2BundleWriter.cpp
                       ${PROJECT_SOURCE_DIR}/plugin/FactoryPresets.cpp)
    endif()
    set(wrapper ${client}/juce_audio_plugin_client_${format}.cpp)
    add_library(${target} MODULE $<TARGET_OBJECTS:${sources}> ${format_sources} ${wrapper})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} quarnet_juce)
    # <juce_audio_plugin_client/...> includes find the patched copy first.
    target_include_directories(${target} BEFORE PRIVATE ${QUARNET_PATCHED_JUCE_DIR})
    # Only the plug-in's entry points leave the module: the static libraries'
    # symbols stay inside, so two plug-ins built from other versions of them
    # never bind to each other's code in one host.
    target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
    set(build_vst3 0)
    set(build_lv2 0)
    if(format STREQUAL "VST3")
      set(build_vst3 1)
    else()
      set(build_lv2 1)
    endif()
    target_compile_definitions(${target} PRIVATE
      JucePlugin_Build_VST3=${build_vst3}
      JucePlugin_Build_LV2=${build_lv2}
      JucePlugin_Build_VST=0
      JucePlugin_Build_AU=0
      JucePlugin_Build_AUv3=0
      JucePlugin_Build_AAX=0
      JucePlugin_Build_Standalone=0
      JucePlugin_Build_Unity=0
      JucePlugin_Enable_IAA=0
      JucePlugin_Enable_ARA=0
      JucePlugin_IsSynth=0
      JucePlugin_WantsMidiInput=0
      JucePlugin_ProducesMidiOutput=0
      JucePlugin_IsMidiEffect=0
      JucePlugin_EditorRequiresKeyboardFocus=0
      JucePlugin_Name="${ARG_NAME}"
      JucePlugin_Desc="${ARG_DESCRIPTION}"
      JucePlugin_Manufacturer="${ARG_COMPANY}"
      JucePlugin_ManufacturerWebsite="${ARG_WEBSITE}"
      JucePlugin_ManufacturerEmail=""
      JucePlugin_ManufacturerCode=${MANUFACTURER_CODE_hex}
      JucePlugin_PluginCode=${PLUGIN_CODE_hex}
      JucePlugin_Version=${ARG_VERSION}
      JucePlugin_VersionString="${ARG_VERSION}"
      JucePlugin_VersionCode=${version_code}
      JucePlugin_VSTUniqueID=JucePlugin_PluginCode
      JucePlugin_VSTCategory=kPlugCategEffect
      JucePlugin_Vst3Category="${ARG_CATEGORY}"
      JucePlugin_VSTNumMidiInputs=16
      JucePlugin_VSTNumMidiOutputs=16)
    # JUCE's wrapper is not ours to warn about.
    set_source_files_properties(${wrapper} PROPERTIES COMPILE_OPTIONS "-w")
    # The LV2 layer's files each include JUCE and compute no sound: one
    # translation unit (cmake/QuarnetBuildTime.cmake). The wrapper, with its
    # renamed entry points, keeps its own.
    if(format_sources)
      quarnet_unity_build(${target} EXCLUDE ${wrapper})
    endif()
    set_target_properties(${target} PROPERTIES
      PREFIX ""
      OUTPUT_NAME "${ARG_NAME}"
      SUFFIX ".so"
      LIBRARY_OUTPUT_DIRECTORY ${library_dir}
      C_VISIBILITY_PRESET hidden
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN TRUE
      QUARNET_BUNDLE ${bundle_dir})
    if(WIN32)
      set_target_properties(${target} PROPERTIES SUFFIX ".vst3")
    endif()

    if(format STREQUAL "LV2")
      # JUCE's LV2 wrapper includes a header of this name for its URI, after
      # giving the URI a default of its own: the definition comes first.
      set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_generated)
      set(JUCE_LV2URI "${ARG_LV2_URI}")
      configure_file(${JUCE_CMAKE_UTILS_DIR}/JuceLV2Defines.h.in ${generated}/JuceLV2Defines.h)
      target_include_directories(${target} PRIVATE ${generated})
      target_compile_definitions(${target} PRIVATE JucePlugin_LV2URI="${ARG_LV2_URI}")
      if(ARG_LV2_CLASS)
        target_compile_definitions(${target} PRIVATE QUARNET_LV2_CLASS="${ARG_LV2_CLASS}")
      endif()
      if(ARG_LICENSE)
        target_compile_definitions(${target} PRIVATE QUARNET_LV2_LICENSE="${ARG_LICENSE}")
      endif()
      # The host meets the layer's descriptors: JUCE's are renamed,
      # and JUCE makes its processor through the layer, which so
      # learns the parameters its ports carry.
      set_property(SOURCE ${wrapper} APPEND PROPERTY COMPILE_DEFINITIONS
                   lv2_descriptor=quarnet_juce_lv2_descriptor
                   lv2ui_descriptor=quarnet_juce_lv2ui_descriptor
                   createPluginFilter=quarnet_juce_lv2_createPluginFilter)
      target_link_options(${target} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/LV2Exports.map)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/LV2Exports.map)
      # The Turtle files the bundle ships, listed in the target's
      # QUARNET_LV2_TURTLE_FILES: what this step writes, and what later
      # steps that write into the bundle append; the installation takes the
      # library and these files, never whatever else the folder holds.
      set(turtle_files ${bundle_dir}/manifest.ttl ${bundle_dir}/dsp.ttl ${bundle_dir}/ui.ttl)
      if(ARG_FACTORY_BANKS)
        # A changed factory bank changes the bundle's files: link again.
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_FACTORY_BANKS})
        # The factory bank's programs, as the host's presets.
        list(APPEND turtle_files ${bundle_dir}/presets.ttl)
      endif()
      set_property(TARGET ${target} PROPERTY QUARNET_LV2_TURTLE_FILES ${turtle_files})
      add_custom_command(TARGET ${target} POST_BUILD
        ${make_home}
        COMMAND ${in_home} $<TARGET_FILE:juce::juce_lv2_helper> $<TARGET_FILE:${target}>
        BYPRODUCTS ${turtle_files}
        COMMENT "Writing the Turtle files of ${ARG_NAME}.lv2"
        VERBATIM)
    elseif(ARG_FACTORY_BANKS)
      # The factory programs as VST3 preset files, written again when the
      # banks or the processor change; the folder holds nothing else.
      set(presets_tool ${target}_presets)
      add_executable(${presets_tool} ${PROJECT_SOURCE_DIR}/plugin/WriteVST3Presets.cpp
                     ${PROJECT_SOURCE_DIR}/plugin/FactoryPresets.cpp ${PROJECT_SOURCE_DIR}/plugin/VST3PresetsWriter.cpp
                     $<TARGET_OBJECTS:${sources}>)
      target_link_libraries(${presets_tool} PRIVATE ${ARG_LIBS} quarnet_juce)
      quarnet_line_tables_only(${presets_tool})
      quarnet_unity_build(${presets_tool})
      target_include_directories(${presets_tool} PRIVATE ${ARG_INCLUDES})
      # The VST3 SDK's preset-file writer, which JUCE's VST3 hosting compiles.
      target_include_directories(${presets_tool} SYSTEM PRIVATE
                                 ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
      target_compile_definitions(${presets_tool} PRIVATE JucePlugin_ManufacturerCode=${MANUFACTURER_CODE_hex}
                                                         JucePlugin_PluginCode=${PLUGIN_CODE_hex})
      set(presets_dir "${CMAKE_BINARY_DIR}/vst3-presets/${ARG_COMPANY}/${ARG_NAME}")
      set(presets_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_presets.stamp)
      set(presets_run $<TARGET_FILE:${presets_tool}>)
      set(presets_dir_argument ${presets_dir})
      if(WIN32)
        # Under Wine in the home's prefix (see above), given a Windows path.
        quarnet_windows_path(presets_dir_argument ${presets_dir})
        set(presets_run ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh --prefix ${home}/wine-prefix ${presets_run})
      endif()
      add_custom_command(OUTPUT ${presets_stamp}
        ${make_home}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${presets_dir}
        COMMAND ${in_home} ${presets_run} ${presets_dir_argument}
        COMMAND ${CMAKE_COMMAND} -E touch ${presets_stamp}
        DEPENDS ${presets_tool} ${ARG_FACTORY_BANKS}
        COMMENT "Writing the VST3 presets of ${ARG_NAME}"
        VERBATIM)
      add_custom_target(${target}_factory_presets ALL DEPENDS ${presets_stamp})
      add_dependencies(${target} ${target}_factory_presets)
      set_property(TARGET ${target} PROPERTY QUARNET_VST3_PRESETS ${presets_dir})
    endif()
  endforeach()
endfunction()
