# The tests that need a mechanism only Linux has, each with the reason: in a
# Windows build their sources are left out (or the single test is compiled
# out with #ifndef _WIN32), and each test is registered as skipped with its
# reason, so that a run under Wine names every test it did not run. What the
# platform layer does on Windows is tested by tests/core/PlatformTableTests.cpp,
# which runs on both systems.

# Whole test files: "<file below tests/>|<reason>".
set(QUARNET_WINDOWS_SKIPPED_FILES
  "core/PlatformSpecialFoldersTests.cpp|the freedesktop folders (HOME, XDG variables, user-dirs.dirs), which Windows does not have"
  "framework/FactoryBankCopyTest.cpp|fork(): instances in child processes, and chmod modes")

# Single tests in files that are built: "<Suite.Test>|<reason>".
set(QUARNET_WINDOWS_SKIPPED_TESTS
  "PlatformFiles.WriteToAFullDeviceIsAFailure|/dev/full, a device every write to fails as on a full disk"
  "PlatformFiles.WriteCutShortByAFileSizeLimitReportsWhatWasWritten|RLIMIT_FSIZE, a limit that cuts a write short part-way"
  "Streams.AFullDeviceShowsInTheStatusAfterFlush|/dev/full, a device every write to fails as on a full disk"
  "Streams.AWriteCutShortShowsInTheStatus|RLIMIT_FSIZE, a limit that cuts a write short part-way"
  "Files.ReplacingKeepsThePermissionsOfTheFileReplaced|POSIX permission bits (chmod, umask): a Windows file takes its folder's access rules"
  "BanksFolder.LoadsBankFilesInNameOrderSkippingOtherFilesAndFolders|a named pipe (mkfifo) and symbolic links in the banks folder"
  "PluginProperties.FoldersComeFromTheSpecialLocations|HOME and the XDG folders hold Documents and the data folders"
  "SimulatorsPreparation.HeapAndTimeOfOneOfEachAt48k|glibc's mallinfo2 measures the heap")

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

# Registers every skipped test: each test of a skipped file by its name, and
# the single tests, as CTest entries that report the reason and count as
# skipped.
function(quarnet_register_windows_skips)
  set(skipped)
  foreach(entry ${QUARNET_WINDOWS_SKIPPED_FILES})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 reason)
    file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${file} lines REGEX "^TEST(_F|_P)?\\(")
    foreach(line ${lines})
      string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\).*" "\\2.\\3" name "${line}")
      list(APPEND skipped "${name}|${reason}")
    endforeach()
  endforeach()
  list(APPEND skipped ${QUARNET_WINDOWS_SKIPPED_TESTS})
  foreach(entry ${skipped})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 reason)
    add_test(NAME "${name}" COMMAND ${CMAKE_COMMAND} -E echo "Skipped on Windows: ${reason}")
    set_tests_properties("${name}" PROPERTIES SKIP_REGULAR_EXPRESSION "Skipped on Windows" TIMEOUT 60)
  endforeach()
endfunction()
