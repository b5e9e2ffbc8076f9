#!/usr/bin/env bash
# Pictures of the editor for the README: the front and back views at full,
# half and three-quarter size, taken from the built program (build/quarnet) on a virtual
# X server of its own, with the resource archive the build drew. The program
# runs with a HOME of its own (so no settings or banks of the user's are read
# or touched), its input unmuted so no notification bar covers the editor.
#
#   tools/screenshots/editor_screenshots.sh [build folder, default build] [output folder, default docs/editor]
#
# Writes front-full.png, back-full.png, back-half.png, front-half.png,
# front-three-quarter.png and back-three-quarter.png (the editor alone,
# without the window's title bar).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
out=$(realpath -m "${2:-$root/docs/editor}")
program="$build/quarnet"
archive="$build/resources/Quarnet.rsc"

for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "$tool is missing; scripts/install-deps.sh installs it." >&2; exit 1; }
done
[ -x "$program" ] || { echo "No program at $program: build first." >&2; exit 1; }
[ -f "$archive" ] || { echo "No resource archive at $archive: build first." >&2; exit 1; }

work=$(mktemp -d)
source "$root/scripts/lib/private-display.sh"
program_pid=
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -KILL "$program_pid" 2>/dev/null || true
  fi
  stop_private_display
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export VANTOR_COMMON_APPDATA="$work/common-appdata"
mkdir -p "$XDG_CONFIG_HOME/Quarnet" "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Resources"
cp "$archive" "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Resources/Quarnet.rsc"
cat >"$XDG_CONFIG_HOME/Quarnet/Quarnet.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS

start_private_display "$work"
"$program" >"$work/program.log" 2>&1 &
program_pid=$!

window=
for _ in $(seq 1 300); do
  window=$(xdotool search --onlyvisible --name '^Quarnet$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "The program showed no window." >&2; exit 1; }

# JUCE's own title bar: a border of 1 pixel and a bar of 26 above the editor.
border=1
title_bar=26

# Waits until the editor has the given size (the window follows it).
editor_size() {
  local width=$1 height=$2
  for _ in $(seq 1 100); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -eq $((width + 2 * border)) ] && [ "$HEIGHT" -eq $((height + title_bar + 2 * border)) ] && return 0
    sleep 0.1
  done
  echo "The editor did not become ${width}x${height} (the window is ${WIDTH}x${HEIGHT})." >&2
  exit 1
}

# A click at a point of the editor.
click() {
  xdotool mousemove --window "$window" $((border + $1)) $((border + title_bar + $2)) click 1
  # Away from the controls, so that no hover colour shows in the picture.
  xdotool mousemove --window "$window" 0 0
  sleep 0.5
}

shoot() {
  local name=$1 width=$2 height=$3
  import -window "$window" "$work/window.png"
  # 256 colours without dithering: a third of the bytes, no visible change.
  convert "$work/window.png" -crop "${width}x${height}+${border}+$((border + title_bar))" +repage \
    -strip -dither None -colors 256 -define png:compression-level=9 "PNG8:$out/$name.png"
  echo "$out/$name.png"
}

mkdir -p "$out"
editor_size 1620 775
# JUCE's start-up badge shows for two seconds and fades out for two more.
sleep 5
shoot front-full 1620 775
click 810 300
shoot back-full 1620 775
click 40 40
editor_size 810 387
sleep 0.5
shoot back-half 810 387
click 405 150
shoot front-half 810 387
click 20 20
editor_size 1215 581
sleep 0.5
shoot front-three-quarter 1215 581
click 607 225
shoot back-three-quarter 1215 581

kill -TERM "$program_pid"
wait "$program_pid" || true
program_pid=
