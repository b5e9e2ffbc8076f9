# JUCE, compiled once. JUCE's module targets add their sources to every target
# that links them, so linking them into each library, test and deliverable
# would compile JUCE many times over. Instead the modules are compiled into one
# static library, quarnet_juce, which exports their include paths and
# definitions; everything that uses JUCE links quarnet_juce alone.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

# Built only when something links it.
add_library(quarnet_juce STATIC EXCLUDE_FROM_ALL)
target_link_libraries(quarnet_juce
  PRIVATE
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_basics
    juce::juce_gui_extra
    juce::juce_gui_basics
    juce::juce_graphics
    juce::juce_data_structures
    juce::juce_events
    juce::juce_core
  PUBLIC
    juce::juce_recommended_config_flags
    # Debian's JUCE decodes images with the system's libpng and libjpeg.
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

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
    # Tests host the VST3 bundle through JUCE's own VST3 format.
    JUCE_PLUGINHOST_VST3=1
    JUCE_STANDALONE_APPLICATION=0)

# Consumers compile against the same headers and settings.
target_include_directories(quarnet_juce INTERFACE
  $<TARGET_PROPERTY:quarnet_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(quarnet_juce INTERFACE
  $<TARGET_PROPERTY:quarnet_juce,COMPILE_DEFINITIONS>)
# JUCE's own sources are not ours to warn about.
target_compile_options(quarnet_juce PRIVATE -w)
