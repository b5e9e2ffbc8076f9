#!/usr/bin/env bash
# A program chosen in Quarnet's own editor inside Ardour 7's window, the
# session saved, Ardour quit and the session reopened, checked by hand (not
# part of the tests: Ardour is no dependency of the project, and its start
# is heavy). Needs Debian's ardour (ardour and ardour7-lua), jackd2, Xvfb,
# openbox, xdotool, ImageMagick and python3:
#
#   tools/hosts/quarnet_editor_in_ardour.sh [build folder [work folder]]
#
# The build folder (default: build) holds Quarnet.lv2 and the editor's
# resource archive; the work folder (default: a new temporary one) gets a HOME
# of its own, the session, screenshots and logs. Ardour runs on an X server of
# the script's own with a window manager, on a JACK server of its own (the
# dummy driver), and sees no LV2 bundle but the build's. ardour7-lua makes a
# session with the plug-in on a track, its window marked open; Ardour's GUI
# opens it. Then, with real clicks and keys:
# - "High Gain Lead" is chosen from the bank's submenu of the editor's preset
#   menu; Session > Save (Ctrl+S); Ardour quits (Ctrl+Q);
# - the saved session's control ports are "High Gain Lead"'s (the plug-in's
#   own state says the same: tools/hosts/quarnet_in_ardour.sh checks that);
# - Ardour reopens the session (the plug-in's window with it): the editor
#   shows "High Gain Lead" in its preset box, and its settings (front panel,
#   footer) as right after the choice; saved again, the ports are still
#   "High Gain Lead"'s.
# Ends with status 0 when every check passed.
#
# With QUARNET_AUTOMATION=touch in the environment it checks instead what
# Ardour records of the choice: every plug-in control's automation is in
# Touch (the mode that records a control while it is touched; Ardour loads no
# session in Write, which it turns to Off), the transport rolls while "High
# Gain Lead" is chosen, then stops, and the session is saved: every control
# the program changed holds automation ending on the program's value, and the
# saved ports are the program's (not the earlier values played back over the
# choice). It prints the points per control and the undo steps the session's
# history holds (Ardour makes one per control written); no reopening.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
root=$(realpath "$here/../..")
build=$(realpath "${1:-$root/build}")
work=${2:-$(mktemp -d -t quarnet-editor-in-ardour.XXXXXX)}
bundle="$build/Quarnet.lv2"
archive="$build/resources/Quarnet.rsc"
bank="$root/plugin/banks/KELM AUDIO.bank"
program="High Gain Lead"
patience=120
automation=${QUARNET_AUTOMATION:-}
case $automation in
  '') ;;
  touch) automation_state=Touch ;;
  *) echo "QUARNET_AUTOMATION is touch, not $automation" >&2; exit 2 ;;
esac
[ -f "$bundle/manifest.ttl" ] && [ -f "$archive" ] ||
  { echo "No LV2 bundle or resource archive in $build: build quarnet_lv2 and quarnet_resources first" >&2; exit 2; }
command -v ardour7-lua >/dev/null && command -v ardour >/dev/null ||
  { echo "Ardour 7 is not installed (Debian's package ardour)" >&2; exit 2; }

mkdir -p "$work"
work=$(realpath "$work")
rm -rf "$work/home" "$work/lv2" "$work/session" "$work/common-appdata"
mkdir -p "$work/home" "$work/lv2"
# Nothing of the user's: HOME, the XDG folders and the common
# application-data folder lie in the work folder, and the only LV2 bundle is
# the build's. The marker of an earlier start keeps Ardour's first-start
# wizard away; GTK keeps its settings in memory.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export VANTOR_COMMON_APPDATA="$work/common-appdata"
export LV2_PATH="$work/lv2"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
mkdir -p "$XDG_CONFIG_HOME/ardour7"
touch "$XDG_CONFIG_HOME/ardour7/.a7"
# The audio set-up a user made before, active again at the start (so no
# Audio/MIDI Setup dialog): Ardour's JACK back end, which then joins the
# script's own JACK server.
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="48000" buffer-size="512" n-periods="2" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
ln -s "$bundle" "$work/lv2/Quarnet.lv2"
mkdir -p "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Banks" "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Resources"
cp "$bank" "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Banks/"
cp "$archive" "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Resources/"
export JACK_DEFAULT_SERVER="quarnet-ardour-$$"
export JACK_NO_START_SERVER=1

source "$root/scripts/lib/private-display.sh"
source "$root/scripts/lib/private-jack.sh"
source "$root/tests/support/window-manager.sh"
source "$root/tests/support/editor-preset-menu.sh"
ardour_pid=
jack_pid=
window_manager_pid=
editor=
status=0

cleanup() {
  for pid in "$ardour_pid" "$window_manager_pid"; do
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
  echo "FAIL: $*"
  [ -z "${PRIVATE_DISPLAY_PID:-}" ] || import -window root "$work/failed.png" 2>/dev/null || true
  echo "Work folder: $work"
  exit 1
}

between_looks() {
  [ -z "$editor" ] || wake_window "$editor"
}

expect() {
  local what=$1
  shift
  wait_until "$patience" "$@" || fail "$what: not so within $patience s; last seen: $seen"
}

editor_point() { plugin_editor_point "$@"; }

# As a pattern for xdotool's search.
plugin_window_title='Guitar: Quarnet \(by Kelm Audio\) \[LV2\]'

# Ardour's window with the plug-in's.
ardour_shown() {
  kill -0 "$ardour_pid" 2>/dev/null || fail "Ardour ended: $(tail -n 20 "$work/ardour-$phase.log")"
  window_count_is "$plugin_window_title" 1 || { seen="Ardour: $seen"; return 1; }
  plugin_window=$found
  plugin_editor_in "$plugin_window"
}

# The saved session's control ports against the program's values.
saved_ports_are_the_programs() {
  /usr/bin/python3 - "$work/session/quarnet.ardour" "$bank" "$program" <<'EOF'
import json, re, sys
import xml.etree.ElementTree as ET
session, bank, name = sys.argv[1:]
processor = next(p for p in ET.parse(session).iter("Processor") if p.get("unique-id") == "urn:kelmaudio:quarnet")
ports = {p.get("symbol"): float(p.get("value")) for p in processor.iter("Port")}
chosen = next(p for p in json.load(open(bank))["Programs"] if p["Name"] == name)
symbol = lambda n: re.sub(r"[^a-z0-9]+", "_", n.lower()).strip("_")
wrong = []
for parameter in chosen["Parameters"]:
    (n, v), = parameter.items()
    if abs(float(v) - ports.get(symbol(n), float("nan"))) > 1e-6 or symbol(n) not in ports:
        wrong.append("%s %.6f (saved %s)" % (symbol(n), float(v), ports.get(symbol(n))))
print("%d of %d saved ports differ from \"%s\"'s%s" % (len(wrong), len(chosen["Parameters"]), name,
      "" if not wrong else ": " + "; ".join(wrong)))
sys.exit(1 if wrong else 0)
EOF
}

session_saved_after() {
  seen="the session file as at $(stat -c %y "$work/session/quarnet.ardour")"
  [ "$work/session/quarnet.ardour" -nt "$1" ]
}

ardour_ended() {
  seen="Ardour still running"
  ! kill -0 "$ardour_pid" 2>/dev/null
}

# Ctrl+S in Ardour's main window, then waits for the session file to be new.
save_session() {
  local mark="$work/before-save-$phase"
  touch "$mark"
  sleep 1.1 # the file's time must be able to pass the mark's (a second's resolution at worst)
  xdotool windowactivate --sync "$(xdotool search --onlyvisible --name ' - Ardour$' | head -n 1)"
  xdotool key ctrl+s
  expect "the session saved ($phase)" session_saved_after "$mark"
}

quit_ardour() {
  xdotool windowactivate --sync "$(xdotool search --onlyvisible --name ' - Ardour$' | head -n 1)"
  xdotool key ctrl+q
  expect "Ardour ended ($phase)" ardour_ended
  ardour_pid=
}

start_private_display "$work" 1920x1400 || fail "no virtual X server"
start_window_manager
start_private_jack_server jack_pid "$work/jackd.log" --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512
expect "the JACK server" private_jack_server_up jack_pid system:

# The session, made by Ardour's Lua interpreter on the same JACK server.
cat >"$work/create.lua" <<'EOF'
AudioEngine:set_backend("JACK", "", "")
AudioEngine:start(false)
create_session(arg[1], "quarnet", 48000)
assert(Session ~= nil, "no session")
local track = Session:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, true):front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "urn:kelmaudio:quarnet", ARDOUR.PluginType.LV2, "")
assert(not plugin:isnil(), "no plug-in")
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "the plug-in is not added")
assert(Session:save_state("", false, false, false, false, false) == 0, "not saved")
close_session()
EOF
(unset DISPLAY; timeout 300 ardour7-lua "$work/create.lua" "$work/session") >"$work/create.log" 2>&1 ||
  fail "ardour7-lua made no session: $(tail -n 20 "$work/create.log")"
# The plug-in's window open, as Ardour saves a session whose plug-in window
# was open (its route's and processor's ids name it); with an automation mode
# asked for, each plug-in control's automation in it.
/usr/bin/python3 - "$work/session/quarnet.ardour" "${automation_state:-}" <<'EOF'
import re, sys
import xml.etree.ElementTree as ET
path, state = sys.argv[1:]
tree = ET.parse(path)
route = next(r for r in tree.iter("Route") if r.get("name") == "Guitar")
processor = next(p for p in route.iter("Processor") if p.get("unique-id") == "urn:kelmaudio:quarnet")
for automation in processor.iter("AutomationList"):
    if state and re.fullmatch(r"parameter-\d+", automation.get("automation-id", "")):
        automation.set("state", state)
root = tree.getroot()
extra = root.find("Extra") if root.find("Extra") is not None else ET.SubElement(root, "Extra")
ui = extra.find("UI") if extra.find("UI") is not None else ET.SubElement(extra, "UI")
# (Ardour 7.3 aborts loading a session whose plug-in controls are in Touch
# with the plug-in's window open: then the window is opened from the mixer.)
ET.SubElement(ui, "Window", {"name": "P-%s-%s" % (route.get("id"), processor.get("id")),
                             "visible": "0" if state else "1",
                             "x-off": "0", "y-off": "0", "x-size": "-1", "y-size": "-1", "custom-ui": "1"})
tree.write(path, encoding="UTF-8", xml_declaration=True)
EOF

# What the saved session's automation holds of the choice, control by control,
# and the undo steps of its history; fails where a control the program changed
# holds no automation ending on the program's value.
recorded_automation() {
  /usr/bin/python3 - "$work/session/quarnet.ardour" "$work/session/quarnet.history" "$bank" "$program" <<'EOF'
import json, os, re, sys
import xml.etree.ElementTree as ET
session, history, bank, name = sys.argv[1:]
processor = next(p for p in ET.parse(session).iter("Processor") if p.get("unique-id") == "urn:kelmaudio:quarnet")
chosen = next(p for p in json.load(open(bank))["Programs"] if p["Name"] == name)
symbol = lambda n: re.sub(r"[^a-z0-9]+", "_", n.lower()).strip("_")
# Ardour numbers the controls by port index: the parameter ports follow the
# four audio ports and latency, free-wheeling and enabled, in bank order.
ports = {7 + i: symbol(n) for i, parameter in enumerate(chosen["Parameters"]) for n in parameter}
values = {symbol(n): float(v) for parameter in chosen["Parameters"] for n, v in parameter.items()}
lanes, wrong = [], []
for automation in processor.iter("AutomationList"):
    found = re.fullmatch(r"parameter-(\d+)", automation.get("automation-id", ""))
    events = automation.find("events")
    if not found or events is None or not (events.text or "").strip():
        continue
    points = [line.split() for line in events.text.strip().splitlines()]
    port = ports.get(int(found.group(1)), found.group(1))
    lanes.append("%s %s" % (port, " ".join("%.3g" % float(v) for _, v in points)))
    if abs(float(points[-1][1]) - values.get(port, float("nan"))) > 1e-6:
        wrong.append(port)
print("%d controls hold automation (their points' values): %s" % (len(lanes), "; ".join(lanes)))
steps = [u.get("name") for u in ET.parse(history).iter("UndoTransaction")] if os.path.exists(history) else []
print("%d undo steps in the history: %s" % (len(steps), ", ".join(steps)))
print("%s: %d controls hold automation ending on \"%s\"'s value%s" % ("FAIL" if wrong or not lanes else "PASS",
      len(lanes) - len(wrong), name, "" if not wrong else "; not: " + ", ".join(wrong)))
sys.exit(1 if wrong or not lanes else 0)
EOF
}

ardour_main_shown() {
  kill -0 "$ardour_pid" 2>/dev/null || fail "Ardour ended: $(tail -n 20 "$work/ardour-$phase.log")"
  seen="no window named 'quarnet - Ardour'"
  [ -n "$(xdotool search --onlyvisible --name 'quarnet - Ardour' | head -n 1)" ]
}

# Ardour's transport started or stopped from its main window (the space key).
toggle_transport() {
  local main
  main=$(xdotool search --onlyvisible --name ' - Ardour$' | head -n 1)
  xdotool windowactivate --sync "$main"
  xdotool key --window "$main" space
}

if [ -n "$automation" ]; then
  phase=choose
  echo "=== $automation automation"
  ardour -n -a "$work/session/quarnet.ardour" >"$work/ardour-$phase.log" 2>&1 &
  ardour_pid=$!
  expect "Ardour's main window" ardour_main_shown
  # The plug-in's window from the mixer: the Mix button, then a double click
  # on the plug-in in the track's strip (where Ardour 7.3 puts them on this
  # screen).
  sleep 5
  xdotool mousemove 1612 422 click 1
  sleep 3
  xdotool mousemove 616 558 click --repeat 2 --delay 80 1
  expect "Ardour's window with the plug-in's editor" ardour_shown
  expect "the editor painted" editor_painted
  rest_pointer
  programs=$(/usr/bin/python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["Programs"]))' "$bank")
  row=$(/usr/bin/python3 -c 'import json, sys; print([p["Name"] for p in json.load(open(sys.argv[1]))["Programs"]].index(sys.argv[2]))' "$bank" "$program")
  clean_box=$(preset_box_picture)
  toggle_transport
  sleep 2 # the transport rolls a while before the choice, and after it
  choose_from_preset_menu "$row" "$program"
  rest_pointer
  expect "\"$program\" in the preset box" box_picture_differs_from "$clean_box"
  sleep 2
  toggle_transport
  sleep 2
  save_session
  recorded_automation || status=1
  if result=$(saved_ports_are_the_programs); then echo "PASS: $result"; else echo "FAIL: $result"; status=1; fi
  quit_ardour
  echo "Work folder: $work"
  exit $status
fi

for phase in choose reopen; do
  echo "=== $phase"
  ardour -n -a "$work/session/quarnet.ardour" >"$work/ardour-$phase.log" 2>&1 &
  ardour_pid=$!
  expect "Ardour's window with the plug-in's editor ($phase)" ardour_shown
  expect "the editor painted ($phase)" editor_painted
  rest_pointer
  if [ "$phase" = choose ]; then
    programs=$(/usr/bin/python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["Programs"]))' "$bank")
    row=$(/usr/bin/python3 -c 'import json, sys; print([p["Name"] for p in json.load(open(sys.argv[1]))["Programs"]].index(sys.argv[2]))' "$bank" "$program")
    clean_box=$(preset_box_picture)
    clean_picture=$(program_picture)
    choose_from_preset_menu "$row" "$program"
    rest_pointer
    expect "\"$program\" in the preset box" box_picture_differs_from "$clean_box"
    chosen_box=$picture
    expect "the editor showing \"$program\"'s settings" program_picture_changed_and_still "$clean_picture"
    chosen_picture=$last_picture
    echo "PASS: \"$program\" chosen in the editor's preset menu"
  else
    if wait_until 30 box_picture_is "$chosen_box"; then
      echo "PASS: the reopened editor shows \"$program\" in its preset box"
    else
      echo "FAIL: the reopened editor's preset box: $seen"
      status=1
    fi
    if wait_until 30 program_picture_is "$chosen_picture"; then
      echo "PASS: the reopened editor shows \"$program\"'s settings as after the choice"
    else
      echo "FAIL: the reopened editor's settings are not as after the choice: $seen"
      status=1
    fi
  fi
  import -window root "$work/$phase.png"
  save_session
  if result=$(saved_ports_are_the_programs); then echo "PASS: $result"; else echo "FAIL: $result"; status=1; fi
  quit_ardour
done
echo "Work folder: $work"
exit $status
