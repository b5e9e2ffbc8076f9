#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal configuration (every library,
# JUCE included), the sanitizer configuration (the JUCE-free libraries, the
# settings reader, the resource loader and the standalone holder under
# AddressSanitizer + UndefinedBehaviorSanitizer, with short bounded fuzz runs)
# and the ThreadSanitizer configuration of the threaded tests (the processor
# with its editor among them).
#
# All three run even when one fails: a failed configure or build skips only
# the rest of its own configuration. At the end each configuration's result
# (passed, or the step it failed at) is printed with its configure, build and
# test times; the exit status is non-zero when any configuration failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${QUARNET_FUZZ_SECONDS:-60}

summary=()
passed=0
failed=0

# configuration <name> <build folder> <configure command...>: configures,
# builds and tests one configuration, and notes its result and times.
configuration() {
  local name=$1 folder=$2
  shift 2
  local result=passed configure_time=- build_time=- test_time=- start
  echo "=== $name: configure"
  start=$SECONDS
  if "$@"; then
    configure_time="$((SECONDS - start)) s"
    echo "=== $name: build"
    start=$SECONDS
    if cmake --build "$folder" -j "$jobs"; then
      build_time="$((SECONDS - start)) s"
      echo "=== $name: tests"
      start=$SECONDS
      (cd "$folder" && ctest --output-on-failure -j "$jobs") || result="failed in the tests"
      test_time="$((SECONDS - start)) s"
    else
      build_time="$((SECONDS - start)) s"
      result="failed in the build"
    fi
  else
    configure_time="$((SECONDS - start)) s"
    result="failed in the configure step"
  fi
  if [ "$result" = passed ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
  summary+=("$(printf '%-18s %-30s configure %6s   build %7s   tests %7s' \
    "$name" "$result" "$configure_time" "$build_time" "$test_time")")
}

configuration normal build cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
configuration AddressSanitizer build-asan env CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DQUARNET_JUCE=OFF -DQUARNET_JUCE_UNDER_SANITIZER=ON -DQUARNET_SANITIZE=ON \
  -DQUARNET_FUZZ=ON -DQUARNET_BENCHMARKS=OFF -DQUARNET_FUZZ_SECONDS="$fuzz_seconds"

# The ThreadSanitizer configuration: the JUCE-free libraries and only the
# tests in which the audio side runs while other threads change parameters,
# select models, load responses or change the oversampling factor, and the
# processor with its editor open while the audio thread, an automation thread
# and the message thread run. Any race report fails its test.
configuration ThreadSanitizer build-tsan env CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNET_JUCE=OFF -DQUARNET_JUCE_UNDER_SANITIZER=ON \
  -DQUARNET_THREAD_SANITIZE=ON -DQUARNET_BENCHMARKS=OFF

echo
echo "Results:"
printf '  %s\n' "${summary[@]}"
echo "configurations: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
