#!/usr/bin/env bash
# The standalone program driven as a user would, on an X server of its own,
# with a HOME of its own:
#
#   standalone_end_to_end.sh <program> <work folder> <scenario>
#
# first-start   the window "Quarnet" with the muted-input bar; the "Audio
#               Settings" button opens the 500 x 550 dialog; the close button
#               quits and the settings file holds the device set-up, the mute
#               setting, the window position and the state block.
# second-start  the window comes back where it was; a second start while it
#               runs ends without a second window.
# other-user    a program of another user (another HOME) starts beside a
#               running one: one instance per user, not per machine.
# system-quit   unmuting in the dialog removes the bar (the window 30 pixels
#               shorter); SIGTERM with the dialog open quits cleanly: position,
#               device set-up and mute setting written, no state block; the
#               next start has no bar.
# damaged       a truncated settings file, and files that break or stall
#               JUCE's XML reader (broken UTF-8, entities of a document type
#               declaration), are kept aside and the program starts at once
#               with defaults; hostile values (a state that is no base-64, a
#               position far off any screen) start it with defaults as well.
# unmovable-<nested|entity-stall|fifo|large>
#               a settings file that crashes, stalls or blocks JUCE's reader
#               (100,000 nested elements, entities of a document type
#               declaration, a FIFO, 50 MB) where it cannot be set aside
#               ("Quarnet.settings.damaged" a folder holding a file; when not
#               root, also a read-only folder): the program starts with
#               defaults, says so, and leaves the file as it was.
# saved-position-<W>x<H>
#               on a screen of that size, a saved position where the window
#               fits stays exactly; one that would leave part of it off the
#               screen (600,400 from a larger screen, or off the left and the
#               bottom) is moved the least distance that puts it wholly on the
#               screen.
# no-display    with no X display the program says so and ends.
# run-headless  the run command's way without a display (scripts/run-headless.sh):
#               the program runs on a virtual X server and its window is saved.
# run-command   (build/Quarnet only) the run command itself, scripts/run.sh,
#               on the program's build folder without a display: it installs
#               the factory bank "KELM AUDIO", which the program then starts
#               on; a bank of that name the user changed is kept.
#
# Screenshots and logs stay in the work folder. Works with any program built
# on the standalone shell: the test build and build/Quarnet alike.
set -euo pipefail

program=$(realpath "$1")
work=$2
scenario=$3
here=$(dirname "$(realpath "$0")")
repository=$(realpath "$here/../../..")
source "$repository/scripts/lib/private-display.sh"

rm -rf "$work"
mkdir -p "$work/home"
# Nothing of the user's is read or touched: HOME, the XDG folders (Documents
# and its banks) and the common application-data folder lie in the work
# folder, unless the caller gives a common folder (with a resource archive).
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export VANTOR_COMMON_APPDATA=${VANTOR_COMMON_APPDATA:-$work/common-appdata}
settings="$HOME/.Quarnet/Quarnet.settings"
program_pid=
shot=0

cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -KILL "$program_pid" 2>/dev/null || true
  fi
  stop_private_display
}
trap cleanup EXIT

fail() {
  echo "FAILED ($scenario): $*" >&2
  for log in "$work"/program-*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}

screenshot() {
  shot=$((shot + 1))
  import -window root "$work/$(printf '%02d' "$shot")-$1.png"
}

# Starts the program in the background; its log is program-<name>.log.
start_program() {
  "$program" >"$work/program-$1.log" 2>&1 &
  program_pid=$!
}

# Starts the program on a settings file of this content, waits for its window
# and closes it: the file must have been set aside whole, and the program must
# have started with defaults (muted).
start_on_damaged_file() {
  local name=$1 content=$2
  mkdir -p "$(dirname "$settings")"
  cp "$content" "$settings"
  rm -f "$settings.damaged"
  start_program "$name"
  local window
  window=$(find_window Quarnet)
  bar_shown "$window" || fail "not muted after the settings file $name"
  cmp "$settings.damaged" "$content" || fail "the settings file $name was not kept"
  press_close "$window"
  wait_for_exit "$program_pid" 20 || fail "the program ended with status $?"
  check_settings --state present --muted 1
}

# The id of the one visible window with exactly this name, waiting for it.
find_window() {
  local name=$1 ids
  for _ in $(seq 1 300); do
    ids=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null || true)
    if [ -n "$ids" ]; then
      [ "$(echo "$ids" | wc -l)" -eq 1 ] || fail "more than one window named $name"
      echo "$ids"
      return 0
    fi
    sleep 0.1
  done
  fail "no window named $name appeared"
}

window_gone() {
  local name=$1
  for _ in $(seq 1 100); do
    [ -z "$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null || true)" ] && return 0
    sleep 0.1
  done
  fail "the window $name stayed"
}

# X, Y, WIDTH and HEIGHT of a window.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
}

click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The colour of one pixel of a picture ("root": of the screen) as rrggbb.
colour_at() {
  local source=$1
  [ "$source" = root ] && source=x:root
  convert "$source" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 | grep -o '#[0-9A-Fa-f]\{6\}' | tr -d '#' |
    tr 'A-F' 'a-f'
}

wait_for_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq 1 $((seconds * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      local status=0
      wait "$pid" || status=$?
      return "$status"
    fi
    sleep 0.1
  done
  fail "the program did not end within $seconds seconds"
}

# The JUCE title bar: 26 pixels inside a border of 1; the close button is the
# last 31 pixels of it on the right.
title_bar_height=26
press_audio_settings() { click "$1" 38 $((1 + 6 + (title_bar_height - 8) / 2)); }
press_close() {
  geometry "$1"
  click "$1" $((WIDTH - 1 - 15)) $((1 + title_bar_height / 2))
}

# The muted-input bar shows its pale yellow just below the title bar.
bar_shown() {
  geometry "$1"
  [ "$(colour_at root $((X + 20)) $((Y + 1 + title_bar_height + 2)))" = "fafad2" ]
}

open_audio_settings() {
  press_audio_settings "$1"
  local dialog
  dialog=$(find_window "Audio Settings")
  geometry "$dialog"
  [ "$WIDTH" -eq 500 ] && [ "$HEIGHT" -eq 550 ] || fail "Audio Settings is ${WIDTH}x${HEIGHT}, not 500x550"
  echo "$dialog"
}

close_audio_settings() {
  xdotool key Escape
  window_gone "Audio Settings"
}

check_settings() {
  [ -f "$settings" ] || fail "no settings file"
  python3 "$here/check_settings.py" "$settings" "$@" || fail "the settings file"
}

# A start with a fresh HOME: bar, dialog, close button.
first_start() {
  start_program first
  local window
  window=$(find_window Quarnet)
  sleep 0.5
  screenshot first-start
  bar_shown "$window" || fail "no muted-input bar at the first start"
  geometry "$window"
  first_x=$X
  first_y=$Y
  open_audio_settings "$window" >/dev/null
  screenshot audio-settings
  close_audio_settings
  press_close "$window"
  wait_for_exit "$program_pid" 20 || fail "the program ended with status $?"
  check_settings --state present --muted 1 --position "$first_x,$first_y"
}

# Runs the command until it succeeds, for up to 30 seconds; then fails with
# what the command printed last.
wait_until() {
  local what=$1 seen= deadline=$((SECONDS + 30))
  shift
  until seen=$("$@" 2>&1); do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what; last seen: $seen"
    sleep 0.1
  done
}

# The settings file <name> that breaks JUCE's reader, in <work>/unreadable
# (but "fifo", made in place). Each would also unmute the input, which a start
# with defaults does not do.
make_unreadable_file() {
  mkdir -p "$work/unreadable"
  if [ "$1" = entity-stall ]; then
    cp "$repository/tests/fuzz/seeds/standalone_settings_fuzzer/hostile-entity-stall" "$work/unreadable/entity-stall"
    return
  fi
  python3 - "$work/unreadable" "$1" <<'EOF'
import sys
folder, name = sys.argv[1:]
head = '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0"/>\n'
tail = '</PROPERTIES>\n'
bodies = {
    "nested": lambda: '  <VALUE name="deep">' + '<a>' * 100000 + '</a>' * 100000 + '</VALUE>\n',
    "large": lambda: '  <VALUE name="padding" val="' + 'x' * 50000000 + '"/>\n',
}
if name in bodies:
    with open(folder + "/" + name, "w") as f:
        f.write(head + bodies[name]() + tail)
EOF
}

# Starts the program on the unreadable settings file <name> ("fifo": a FIFO)
# with <way> keeping it from being set aside ("folder": a folder of the aside
# name holding a file; "read-only": a settings folder the user cannot write).
# The program must start with defaults (muted), say it could not set the file
# aside, and leave the file as it was when closed.
start_on_unmovable_file() {
  local name=$1 way=$2 folder
  folder=$(dirname "$settings")
  mkdir -p "$folder"
  chmod u+w "$folder"
  rm -rf "$settings" "$settings.damaged"
  if [ "$name" = fifo ]; then mkfifo "$settings"; else cp "$work/unreadable/$name" "$settings"; fi
  if [ "$way" = folder ]; then
    mkdir "$settings.damaged"
    echo "kept by the user" >"$settings.damaged/notes"
  else
    chmod a-w "$folder"
  fi
  local log="$work/program-unmovable-$name-$way.log"
  start_program "unmovable-$name-$way"
  local window
  window=$(find_window Quarnet)
  wait_until "no muted-input bar after the settings file $name ($way)" bar_shown "$window"
  wait_until "the program did not say it could not set $name aside ($way)" \
    grep -q "could not set its damaged settings file" "$log"
  press_close "$window"
  wait_for_exit "$program_pid" 20 || fail "the program ended with status $? after $name ($way)"
  chmod u+w "$folder"
  if [ "$name" = fifo ]; then
    [ -p "$settings" ] || fail "the FIFO was replaced ($way)"
  else
    cmp "$settings" "$work/unreadable/$name" || fail "the settings file $name was changed ($way)"
  fi
  if [ "$way" = folder ]; then
    [ "$(ls "$settings.damaged")" = notes ] || fail "the folder in the way was changed: $(ls "$settings.damaged")"
  fi
}

# Writes a saved window position into the settings file, making one if there
# is none.
set_saved_position() {
  mkdir -p "$(dirname "$settings")"
  python3 - "$settings" "$1" "$2" <<'EOF'
import os, sys, xml.etree.ElementTree as ET
path, x, y = sys.argv[1:]
tree = ET.parse(path) if os.path.exists(path) else ET.ElementTree(ET.Element("PROPERTIES"))
values = {value.get("name"): value for value in tree.getroot()}
for name, val in (("windowX", x), ("windowY", y)):
    if name not in values:
        values[name] = ET.SubElement(tree.getroot(), "VALUE", name=name)
    values[name].set("val", val)
tree.write(path)
EOF
}

# Whether the window lies where a saved position x,y puts it on a screen of
# sw x sh: moved the least distance that puts it wholly on the screen (kept
# exactly when it fits there). Prints where it is.
placed_from() {
  local window=$1 x=$2 y=$3 sw=$4 sh=$5
  geometry "$window"
  echo "${WIDTH}x${HEIGHT} at $X,$Y"
  local want_x=$x want_y=$y
  [ "$want_x" -gt $((sw - WIDTH)) ] && want_x=$((sw - WIDTH))
  [ "$want_y" -gt $((sh - HEIGHT)) ] && want_y=$((sh - HEIGHT))
  [ "$want_x" -lt 0 ] && want_x=0
  [ "$want_y" -lt 0 ] && want_y=0
  [ "$X,$Y" = "$want_x,$want_y" ] && [ "$WIDTH" -le "$sw" ] && [ "$HEIGHT" -le "$sh" ]
}

# Starts the program with the saved position x,y on the screen sw x sh, waits
# until it lies as placed_from says, and ends it (killed: nothing it would
# save matters here, and every start opens the same window). Leaves the
# window's geometry in X, Y, WIDTH and HEIGHT.
start_at_saved_position() {
  local x=$1 y=$2 sw=$3 sh=$4
  set_saved_position "$x" "$y"
  start_program "at-$x,$y"
  local window
  window=$(find_window Quarnet)
  wait_until "the window saved at $x,$y is not where it belongs on ${sw}x${sh}" \
    placed_from "$window" "$x" "$y" "$sw" "$sh"
  geometry "$window"
  screenshot "saved-at-$x,$y"
  echo "saved at $x,$y on ${sw}x${sh}: ${WIDTH}x${HEIGHT} at $X,$Y"
  kill -KILL "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=
}

start_private_display "$work" || exit 1

case "$scenario" in
  first-start)
    first_start
    ;;

  second-start)
    first_start
    # Somewhere else than the centre, as if the user had moved it there.
    python3 - "$settings" <<'EOF'
import sys, xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
for value in tree.getroot():
    if value.get("name") == "windowX": value.set("val", "200")
    if value.get("name") == "windowY": value.set("val", "150")
tree.write(sys.argv[1])
EOF
    start_program second
    first_pid=$program_pid
    window=$(find_window Quarnet)
    geometry "$window"
    [ "$X,$Y" = "200,150" ] || fail "the window came back at $X,$Y, not 200,150"
    bar_shown "$window" || fail "no muted-input bar"

    "$program" >"$work/program-third.log" 2>&1 &
    third_pid=$!
    wait_for_exit "$third_pid" 20 || fail "the second instance ended with status $?"
    [ "$(xdotool search --onlyvisible --name '^Quarnet$' | wc -l)" -eq 1 ] || fail "a second window"
    kill -0 "$first_pid" || fail "the first instance ended"
    screenshot second-start

    program_pid=$first_pid
    press_close "$window"
    wait_for_exit "$program_pid" 20 || fail "the program ended with status $?"
    check_settings --state present --muted 1 --position "200,150"
    ;;

  system-quit)
    start_program first
    window=$(find_window Quarnet)
    sleep 0.5
    geometry "$window"
    tall=$HEIGHT
    dialog=$(open_audio_settings "$window")
    # The "Mute audio input" toggle: its box at the left of the toggle's
    # bounds (175, 12, 300, 24).
    click "$dialog" 187 24
    for _ in $(seq 1 50); do
      geometry "$window"
      [ "$HEIGHT" -eq $((tall - 30)) ] && break
      sleep 0.1
    done
    [ "$HEIGHT" -eq $((tall - 30)) ] || fail "unmuting left the window $HEIGHT high, not $((tall - 30))"
    screenshot unmuted
    quit_x=$X
    quit_y=$Y
    kill -TERM "$program_pid"
    wait_for_exit "$program_pid" 20 || fail "the program ended with status $? after SIGTERM"
    check_settings --state absent --muted 0 --position "$quit_x,$quit_y"

    start_program second
    window=$(find_window Quarnet)
    sleep 0.5
    geometry "$window"
    [ "$HEIGHT" -eq $((tall - 30)) ] || fail "the next start is $HEIGHT high, not $((tall - 30))"
    bar_shown "$window" && fail "the bar is back after unmuting"
    screenshot next-start-unmuted
    kill -TERM "$program_pid"
    wait_for_exit "$program_pid" 20 || fail "the program ended with status $? after SIGTERM"
    check_settings --state absent --muted 0
    ;;

  other-user)
    start_program first
    first_pid=$program_pid
    find_window Quarnet >/dev/null
    # Another user on the same machine and display.
    mkdir -p "$work/other-home"
    HOME="$work/other-home" XDG_CONFIG_HOME="$work/other-home/.config" XDG_DATA_HOME="$work/other-home/.local/share" \
      "$program" >"$work/program-other.log" 2>&1 &
    other_pid=$!
    for _ in $(seq 1 300); do
      [ "$(xdotool search --onlyvisible --name '^Quarnet$' 2>/dev/null | wc -l)" -eq 2 ] && break
      kill -0 "$other_pid" 2>/dev/null || fail "the other user's program ended"
      sleep 0.1
    done
    [ "$(xdotool search --onlyvisible --name '^Quarnet$' | wc -l)" -eq 2 ] || fail "no window for the other user"
    screenshot two-users
    kill -TERM "$other_pid"
    wait_for_exit "$other_pid" 20 || fail "the other user's program ended with status $?"
    program_pid=$first_pid
    kill -TERM "$program_pid"
    wait_for_exit "$program_pid" 20 || fail "the program ended with status $?"
    [ -f "$work/other-home/.Quarnet/Quarnet.settings" ] || fail "the other user's program kept no settings"
    ;;

  damaged)
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="windowX" val="3' >"$work/truncated.settings"
    start_on_damaged_file truncated "$work/truncated.settings"
    # Each would crash JUCE's XML reader or keep it busy for minutes.
    for hostile in "$repository"/tests/fuzz/seeds/standalone_settings_fuzzer/hostile-*; do
      start_on_damaged_file "$(basename "$hostile")" "$hostile"
    done

    cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="filterState" val="2000000000.AAAA*AAA"/>
  <VALUE name="windowX" val="99999999999"/>
  <VALUE name="windowY" val="-4000"/>
  <VALUE name="shouldMuteInput" val="maybe"/>
  <VALUE name="audioSetup" val="&lt;DEVICESETUP deviceType=&quot;Nothing&quot; audioDeviceRate=&quot;1e300&quot; audioDeviceBufferSize=&quot;-5&quot;/&gt;"/>
</PROPERTIES>
EOF
    start_program hostile
    window=$(find_window Quarnet)
    geometry "$window"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1920 ] && [ $((Y + HEIGHT)) -le 1080 ] ||
      fail "the window is at $X,$Y, off the screen"
    bar_shown "$window" || fail "not muted after a hostile mute setting"
    screenshot hostile-settings
    press_close "$window"
    wait_for_exit "$program_pid" 20 || fail "the program ended with status $?"
    check_settings --state present --muted 1
    ;;

  no-display)
    status=0
    DISPLAY=:65000 "$program" >"$work/program-no-display.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "the program ended with status 0 without a display"
    grep -q "needs a display" "$work/program-no-display.log" || fail "the program did not say it needs a display"
    [ ! -e "$settings" ] || fail "a settings file was written without a display"
    ;;

  run-headless)
    stop_private_display
    env -u DISPLAY "$here/../../../scripts/run-headless.sh" "$program" "$work/window.png" 1 \
      >"$work/program-run-headless.log" 2>&1 || fail "run-headless.sh ended with status $?"
    size=$(identify -format '%w %h' "$work/window.png")
    [ "${size% *}" -ge 300 ] && [ "${size#* }" -ge 200 ] || fail "the window picture is $size"
    colour=$(colour_at "$work/window.png" 20 $((1 + title_bar_height + 2)))
    [ "$colour" = "fafad2" ] || fail "no muted-input bar in the window picture (found $colour)"
    check_settings --state absent --muted 1
    ;;

  run-command)
    stop_private_display
    build=$(dirname "$program")
    banks="$HOME/Documents/Kelm Audio/Quarnet/Banks"
    env -u DISPLAY QUARNET_BUILD_DIR="$build" "$repository/scripts/run.sh" >"$work/program-run-command.log" 2>&1 ||
      fail "run.sh ended with status $?"
    cmp "$banks/KELM AUDIO.bank" "$repository/plugin/banks/KELM AUDIO.bank" || fail "no factory bank from the run command"
    [ -f "$VANTOR_COMMON_APPDATA/Kelm Audio/Quarnet/Resources/Quarnet.rsc" ] || fail "no pictures from the run command"
    # The program starts on it: its state names the factory bank.
    start_private_display "$work" || exit 1
    start_program after-run-command
    window=$(find_window Quarnet)
    sleep 0.5
    screenshot factory-bank
    press_close "$window"
    wait_for_exit "$program_pid" 20 || fail "the program ended with status $?"
    check_settings --state present --bank "KELM AUDIO"
    # A bank of that name the user changed (in any letter case) stays.
    mv "$banks/KELM AUDIO.bank" "$banks/kelm audio.bank"
    printf '{ "changed": true }' >"$banks/kelm audio.bank"
    (cd "$repository" && source scripts/lib/factory-bank.sh && install_factory_bank) >>"$work/program-run-command.log"
    [ "$(ls "$banks")" = "kelm audio.bank" ] || fail "the factory bank was installed beside the user's: $(ls "$banks")"
    [ "$(cat "$banks/kelm audio.bank")" = '{ "changed": true }' ] || fail "the user's bank was replaced"
    ;;

  unmovable-*)
    name=${scenario#unmovable-}
    make_unreadable_file "$name"
    start_on_unmovable_file "$name" folder
    # Permissions do not stop root from renaming.
    if [ "$(id -u)" -ne 0 ]; then
      start_on_unmovable_file "$name" read-only
    else
      echo "the read-only settings folder is not tried as root"
    fi
    rm -rf "$work/unreadable"
    ;;

  saved-position-*x*)
    screen=${scenario#saved-position-}
    screen_width=${screen%x*}
    screen_height=${screen#*x}
    stop_private_display
    start_private_display "$work" "$screen" || exit 1
    # The case of a position saved on a 1920x1080 screen.
    start_at_saved_position 600 400 "$screen_width" "$screen_height"
    # Where it just fits: the bottom right corner; then a little off the left
    # and the bottom.
    corner_x=$((screen_width - WIDTH))
    corner_y=$((screen_height - HEIGHT))
    start_at_saved_position "$corner_x" "$corner_y" "$screen_width" "$screen_height"
    start_at_saved_position -40 $((corner_y + 23)) "$screen_width" "$screen_height"
    ;;

  *)
    fail "unknown scenario"
    ;;
esac
echo "passed: $scenario"
