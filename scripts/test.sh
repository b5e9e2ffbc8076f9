#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal configuration (every library,
# JUCE included), the sanitizer configuration (the JUCE-free libraries, the
# settings reader, the resource loader and the standalone holder under
# AddressSanitizer + UndefinedBehaviorSanitizer, with short bounded fuzz runs)
# and the ThreadSanitizer configuration of the threaded tests (the processor
# with its editor among them). Each configuration's build and test time is
# printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${QUARNET_FUZZ_SECONDS:-60}

times=()
# Runs a command and notes its wall-clock seconds under the given name.
timed() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  times+=("$name $((SECONDS - start)) s")
}

timed "normal configure" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
timed "normal build" cmake --build build -j "$jobs"
timed "normal tests" bash -c "cd build && ctest --output-on-failure -j $jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
timed "AddressSanitizer configure" env CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQUARNET_JUCE=OFF -DQUARNET_JUCE_UNDER_SANITIZER=ON -DQUARNET_SANITIZE=ON -DQUARNET_FUZZ=ON \
  -DQUARNET_BENCHMARKS=OFF -DQUARNET_FUZZ_SECONDS="$fuzz_seconds"
timed "AddressSanitizer build" cmake --build build-asan -j "$jobs"
timed "AddressSanitizer tests" bash -c "cd build-asan && ctest --output-on-failure -j $jobs"

# The ThreadSanitizer configuration: the JUCE-free libraries and only the
# tests in which the audio side runs while other threads change parameters,
# select models, load responses or change the oversampling factor, and the
# processor with its editor open while the audio thread, an automation thread
# and the message thread run. Any race report fails its test.
timed "ThreadSanitizer configure" env CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNET_JUCE=OFF -DQUARNET_JUCE_UNDER_SANITIZER=ON \
  -DQUARNET_THREAD_SANITIZE=ON -DQUARNET_BENCHMARKS=OFF
timed "ThreadSanitizer build" cmake --build build-tsan -j "$jobs"
timed "ThreadSanitizer tests" bash -c "cd build-tsan && ctest --output-on-failure -j $jobs"

printf '%s\n' "${times[@]}"
