#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal configuration (every library,
# JUCE included), the sanitizer configuration (the JUCE-free libraries under
# AddressSanitizer + UndefinedBehaviorSanitizer, with short bounded fuzz runs)
# and the ThreadSanitizer configuration of the threaded tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${QUARNET_FUZZ_SECONDS:-60}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQUARNET_JUCE=OFF -DQUARNET_SANITIZE=ON -DQUARNET_FUZZ=ON -DQUARNET_BENCHMARKS=OFF \
  -DQUARNET_FUZZ_SECONDS="$fuzz_seconds"
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")

# The ThreadSanitizer configuration: the JUCE-free libraries and only the
# tests in which the audio side runs while other threads change parameters,
# select models, load responses or change the oversampling factor. Any race
# report fails its test.
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARNET_JUCE=OFF -DQUARNET_THREAD_SANITIZE=ON -DQUARNET_BENCHMARKS=OFF
cmake --build build-tsan -j "$jobs"
(cd build-tsan && ctest --output-on-failure -j "$jobs")
