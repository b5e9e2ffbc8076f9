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
# File > Quit. Reopened with `jalv.gtk3 -l <folder>`, the editor shows "High
# Gain Lead" (its preset box and its front panel as right after the choice),
# and jalv's console reopening the folder (`jalv -l`) holds the program's
# values in its controls.
set -euo pipefail

bundle=$(realpath "$1")
bank=$(realpath "$2")
archive=$(realpath "$3")
work=$4
here=$(dirname "$(realpath "$0")")
repository=$(realpath "$here/../../..")
python=/usr/bin/python3
patience=60
program="High Gain Lead"
jalv_pid=
jack_pid=
window_manager_pid=
editor=
top=
dialog=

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

jack_up() {
  seen=$(timeout 20 jack_lsp 2>&1 | tr '\n' ' ')
  kill -0 "$jack_pid" 2>/dev/null || fail "jackd ended"
  case $seen in *system:*) return 0 ;; *) return 1 ;; esac
}

window_manager_up() {
  kill -0 "$window_manager_pid" 2>/dev/null || fail "openbox ended: $(cat "$work/openbox.log")"
  seen=$(timeout 20 xprop -root _NET_SUPPORTING_WM_CHECK 2>&1 || true)
  [[ $seen == *"window id #"* ]]
}

has_focus() {
  local focused
  focused=$(timeout 20 xdotool getwindowfocus 2>/dev/null || true)
  seen="the keyboard focus on window ${focused:-none}"
  [ "$focused" = "$1" ]
}

process_ended() {
  seen="the process $1 still running"
  ! kill -0 "$1" 2>/dev/null
}

# The plug-in's editor inside jalv's window "Quarnet": the innermost large
# window below suil's (named after jalv) is the editor's own, which JUCE makes
# on its own connection. Into $top and $editor.
editor_shown() {
  local tree
  window_count_is Quarnet 1 || return 1
  top=$found
  tree=$(timeout 20 xwininfo -tree -id "$top" 2>/dev/null || true)
  editor=$(printf '%s\n' "$tree" | awk '
    /"jalv.gtk3"/ { below = 1; next }
    below && match($0, /\) +[0-9]+x[0-9]+\+/) {
      split(substr($0, RSTART + 1), size, /[x+ ]+/)
      if (size[2] >= 400 && size[3] >= 200) { print $1; exit }
    }')
  seen="jalv's window $top, the editor's window ${editor:-not yet there}"
  [ -n "$editor" ]
}

# editor_point for the preset menu's helpers: the editor draws its 1620 x 775
# reference area over its whole window.
editor_point() {
  geometry "$editor" || fail "the editor's window: $shape"
  read -r PX PY < <(awk -v wx="$X" -v wy="$Y" -v width="$WIDTH" -v x="$1" -v y="$2" \
    'BEGIN { s = width / 1620; printf "%d %d\n", wx + s * x, wy + s * y }')
}

# The editor has painted once its footer shows its colour left of the preset
# box (before, the window shows black).
editor_painted() {
  editor_point 20 "$footer_boxes_y"
  local colour
  colour=$(colour_at x:root "$PX" "$PY")
  seen="#${colour:-?} at the editor's footer ($PX,$PY)"
  [ "$colour" = 2f2f32 ]
}

# What the front panel shows (the models' boxes and the knobs; no meter), as
# a hash of its pixels.
panel_picture() {
  editor_point 130 460
  local left=$PX upper=$PY
  editor_point 1490 590
  timeout 20 import -window root -crop "$((PX - left))x$((PY - upper))+$left+$upper" -depth 8 rgb:- 2>/dev/null |
    md5sum | cut -c1-12
}

# The panel shows something else than $1, the same in two looks running.
panel_changed_and_still() {
  local now
  now=$(panel_picture)
  seen="the front panel's picture $now (before the choice $1, at the last look ${last_panel:-none})"
  [ "$now" != "$1" ] && [ "$now" = "${last_panel:-}" ] && return 0
  last_panel=$now
  return 1
}

panel_picture_is() {
  local now
  now=$(panel_picture)
  seen="the front panel's picture $now"
  [ "$now" = "$1" ]
}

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

start_private_display "$work" || fail "no virtual X server"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
window_manager_pid=$!
expect "the window manager running" window_manager_up
jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jack_pid=$!
expect "the JACK server" jack_up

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
clean_box=$(preset_box_picture)
clean_panel=$(panel_picture)
choose_from_preset_menu "$row" "$program"
expect "\"$program\" in the preset box" box_picture_differs_from "$clean_box"
chosen_box=$picture
expect "the front panel showing \"$program\"" panel_changed_and_still "$clean_panel"
chosen_panel=$last_panel
import -window root "$work/chosen.png"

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

# The session reopened: the editor shows the program chosen, its name and its
# knobs and models.
open_jalv reopened -l "$session"
import -window root "$work/reopened.png"
expect "\"$program\" in the reopened editor's preset box" box_picture_is "$chosen_box"
expect "the reopened editor's front panel as after choosing \"$program\"" panel_picture_is "$chosen_panel"
quit_jalv

# And jalv's controls (the ports the session holds and sets) are the
# program's. jalv prints them after its prompt ("> ") and ends at the end of
# its input.
printf 'controls\n' | timeout 120 jalv -l "$session" urn:kelmaudio:quarnet >"$work/jalv-console.log" 2>&1 ||
  fail "jalv's console ended with status $?"
awk 'BEGIN { RS = "> " } NR == 2' "$work/jalv-console.log" >"$work/controls"
wrong=$(grep -vxF -f "$work/controls" "$work/expected" || true)
[ -z "$wrong" ] ||
  fail "reopened, $(echo "$wrong" | grep -c .) of $(grep -c . "$work/expected") of jalv's controls are not \"$program\"'s: $(
    echo "$wrong" | while read -r symbol _ value; do
      printf '%s %s (jalv: %s); ' "$symbol" "$value" "$(awk -v s="$symbol" '$1 == s { print $3 }' "$work/controls")"
    done)"
echo "\"$program\" chosen in the editor in jalv came back from the saved session: editor and ports"
