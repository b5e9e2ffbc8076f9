#!/usr/bin/env bash
# Runs the standalone program for a few seconds on a virtual X server of its
# own (for machines without a display), saves a screenshot of its window
# (taken once the window has painted) and then asks it to quit with SIGTERM,
# which takes its normal quit path.
#
#   run-headless.sh <program> <screenshot.png> [seconds, default 5]
set -euo pipefail
program=$1
screenshot=$2
seconds=${3:-5}

for tool in Xvfb xdotool import; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing; scripts/install-deps.sh installs it." >&2
    exit 1
  fi
done

work=$(mktemp -d)
source "$(dirname "$0")/lib/private-display.sh"
program_pid=
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -KILL "$program_pid" 2>/dev/null || true
  fi
  stop_private_display
  rm -rf "$work"
}
trap cleanup EXIT

start_private_display "$work"
"$program" &
program_pid=$!

# The program's window, once it has painted: a picture taken before shows
# black. A busy machine shows and paints late, so both are waited for.
program_window() {
  kill -0 "$program_pid" 2>/dev/null || { echo "The program ended before it showed a window." >&2; exit 1; }
  window_count_is Quarnet 1
}
wait_until 60 program_window || { echo "The program showed no window ($seen)." >&2; exit 1; }
window=$found
wait_until 60 window_painted "$window" || { echo "The program's window did not paint ($seen)." >&2; exit 1; }

sleep "$seconds"
import -window "$window" "$screenshot"
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=
echo "The program ran for $seconds seconds and quit with status $status; its window: $screenshot"
exit "$status"
