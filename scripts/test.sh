#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal configuration (every library,
# JUCE included), the sanitizer configuration (the JUCE-free libraries, the
# settings reader, the resource loader and the standalone holder under
# AddressSanitizer + UndefinedBehaviorSanitizer, with short bounded fuzz runs)
# and the ThreadSanitizer configuration of the threaded tests (the processor
# with its editor among them).
#
# Many tests spend their time waiting (programs on a private X server and a
# dummy JACK server, host sessions, the package check, the LTO check's own
# build), leaving cores idle. So while one configuration's tests run, the next
# configuration is configured and built beside them at the lowest CPU and I/O
# priority, taking only the time the tests leave; the tests keep their own
# priority and job count. That build writes to background-build.log in its
# folder, printed when the tests are done. If other work at normal priority is
# running on this script's cores by then, the build is interrupted and finished
# at normal priority (ninja resumes where it stopped), so that it is not
# starved on a busy machine.
#
# All three run even when one fails: a failed configure or build skips only
# the rest of its own configuration. At the end each configuration's result
# (passed, or the step it failed at) is printed with its configure, build and
# test times, each as wall time and as the CPU time of that step's own
# processes (which a busy machine changes far less; a build that ran beside
# tests is counted apart from them); the exit status is non-zero when any
# configuration failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${QUARNET_FUZZ_SECONDS:-60}
asan_options=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1}
ubsan_options=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

names=(normal AddressSanitizer ThreadSanitizer)
folders=(build build-asan build-tsan)

# configure <index>: configures one configuration.
configure() {
  case $1 in
    0) cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
    1) env CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja \
         -DCMAKE_BUILD_TYPE=Debug -DQUARNET_JUCE=OFF -DQUARNET_JUCE_UNDER_SANITIZER=ON -DQUARNET_SANITIZE=ON \
         -DQUARNET_FUZZ=ON -DQUARNET_BENCHMARKS=OFF -DQUARNET_FUZZ_SECONDS="$fuzz_seconds" ;;
    # The ThreadSanitizer configuration: the JUCE-free libraries and only the
    # tests in which the audio side runs while other threads change
    # parameters, select models, load responses or change the oversampling
    # factor, and the processor with its editor open while the audio thread,
    # an automation thread and the message thread run. Any race report fails
    # its test.
    2) env CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja \
         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNET_JUCE=OFF -DQUARNET_JUCE_UNDER_SANITIZER=ON \
         -DQUARNET_THREAD_SANITIZE=ON -DQUARNET_BENCHMARKS=OFF ;;
  esac
}

# The sanitizer configurations' programs (the tests, and those the build runs
# to list the tests) run with these options.
sanitizer_options() {
  if [ "$1" -gt 0 ]; then
    export ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=$ubsan_options
  fi
}

state=$(mktemp -d)
background=
stop_background() {
  if [ -n "$background" ]; then
    kill -INT -- "-$background" 2>/dev/null
    wait "$background"
    background=
  fi
}
trap 'stop_background; rm -rf "$state"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The CPU time (user + system, in clock ticks) of this (sub)shell's finished
# child processes and all they waited for, from the kernel's count in /proc,
# into cpu_now (no command substitution: that would be a process of its own).
clock_ticks=$(getconf CLK_TCK)
children_cpu() {
  local stat fields
  read -r stat < "/proc/$BASHPID/stat"
  read -ra fields <<< "${stat##*) }"
  cpu_now=$((fields[13] + fields[14]))
}

# timed <times file> <command...>: runs the command in a subshell and adds
# "<wall seconds> <CPU ticks>" of its own processes to the file, so that a
# step is counted alone even while another runs beside it; returns the
# command's status.
timed() {
  local file=$1
  shift
  (
    trap : INT # an interrupted step still counts what it used
    start=$SECONDS
    children_cpu
    cpu=$cpu_now
    "$@"
    status=$?
    children_cpu
    echo "$((SECONDS - start)) $((cpu_now - cpu))" >> "$file"
    exit "$status"
  )
}

# step_time <times file>: "<wall> s (<CPU> s CPU)" summed over the file's
# lines (a build finished in two parts counts both), or "-" if it never ran.
step_time() {
  local wall=0 cpu=0 w c
  [ -s "$1" ] || { echo -; return; }
  while read -r w c; do
    wall=$((wall + w)) cpu=$((cpu + c))
  done < "$1"
  echo "$wall s ($(cpu_text "$cpu") CPU)"
}

# cpu_text <clock ticks>: "<seconds, to a tenth> s".
cpu_text() {
  echo "$(($1 / clock_ticks)).$(($1 * 10 / clock_ticks % 10)) s"
}

# group_cpu <process group>: the CPU ticks its processes have used so far,
# with those of the finished processes they waited for.
group_cpu() {
  local stat fields total=0
  for stat in /proc/[0-9]*/stat; do
    read -r stat 2> /dev/null < "$stat" || continue
    read -ra fields <<< "${stat##*) }"
    [ "${fields[2]}" = "$1" ] && total=$((total + fields[11] + fields[12] + fields[13] + fields[14]))
  done
  echo "$total"
}

# prepare <index>: configures (unless already done) and builds one
# configuration; on failure notes the step in the state folder. Running it
# again continues where an interrupted run stopped.
prepare() {
  local i=$1 name=${names[$1]} folder=${folders[$1]}
  sanitizer_options "$i"
  rm -f "$state/$i.failed"
  if [ ! -e "$state/$i.configured" ]; then
    echo "=== $name: configure"
    if ! timed "$state/$i.configure" configure "$i"; then
      echo "failed in the configure step" > "$state/$i.failed"
      return 1
    fi
    touch "$state/$i.configured"
  fi
  echo "=== $name: build"
  if ! timed "$state/$i.build" cmake --build "$folder" -j "$jobs"; then
    echo "failed in the build" > "$state/$i.failed"
    return 1
  fi
}

# start_beside <index>: starts prepare in the background, in a process group
# of its own (so that it can be stopped whole), at the lowest priority.
start_beside() {
  local log=${folders[$1]}/background-build.log
  mkdir -p "${folders[$1]}"
  set -m
  (
    trap : INT # note the interruption, as the build's own processes end
    renice -n 19 -p "$BASHPID" > /dev/null
    ionice -c 3 -p "$BASHPID" 2> /dev/null
    prepare "$1"
  ) > "$log" 2>&1 &
  background=$!
  set +m
}

# busy_cores: how many hundredths of a core, over one second, processes at
# normal priority spent in user mode on the cores this script may run on (the
# kernel counts the time of processes at lowered priority apart, as "nice").
busy_cores() {
  local list range cpus=() first last c before=0 after=0 sample fields
  list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  for range in ${list//,/ }; do
    first=${range%-*} last=${range#*-}
    for ((c = first; c <= last; c++)); do cpus+=("cpu$c"); done
  done
  for sample in before after; do
    [ "$sample" = after ] && sleep 1
    while read -ra fields; do
      for c in "${cpus[@]}"; do
        if [ "${fields[0]}" = "$c" ]; then
          printf -v "$sample" '%d' $((${!sample} + fields[1]))
        fi
      done
    done < /proc/stat
  done
  echo $(((after - before) * 100 / clock_ticks))
}

# finish_beside <index>: waits for the build started beside the tests, after
# bringing it to the foreground at normal priority if other work competes
# for the cores; prints its log.
finish_beside() {
  local i=$1 log=${folders[$1]}/background-build.log status
  # What the build got done in the time the tests left idle.
  if kill -0 "$background" 2>/dev/null; then
    echo "=== ${names[$i]}: the build beside the tests had used $(cpu_text "$(group_cpu "$background")") of CPU" \
      "when they ended"
  else
    echo "=== ${names[$i]}: its configure and build ended while the tests ran"
  fi
  if kill -0 "$background" 2>/dev/null && [ "$(busy_cores)" -ge 50 ]; then
    kill -INT -- "-$background" 2>/dev/null
    wait "$background"
    background=
    echo "=== ${names[$i]}: configure and build, begun beside the tests ($log):"
    cat "$log"
    echo "=== ${names[$i]}: other work runs on these cores: the rest of the build at normal priority"
    prepare "$i"
    return
  fi
  wait "$background"
  status=$?
  background=
  echo "=== ${names[$i]}: configure and build, beside the tests ($log):"
  cat "$log"
  return "$status"
}

summary=()
passed=0
failed=0
count=${#names[@]}
prepare 0
for ((i = 0; i < count; i++)); do
  if [ "$i" -gt 0 ] && [ -n "$background" ]; then
    finish_beside "$i"
  fi
  sanitizer_options "$i"
  if [ -e "$state/$i.failed" ]; then
    result=$(cat "$state/$i.failed")
    # Nothing to build beside: the next configuration at normal priority.
    [ $((i + 1)) -lt "$count" ] && prepare $((i + 1))
  else
    result=passed
    [ $((i + 1)) -lt "$count" ] && start_beside $((i + 1))
    echo "=== ${names[$i]}: tests"
    (cd "${folders[$i]}" && timed "$state/$i.tests" ctest --output-on-failure -j "$jobs") ||
      result="failed in the tests"
  fi
  if [ "$result" = passed ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
  summary+=("$(printf '%-18s %-28s configure %-18s build %-20s tests %s' "${names[$i]}" "$result" \
    "$(step_time "$state/$i.configure")" "$(step_time "$state/$i.build")" "$(step_time "$state/$i.tests")")")
done

echo
echo "Results:"
printf '  %s\n' "${summary[@]}"
echo "configurations: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
