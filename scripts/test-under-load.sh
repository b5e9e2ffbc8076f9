#!/usr/bin/env bash
# Runs the tests that read a screen, a window, another process or a file
# another process writes, again and again while every core is kept busy, and
# reports each failure. Such a test must wait for what it expects until a
# deadline, never read once or after a fixed pause; this is where one that
# does not shows itself. Run it before submitting a change to such tests. It
# is not part of the test command (CI never runs it).
#
#   scripts/test-under-load.sh [-n RUNS] [-c CORES] [-R REGEX] [BUILD]
#
#   -n RUNS   how many times the tests run (default 5)
#   -c CORES  run the tests on this many cores only (taskset), as on a small
#             CI machine; the busy loops then keep exactly those cores busy
#             (default: every core of the machine)
#   -R REGEX  which CTest tests (default: all of those described above)
#   BUILD     the build folder, already built (default build)
#
# The failures of each run are listed as they happen, with the path of the
# run's log; a summary at the end counts each failing test's failures. Exits
# non-zero when any test failed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
cores=
# The default: the end-to-end tests of the standalone programs; the tests
# with windows on a display of their own (the editor in a host and at every
# display size, typing into its fields and prompts, its modal dialogs and
# lists, the standalone window and application); and those that wait on a
# second process or thread (two processes on one bank folder or file, the
# per-user lock, termination signals, the settings check of a FIFO in a
# folder it cannot write to, the processor and its editor under
# other threads, the plug-in in a host, instances making a user's first
# Banks folder at once, the plug-in in host processes whose display goes
# away, and the LV2 in jalv: its presets, and a program chosen by clicks in
# its editor, saved and reopened).
regex='^(StandaloneProgram|QuarnetProgram)\.'
regex+='|EditorOnTheDisplay\.|EditorLegibility\.|EditorInTheHost\.|LevelTyping\.|NamePrompts\.'
regex+='|AlertWindowPresetDialogs\.|FrontPanel\.ListOpens|ComboBoxWithClickCallback\.|StandaloneWindow\.'
regex+='|StandaloneApplication\.|SharedFolderTest\.|^(Files|BankFileStore)\..*(Process|Writer|Killed)|InterProcessLock\.'
regex+='|StandaloneTerminationSignals\.|ProcessorAndEditorThreads\.|QuarnetHosting\.|StandaloneSettingsSetAside\.AFifo'
regex+='|FactoryBankCopy\.InstancesStartingAtOnce|FirstStart\.InstancesConstructedAtOnce'
regex+='|HostProcess(WithEditor)?Test\.|LV2Presets\.Jalv|LV2Session\.Jalv'
while getopts 'n:c:R:' option; do
  case $option in
    n) runs=$OPTARG ;;
    c) cores=$OPTARG ;;
    R) regex=$OPTARG ;;
    *) sed -n '9,16p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(realpath "${1:-build}")
[ -f "$build/CTestTestfile.cmake" ] || { echo "No built test tree in $build (run scripts/test.sh first)" >&2; exit 2; }

if [ -n "$cores" ]; then
  cpu_list="0-$((cores - 1))"
  pin=(taskset -c "$cpu_list")
  busy_cores=$cores
else
  pin=()
  busy_cores=$(nproc)
fi

logs=$(mktemp -d "${TMPDIR:-/tmp}/quarnet-under-load.XXXXXX")
busy=()
stop_busy() {
  [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null
  wait 2>/dev/null || true
}
trap stop_busy EXIT
# One endless loop per core, at normal priority: the tests compete for every
# cycle as they would beside a build or a loaded CI machine.
for _ in $(seq 1 "$busy_cores"); do
  "${pin[@]}" bash -c 'while :; do :; done' &
  busy+=($!)
done

echo "Running the tests matching '$regex' $runs times on $busy_cores busy cores; logs in $logs"
declare -A failures=()
failed_runs=0
for run in $(seq 1 "$runs"); do
  log="$logs/run-$run.log"
  start=$SECONDS
  status=0
  (cd "$build" && "${pin[@]}" ctest -R "$regex" -j "$busy_cores" --output-on-failure) >"$log" 2>&1 || status=$?
  count=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "run $run: all ${count:-?} passed ($((SECONDS - start)) s, load average $(cut -d' ' -f1 /proc/loadavg))"
    continue
  fi
  failed_runs=$((failed_runs + 1))
  echo "run $run: FAILED ($((SECONDS - start)) s, load average $(cut -d' ' -f1 /proc/loadavg)), see $log"
  # CTest's summary lists each failed test as "<number> - <name> (<reason>)";
  # an end-to-end test's own message starts with "FAILED (<scenario>)".
  while read -r name reason; do
    echo "    $name $reason"
    failures[$name]=$((${failures[$name]:-0} + 1))
  done < <(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) \(.*\)/\1 \2/p')
  grep -h '^FAILED (' "$log" | sed 's/^/      /' || true
done

echo
if [ "$failed_runs" -eq 0 ]; then
  echo "All $runs runs passed."
  exit 0
fi
echo "$failed_runs of $runs runs failed:"
for name in "${!failures[@]}"; do
  echo "  $name failed in ${failures[$name]} of $runs runs"
done | sort
exit 1
