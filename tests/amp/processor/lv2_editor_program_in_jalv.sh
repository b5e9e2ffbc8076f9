#!/usr/bin/env bash
# A program chosen in the plug-in's own editor inside jalv's window (jalv.gtk3,
# the editor embedded through suil) survives a saved session, as a user meets
# it:
#
#   lv2_editor_program_in_jalv.sh <Quarnet.lv2> <factory bank> <resource archive> <work folder>
#
# On an X server of the test's own with a window manager (openbox), a JACK
# server of its own (the dummy driver) and a HOME of its own, jalv.gtk3 opens
# the plug-in on the factory bank; "High Gain Lead" is chosen from the bank's
# submenu of the editor's preset menu with real clicks; the session is saved
# with jalv's File > Save (its folder named in the dialog) and jalv quits with
# File > Quit. Reopened in jalv's console (`jalv -l <folder>`), jalv's
# controls hold the program's values; reopened with `jalv.gtk3 -l <folder>`,
# the editor shows "High Gain Lead": its name in the preset box, and its
# settings (front panel, footer) as right after the choice.
set -euo pipefail

bundle=$(realpath "$1")
bank=$(realpath "$2")
archive=$(realpath "$3")
work=$4
here=$(dirname "$(realpath "$0")")
repository=$(realpath "$here/../../..")
python=/usr/bin/python3
# Seconds a wait may take: with every core busy a look at the screen takes
# ten or more, and some waits need two looks that agree.
patience=120
program="High Gain Lead"
jalv_pid=
jack_pid=
window_manager_pid=
editor=
top=
dialog=
wrong_controls=

rm -rf "$work"
mkdir -p "$work/home" "$work/lv2" "$work/sessions"
work=$(realpath "$work")
session="$work/sessions/chosen-in-the-editor"
# Nothing of the user's is read: HOME, the XDG folders and the common
# application-data folder lie in the work folder; the only LV2 bundle jalv
# sees is the one under test. GTK keeps its settings in memory (no D-Bus
# session here) and looks for no accessibility bus.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
export VANTOR_COMMON_APPDATA="$work/common-appdata"
export LV2_PATH="$work/lv2"
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1
ln -s "$bundle" "$work/lv2/Quarnet.lv2"
# The factory bank and the editor's pictures where an installation keeps
# them: the plug-in copies the bank at its first start and starts on it.
mkdir -p "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Banks" "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Resources"
cp "$bank" "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Banks/"
cp "$archive" "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Resources/"
source "$repository/scripts/lib/private-display.sh"
source "$repository/scripts/lib/private-jack.sh"
source "$repository/tests/support/window-manager.sh"
source "$repository/tests/support/editor-preset-menu.sh"
# A server of this test's own name; none is started for a client.
export JACK_DEFAULT_SERVER="quarnet-jalv-editor-$$"
export JACK_NO_START_SERVER=1

cleanup() {
  for pid in "$jalv_pid" "$window_manager_pid"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  if [ -n "$jack_pid" ]; then
    kill -TERM "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
  fi
  stop_private_display
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  [ -z "${wrong_controls:-}" ] || [ "$*" = "$wrong_controls" ] || echo "FAILED too: $wrong_controls" >&2
  # What the screen showed then, beside the logs.
  [ -z "${PRIVATE_DISPLAY_PID:-}" ] || import -window root "$work/failed.png" 2>/dev/null || true
  for log in "$work"/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}

# A click or key may wait in the editor's queue until its next event: the
# editor is woken between the looks (wake_window in private-display.sh).
between_looks() {
  [ -z "$editor" ] || wake_window "$editor"
}

expect() {
  local what=$1
  shift
  wait_until "$patience" "$@" || fail "$what: not so within $patience s; last seen: $seen"
}

process_ended() {
  seen="the process $1 still running"
  ! kill -0 "$1" 2>/dev/null
}

# The plug-in's editor inside jalv's window "Quarnet", into $top and $editor.
editor_shown() {
  window_count_is Quarnet 1 || return 1
  top=$found
  plugin_editor_in "$top"
}

editor_near_top() {
  geometry "$editor" || return 1
  seen="the editor's window at $X,$Y"
  [ "$Y" -lt 100 ]
}

# The editor draws its reference area over its whole window, $editor.
editor_point() { plugin_editor_point "$@"; }

jalv_running() {
  kill -0 "$jalv_pid" 2>/dev/null || fail "jalv.gtk3 ended: $(cat "$work/jalv-$1.log")"
}

# Starts jalv.gtk3 (arguments: a name for its log, then jalv's options), in
# the sessions folder (where its Save dialog starts), and waits for the
# editor to have painted in its window.
open_jalv() {
  local name=$1
  shift
  (cd "$work/sessions" && exec jalv.gtk3 "$@" urn:kelmaudio:quarnet) >"$work/jalv-$name.log" 2>&1 &
  jalv_pid=$!
  expect "jalv's window with the editor ($name)" editor_shown
  xdotool windowmove "$top" 150 0
  expect "jalv's window at the screen's top ($name)" editor_near_top
  expect "the editor painted ($name)" editor_painted
  jalv_running "$name"
}

# jalv's own pop-up menus are windows named after it besides suil's.
jalv_menu_open() { window_count_is jalv.gtk3 2; }

# Chooses the <row>-th item of jalv's File menu, by a click on "File" in its
# menu bar and keys, as a user does.
jalv_file_menu() {
  xdotool mousemove --window "$top" 18 12 click 1
  expect "jalv's File menu open" jalv_menu_open
  local keys=()
  for ((k = 0; k < $1; ++k)); do keys+=(Down); done
  xdotool key "${keys[@]}" Return
}

# GTK's dialog takes no Return until it has checked the name typed: its Save
# button (the last of the two at its foot) then shows its label as dark as
# Cancel's, where a button that takes no click shows it pale.
label_darkness() {
  timeout 20 import -window root -crop "60x20+$(($1 - 30))+$(($2 - 10))" -colorspace gray -format "%[min]" info: 2>/dev/null
}

save_button_takes_clicks() {
  local info x y width height save cancel
  info=$(timeout 20 xwininfo -id "$dialog" 2>/dev/null) || { seen="no dialog"; return 1; }
  x=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
  width=$(awk '/Width:/ { print $NF }' <<<"$info")
  height=$(awk '/Height:/ { print $NF }' <<<"$info")
  save=$(label_darkness $((x + width - 49)) $((y + height - 22)))
  cancel=$(label_darkness $((x + width - 144)) $((y + height - 22)))
  seen="the darkest grey of the Save button's label ${save:-?}, of Cancel's ${cancel:-?}"
  [ -n "$save" ] && [ "$save" = "$cancel" ]
}

saved() {
  window_count_is "Save State" 0 || true
  seen="$seen; in the session's folder: $(ls "$session" 2>&1 | tr '\n' ' ')"
  [ -s "$session/state.ttl" ] && [ -s "$session/manifest.ttl" ] && window_count_is "Save State" 0
}

quit_jalv() {
  local status=0
  jalv_file_menu 2
  expect "jalv.gtk3 ended after File > Quit" process_ended "$jalv_pid"
  wait "$jalv_pid" || status=$?
  jalv_pid=
  [ "$status" -eq 0 ] || fail "jalv.gtk3 ended with status $status"
}

# A screen tall enough for the preset menu to open below the editor, with
# jalv's window at its top (open_jalv): the row clicked lies over no part of
# the editor (the box under it would stay drawn pressed, a fault of its own).
start_private_display "$work" 1920x1400 || fail "no virtual X server"
start_window_manager
start_private_jack_server jack_pid "$work/jackd.log" --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512
expect "the JACK server" private_jack_server_up jack_pid system:

# The program's row in the bank's submenu and its values as jalv's console
# prints its controls ("symbol = value": a port's symbol is its parameter's
# name in lower case with "_" between words).
read -r programs row < <("$python" - "$bank" "$program" "$work/expected" <<'EOF'
import json, re, sys
bank = json.load(open(sys.argv[1]))
names = [p["Name"] for p in bank["Programs"]]
chosen = bank["Programs"][names.index(sys.argv[2])]
with open(sys.argv[3], "w") as out:
    for parameter in chosen["Parameters"]:
        (name, value), = parameter.items()
        out.write("%s = %.6f\n" % (re.sub(r"[^a-z0-9]+", "_", name.lower()).strip("_"), float(value)))
print(len(names), names.index(sys.argv[2]))
EOF
)

# A new session: the editor on the bank's first program.
open_jalv new
still_picture=
expect "the preset box drawn" picture_still preset_box_picture
clean_box=$still_picture
still_picture=
expect "the editor's settings drawn" picture_still program_picture
clean_picture=$still_picture
choose_from_preset_menu "$row" "$program"
rest_pointer
expect "\"$program\" in the preset box" box_picture_differs_from "$clean_box"
still_picture=$picture
expect "\"$program\" in the preset box, drawn" picture_still preset_box_picture
chosen_box=$still_picture
expect "the editor showing \"$program\"'s settings" program_picture_changed_and_still "$clean_picture"
chosen_picture=$last_picture
timeout 20 import -window root "$work/chosen.png" 2>/dev/null || true

# File > Save: the dialog names a new folder in the one it starts in.
jalv_file_menu 1
expect "jalv's Save State dialog" window_count_is "Save State" 1
dialog=$found
expect "the keyboard in the Save State dialog" has_focus "$dialog"
xdotool type --delay 20 "$(basename "$session")"
expect "the Save State dialog's Save button taking clicks" save_button_takes_clicks
xdotool key Return
expect "the session saved in $session" saved
quit_jalv

# Reopened in jalv's console, jalv's controls (the ports the session holds
# and sets after the plug-in's state) are the program's. jalv prints them
# after its prompt ("> ") and ends at the end of its input; the prompt goes
# to its standard output, the controls to either stream (standard error from
# jalv 1.6.8 on), so the standard output is unbuffered to keep them in the
# order written. What differs is told once the editor has been seen too.
printf 'controls\n' | timeout 120 stdbuf -o0 jalv -l "$session" urn:kelmaudio:quarnet >"$work/jalv-console.log" 2>&1 ||
  fail "jalv's console ended with status $?"
awk 'BEGIN { RS = "> " } NR == 2' "$work/jalv-console.log" >"$work/controls"
wrong=$(grep -vxF -f "$work/controls" "$work/expected" || true)
if [ -n "$wrong" ]; then
  wrong_controls="reopened, $(echo "$wrong" | grep -c .) of $(grep -c . "$work/expected") of jalv's controls are not \"$program\"'s:$(
    echo "$wrong" | while read -r symbol _ value; do
      printf ' %s %s (jalv: %s);' "$symbol" "$value" "$(awk -v s="$symbol" '$1 == s { print $3 }' "$work/controls")"
    done)"
fi

# Reopened in jalv.gtk3, the editor shows the program chosen: its name and
# its settings.
open_jalv reopened -l "$session"
rest_pointer
expect "\"$program\" in the reopened editor's preset box" box_picture_is "$chosen_box"
expect "the reopened editor's settings as after choosing \"$program\" (chosen.png)" \
  program_picture_is "$chosen_picture"
timeout 20 import -window root "$work/reopened.png" 2>/dev/null || true
quit_jalv
[ -z "${wrong_controls:-}" ] || fail "$wrong_controls"
echo "\"$program\" chosen in the editor in jalv came back from the saved session: the editor and jalv's controls"
