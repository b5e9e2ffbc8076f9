# The tests that need a mechanism only Linux has, each with the reason: in a
# Windows build their sources are left out (or the single test is compiled
# out with #ifndef _WIN32), and each test is registered as skipped with its
# reason, so that a run under Wine names every test it did not run. What the
# platform layer does on Windows is tested by tests/core/PlatformTableTests.cpp,
# which runs on both systems.

# Whole test files: "<file below tests/>|<reason>".
set(QUARNET_WINDOWS_SKIPPED_FILES
  "core/PlatformSpecialFoldersTests.cpp|the freedesktop folders (HOME, XDG variables, user-dirs.dirs), which Windows does not have"
  "framework/FactoryBankCopyTest.cpp|fork(): instances in child processes, and chmod modes"
  "amp/processor/BuiltBundleHostingTest.cpp|its table hosts the LV2 bundle beside the VST3 (lilv), and /proc/self/maps shows what was loaded"
  "amp/processor/FirstNoteTest.cpp|its table drives the LV2 through lilv beside the VST3"
  "amp/processor/FormatsAgreementTest.cpp|it compares the VST3 with the LV2 (lilv), which Windows does not build"
  "amp/processor/LV2EarlierSessionTest.cpp|the LV2 plug-in, which Windows does not build"
  "amp/processor/LV2EditorPortsTest.cpp|the LV2 plug-in, which Windows does not build"
  "amp/processor/LV2PortsTest.cpp|the LV2 plug-in, which Windows does not build"
  "amp/processor/LV2PresetsTest.cpp|the LV2 plug-in, which Windows does not build"
  "amp/processor/LV2SessionTest.cpp|the LV2 plug-in, which Windows does not build"
  "amp/processor/QuarnetHostingTest.cpp|its table hosts the LV2 bundle (JUCE's LV2 hosting on LV2_PATH) beside the VST3"
  "amp/processor/VST3RestartTest.cpp|its host loads the VST3 module with dlopen"
  "amp/processor/ProcessorOutputBitsTest.cpp|hashes of the Linux x86-64 build's output bits: the Windows build's FFTW, soxr and C library round differently (the factory programs' sound on Windows is compared with Linux within a bound)"
  "amp/processor/firststart/FirstStartBanksTest.cpp|each process's banks come from its own HOME and XDG folders, which Windows programs do not read"
  "amp/processor/realtime/AudioCallbackWaitsTest.cpp|an interposer preloaded with LD_PRELOAD counts the audio thread's calls"
  "instances/InstanceLifetimeTest.cpp|the plug-in wrappers' own message thread, which JUCE has on Linux only (on Windows the host's thread is the message thread)")

# Whole suites whose every test needs a Linux mechanism, or whose test
# environment does (a private Xvfb server and xdotool's X input per process,
# a HOME of each process's own for the Documents and settings folders):
# "<folder below tests/>|<reason>". They are not built for Windows
# (tests/CMakeLists.txt); their tests are registered as skipped.
set(QUARNET_WINDOWS_SKIPPED_SUITES
  "editor|real X input (xdotool) and X window queries on a private Xvfb server, fork() and mkfifo in the bank store's tests, and a HOME of each process's own for its Documents folder"
  "plugin|the built LV2 bundle in lilv hosts, the LV2 linter, and processes forked without a display"
  "standalone|a HOME and XDG_CONFIG_HOME of each test's own for the settings file, fork(), mkfifo and chmod modes")

# Single tests in files that are built: "<Suite.Test>|<reason>".
set(QUARNET_WINDOWS_SKIPPED_TESTS
  "PlatformFiles.WriteToAFullDeviceIsAFailure|/dev/full, a device every write to fails as on a full disk"
  "PlatformFiles.WriteCutShortByAFileSizeLimitReportsWhatWasWritten|RLIMIT_FSIZE, a limit that cuts a write short part-way"
  "Streams.AFullDeviceShowsInTheStatusAfterFlush|/dev/full, a device every write to fails as on a full disk"
  "Streams.AWriteCutShortShowsInTheStatus|RLIMIT_FSIZE, a limit that cuts a write short part-way"
  "Files.ReplacingKeepsThePermissionsOfTheFileReplaced|POSIX permission bits (chmod, umask): a Windows file takes its folder's access rules"
  "ProcessorOutputBits.OnTheBaselineBuild|hashes of the Linux x86-64 build's output bits (see ProcessorOutputBitsTest.cpp above)"
  "LV2Bundle.TurtleFilesPassLv2Validate|the LV2 bundle, which Windows does not build"
  "LV2Presets.JalvListsAndLoadsTheFactoryPresets|the LV2 bundle in jalv, on a JACK server"
  "LV2Session.JalvReopensAProgramChosenInTheEditor|the LV2 bundle in jalv.gtk3 on Xvfb, with xdotool and JACK"
  "VST3Presets.ArdourListsAndLoadsTheFactoryPresets|Ardour for Linux"
  "Packaging.DesktopEntryIsValid|the Debian package's desktop entry"
  "Packaging.DebianPackageIsCompleteAndLintianClean|the Debian package"
  "StandaloneProgram.EndToEndScenarios|shell scenarios that drive the program on Xvfb with xdotool, JACK among them"
  "BanksFolder.LoadsBankFilesInNameOrderSkippingOtherFilesAndFolders|a named pipe (mkfifo) and symbolic links in the banks folder"
  "PluginProperties.FoldersComeFromTheSpecialLocations|HOME and the XDG folders hold Documents and the data folders"
  "SimulatorsPreparation.HeapAndTimeOfOneOfEachAt48k|glibc's mallinfo2 measures the heap"
  "RoVaFootprint.ConstructionAndPreparationAt48kHoldUnder64Megabytes|glibc's mallinfo2 measures the heap")

# Drops the skipped files from a suite's sources.
function(quarnet_leave_out_linux_only_files sources_variable tests_folder)
  set(sources ${${sources_variable}})
  foreach(entry ${QUARNET_WINDOWS_SKIPPED_FILES})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(REMOVE_ITEM sources ${tests_folder}/${file})
  endforeach()
  set(${sources_variable} ${sources} PARENT_SCOPE)
endfunction()

# The "<Suite.Test>|<reason>" entries of the tests in the given files.
function(quarnet_skipped_tests_of_files result reason)
  set(entries)
  foreach(file ${ARGN})
    file(STRINGS ${file} lines REGEX "^TEST(_F|_P)?\\(")
    foreach(line ${lines})
      string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\).*" "\\2.\\3" name "${line}")
      list(APPEND entries "${name}|${reason}")
    endforeach()
  endforeach()
  set(${result} ${entries} PARENT_SCOPE)
endfunction()

# Registers every skipped test: each test of a skipped file or suite by its
# name, and the single tests, as CTest entries that report the reason and
# count as skipped.
function(quarnet_register_windows_skips)
  set(skipped)
  foreach(entry ${QUARNET_WINDOWS_SKIPPED_FILES})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 reason)
    quarnet_skipped_tests_of_files(entries "${reason}" ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    list(APPEND skipped ${entries})
  endforeach()
  foreach(entry ${QUARNET_WINDOWS_SKIPPED_SUITES})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 folder)
    list(GET parts 1 reason)
    file(GLOB_RECURSE files ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    quarnet_skipped_tests_of_files(entries "${reason}" ${files})
    list(APPEND skipped ${entries})
  endforeach()
  list(APPEND skipped ${QUARNET_WINDOWS_SKIPPED_TESTS})
  set(registered)
  foreach(entry ${skipped})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 reason)
    # A parameterised test's name appears once per file that defines it.
    if(name IN_LIST registered)
      continue()
    endif()
    list(APPEND registered ${name})
    add_test(NAME "${name}" COMMAND ${CMAKE_COMMAND} -E echo "Skipped on Windows: ${reason}")
    set_tests_properties("${name}" PROPERTIES SKIP_REGULAR_EXPRESSION "Skipped on Windows" TIMEOUT 60)
  endforeach()
endfunction()

