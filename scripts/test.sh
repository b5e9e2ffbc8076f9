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
# test times, each as wall time and as the CPU time its processes used (which
# a busy machine changes far less); the exit status is non-zero when any
# configuration failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${QUARNET_FUZZ_SECONDS:-60}

summary=()
passed=0
failed=0

# The CPU seconds (user + system) of this shell's finished child processes
# and all they waited for, from the kernel's count in /proc.
clock_ticks=$(getconf CLK_TCK)
children_cpu() {
  local stat fields
  read -r stat < /proc/$$/stat
  read -ra fields <<< "${stat##*) }"
  echo $(((fields[13] + fields[14]) / clock_ticks))
}

# step_time <start seconds> <start CPU seconds>: "<wall> s (<CPU> s CPU)".
step_time() {
  echo "$((SECONDS - $1)) s ($(($(children_cpu) - $2)) s CPU)"
}

# configuration <name> <build folder> <configure command...>: configures,
# builds and tests one configuration, and notes its result and times.
configuration() {
  local name=$1 folder=$2
  shift 2
  local result=passed configure_time=- build_time=- test_time=- start cpu
  echo "=== $name: configure"
  start=$SECONDS cpu=$(children_cpu)
  if "$@"; then
    configure_time=$(step_time "$start" "$cpu")
    echo "=== $name: build"
    start=$SECONDS cpu=$(children_cpu)
    if cmake --build "$folder" -j "$jobs"; then
      build_time=$(step_time "$start" "$cpu")
      echo "=== $name: tests"
      start=$SECONDS cpu=$(children_cpu)
      (cd "$folder" && ctest --output-on-failure -j "$jobs") || result="failed in the tests"
      test_time=$(step_time "$start" "$cpu")
    else
      build_time=$(step_time "$start" "$cpu")
      result="failed in the build"
    fi
  else
    configure_time=$(step_time "$start" "$cpu")
    result="failed in the configure step"
  fi
  if [ "$result" = passed ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
  summary+=("$(printf '%-18s %-28s configure %-18s build %-20s tests %s' \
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
