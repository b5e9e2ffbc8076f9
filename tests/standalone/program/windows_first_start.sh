#!/usr/bin/env bash
# The Windows program as a new Windows user meets it, under Wine on an X
# server of its own:
#
#   windows_first_start.sh <Quarnet.exe> <Quarnet.rsc> <work folder>
#
# A fresh Wine prefix (a new user) holds what the installer puts into the
# common application-data folder: the resource archive and the factory bank.
# Then:
# - the first start opens the window "Quarnet" with its artwork;
# - the factory bank "KELM AUDIO" is copied into the user's
#   Documents\Kelm Audio\Quarnet\Banks and its program is current;
# - "New Preset" from the editor's preset menu (keys: the menu's last row but
#   one, Return in the name dialog) saves a preset into that bank's file in
#   Documents\Kelm Audio\Quarnet\Banks;
# - a second start while the program runs ends without a second window;
# - the close button quits, and the settings file is in the user's roaming
#   application data, AppData\Roaming\Quarnet\Quarnet.settings, holding the
#   state of the factory bank's new program;
# - the device types it offers are Windows Audio and DirectSound;
# - on an X server without GLX, where Wine's DXGI makes no factory, the
#   program starts with its artwork and the preset menu follows the keys.
#
# Every look at the screen or at a file the program writes waits for what it
# expects until a deadline ($patience seconds), saying what it last saw.
# Screenshots and logs stay in the work folder.
set -euo pipefail

program=$(realpath "$1")
archive=$(realpath "$2")
work=$(realpath -m "$3")
here=$(dirname "$(realpath "$0")")
repository=$(realpath "$here/../../..")
source "$repository/scripts/lib/private-display.sh"
python=/usr/bin/python3
patience=${QUARNET_PATIENCE:-120}
program_pid=
second_pid=
shot=0

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cleanup() {
  for pid in "$program_pid" "$second_pid"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
  # The prefix's Wine server and what it still runs end with it.
  [ ! -d "$prefix" ] || WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  stop_private_display
}
trap cleanup EXIT

fail() {
  fail_showing_screen "Windows program" "$work" "$@"
}

expect() {
  local what=$1
  shift
  wait_until "$patience" "$@" || fail "$what: not so within $patience s; last seen: $seen"
}

screenshot() {
  shot=$((shot + 1))
  import -window root "$work/$(printf '%02d' "$shot")-$1.png" 2>/dev/null || true
}

wine_in_prefix() { "$repository/scripts/wine-run.sh" --prefix "$prefix" "$@"; }

# The X server first: the prefix's first program starts its desktop, which
# the programs after it join while it runs. Started without a display, that
# desktop has no graphics driver: a program that joined it in the second it
# lingers made no window on the X server, and no DXGI factory.
PRIVATE_DISPLAY_GLX=1 start_private_display "$work" || fail "no X server"

# The prefix made (its user's folders its own, scripts/wine-run.sh), with
# Wine's null sound driver: the program meets no sound card or sound server
# of the machine, as on a computer without one.
wine_in_prefix reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >"$work/prefix.log" 2>&1 ||
  { cat "$work/prefix.log" >&2; fail "the Wine prefix"; }
user=$(basename "$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)")
[ -n "$user" ] || fail "no user folder in the prefix"
c=$prefix/drive_c
banks="$c/users/$user/Documents/Kelm Audio/Quarnet/Banks"
settings="$c/users/$user/AppData/Roaming/Quarnet/Quarnet.settings"
# What the installer puts into the common application-data folder.
mkdir -p "$c/ProgramData/Kelm Audio/Quarnet/Resources" "$c/ProgramData/Kelm Audio/Quarnet/Banks"
cp "$archive" "$c/ProgramData/Kelm Audio/Quarnet/Resources/Quarnet.rsc"
cp "$repository/plugin/banks/KELM AUDIO.bank" "$c/ProgramData/Kelm Audio/Quarnet/Banks/"

start_program() {
  wine_in_prefix "$program" >"$work/program-$1.log" 2>&1 &
}

window_count_is_one() {
  window_count_is Quarnet 1 || return 1
  window=$found
}

# The artwork: the editor's panels are pictures of many colours (about
# 11,000 in the window); without the resource archive the editor draws flat
# colours, and its text and JUCE's logo make about 1,500.
artwork_colours=5000
artwork_shown() {
  local colours
  colours=$(timeout 20 import -window "$window" -format '%k' info: 2>/dev/null || echo 0)
  seen="$colours colours in the window"
  [ "$colours" -ge "$artwork_colours" ]
}

bank_copied() {
  seen=$(ls "$banks" 2>&1 | tr '\n' ' ')
  cmp -s "$banks/KELM AUDIO.bank" "$repository/plugin/banks/KELM AUDIO.bank"
}

# The bank file in the user's Banks folder holds a program of that name.
bank_holds() {
  seen="the programs of $banks/KELM AUDIO.bank: $("$python" -c '
import json, sys
try:
    print(", ".join(p["Name"] for p in json.load(open(sys.argv[1], encoding="utf-8"))["Programs"]))
except Exception as e:
    print("unreadable (%s)" % e)' "$banks/KELM AUDIO.bank")"
  case ", ${seen#*: }," in *", $1,"*) return 0 ;; esac
  return 1
}

process_ended() {
  kill -0 "$1" 2>/dev/null || return 0
  seen="the process $1 still running"
  return 1
}

# --- The first start.
start_program first
program_pid=$!
expect "the window Quarnet" window_count_is_one
expect "the artwork in the window" artwork_shown
screenshot first-start
expect "the factory bank in the user's Banks folder" bank_copied

# --- A second start while it runs: it hands over to the first and ends.
start_program second
second_pid=$!
expect "the second start ended" process_ended "$second_pid"
status=0
wait "$second_pid" || status=$?
second_pid=
window_count_is Quarnet 1 || fail "a second start opened a window: $seen"
kill -0 "$program_pid" 2>/dev/null || fail "the first program ended with the second start"
echo "a second start ended with status $status and no window of its own"

# --- The device types it offers. Each of JUCE's Windows device types keeps a
# hidden window named after it for the system's device-change messages: the
# program's are Windows Audio and DirectSound. (ASIO is not built: JUCE_ASIO
# is off; the device-types test checks the names JUCE reports on each system.)
device_types_are() {
  local ids id names=
  ids=$(timeout 20 xdotool search --name '^(Windows Audio|DirectSound|ASIO.*)$' 2>/dev/null || true)
  for id in $ids; do names+="$(xdotool getwindowname "$id" 2>/dev/null);"; done
  seen="hidden windows of device types: $(printf '%s' "$names" | tr ';' '\n' | sort | tr '\n' ' ')"
  [ "$(printf '%s' "$names" | tr ';' '\n' | sort | tr '\n' ' ')" = "$1" ]
}
expect "the device types Windows Audio and DirectSound, no other" device_types_are "DirectSound Windows Audio "

# A click on the preset box in the footer opens the preset menu: the editor's
# 1620 x 775 reference area scaled into the window's width, at its bottom
# (above it the title bar and any notification bars).
open_preset_menu() {
  geometry "$window" || fail "the window: $shape"
  read -r px py < <(awk -v wx="$X" -v wy="$Y" -v width="$WIDTH" -v height="$HEIGHT" 'BEGIN { s = (width - 2) / 1620;
    printf "%d %d\n", wx + 1 + s * 186, wy + height - 1 - s * 775 + s * 738 }')
  xdotool mousemove "$px" "$py" mousedown 1 sleep 0.08 mouseup 1
  expect "the preset menu open" window_count_is menu 1
}

# The close button: the last 31 pixels of the title bar (26 high).
close_program() {
  geometry "$window" || fail "the window: $shape"
  xdotool mousemove --window "$window" $((WIDTH - 1 - 15)) $((1 + 13)) click 1
  expect "the program ended after its close button" process_ended "$program_pid"
  wait "$program_pid" || fail "the program ended with status $?"
  program_pid=
}

# --- A preset saved from the preset menu.
open_preset_menu
# Its last row but one is "New Preset": up twice from none chosen, then
# Return; the name dialog offers "New Preset", which Return accepts.
xdotool key Up sleep 0.1 key Up sleep 0.1 key Return
expect "the name dialog" window_count_is "Create preset" 1
screenshot name-dialog
xdotool key Return
expect "the preset saved into the bank in Documents\\Kelm Audio\\Quarnet\\Banks" bank_holds "New Preset"
screenshot saved

# --- The close button quits.
close_program

[ -f "$settings" ] || fail "no settings file at $settings; AppData: $(cd "$c/users/$user" && find AppData -path '*Quarnet*' | tr '\n' ' ')"
"$python" "$here/check_settings.py" "$settings" --state present --muted 1 --bank "KELM AUDIO" ||
  fail "the settings file"

# --- An X server without GLX, where Wine's Direct3D finds no OpenGL and its
# DXGI makes no factory: no vblank paces the windows' painting. The program
# starts and shows its artwork, and the preset menu's highlight follows the
# keys (a repaint that JUCE 7.0.5 kept for a vblank that never came).
# The prefix's desktop ends with its server: the program's next start makes
# one on the new X server.
WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
stop_private_display
start_private_display "$work" || fail "no X server without GLX"
start_program without-glx
program_pid=$!
expect "the window Quarnet without GLX" window_count_is_one
expect "the artwork in the window without GLX" artwork_shown
screenshot without-glx
open_preset_menu
menu=$found
# Its first paint shows its rows (text and lines: a few colours); a
# signature of that picture, then one that differs once a row is highlighted.
menu_drawn() {
  local colours
  colours=$(timeout 20 import -window "$menu" -format '%k' info: 2>/dev/null || echo 0)
  seen="$colours colours in the menu"
  [ "$colours" -ge 3 ]
}
expect "the preset menu drawn" menu_drawn
unlit=$(timeout 20 import -window "$menu" -format '%#' info: 2>/dev/null || true)
xdotool key Up
menu_changed() {
  local now
  now=$(timeout 20 import -window "$menu" -format '%#' info: 2>/dev/null || true)
  seen="the menu's picture ${now:-unreadable} (before the key: $unlit)"
  [ -n "$now" ] && [ "$now" != "$unlit" ]
}
expect "the menu's highlight on its last row" menu_changed
screenshot without-glx-menu
xdotool key Escape
close_program
echo "the Windows program as a new user: artwork, the factory bank current, a preset saved into" \
  "Documents\\Kelm Audio\\Quarnet\\Banks, one instance, the settings in AppData\\Roaming\\Quarnet\\Quarnet.settings;" \
  "without GLX (no DXGI factory) its artwork and a menu that follows the keys"
