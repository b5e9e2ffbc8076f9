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
#               screen (100 pixels from the right and bottom edges, as saved
#               on a larger screen, or off the left and the bottom) is moved
#               the least distance that puts it wholly on the screen.
# no-display    with no X display the program says so and ends.
# display-lost  the X server goes away under the open window: the program
#               says so and ends as when quit, with its settings written and
#               status 1 (an X client's whose display went away), neither
#               ended inside Xlib nor crashing.
# run-headless  the run command's way without a display (scripts/run-headless.sh):
#               the program runs on a virtual X server and its window is saved.
# jack-server   a JACK server of the test's own stands for the user's and is
#               the default of the environment the test runs in, as in a
#               user's session: neither a first start nor a start on a saved
#               JACK set-up (nor its Audio Settings) puts a client on it.
# earlier-settings
#               the settings folder ~/.Quarnet of an earlier version is moved
#               to $XDG_CONFIG_HOME/Quarnet at the next start, and the program
#               starts on it; one left beside an existing new folder stays as
#               it is, and the program says so.
# jack-stereo   (build/quarnet only) a dummy JACK server of the test's own,
#               given to the program as its server: a first start on the
#               factory bank joins it with both outputs connected to the first
#               playback ports and one input to the first capture port, and
#               the footer's routing "Mono/Stereo" shows without the
#               unsupported-routing warning (red); the next start the same.
# jack-lost     (build/quarnet only) as jack-stereo, then the server is
#               stopped: a bar says the device stopped; the server started
#               again: the program rejoins it with the same ports and
#               connections, and the bar goes.
# jack-messages (build/quarnet only) without a JACK server, JACK's own
#               "Cannot connect to server socket" lines stay off standard
#               error at a first start, and show at a start on a saved JACK
#               set-up.
# run-command   (build/quarnet only) the run command itself, scripts/run.sh,
#               on the program's build folder without a display: it installs
#               the factory bank "KELM AUDIO", which the program then starts
#               on; a bank of that name the user changed is kept.
# preset-menu   (build/quarnet only) under a window manager (openbox), on the
#               factory bank: programs chosen from the bank's submenu of the
#               preset menu with real clicks, from rows at several places,
#               the one that lies over the footer's EQ-curve box among them,
#               and the current program chosen again, twelve times: each
#               choice closes the whole menu, paints away its first level,
#               shows the chosen program in the preset box (as the next
#               button shows it) and opens no other list. The program is sent
#               nothing after each click (its windows are not woken between
#               the looks): it must do all that by itself.
#
# Every read of the screen, a window or a file the program writes waits for
# the state it expects (expect) and fails only when $patience seconds pass
# first, saying what it last saw: a program on a busy machine shows, paints
# and writes late. Screenshots and logs stay in the work folder. Works with
# any program built on the standalone shell: the test build and build/quarnet
# alike.
set -euo pipefail

program=$(realpath "$1")
work=$2
scenario=$3
here=$(dirname "$(realpath "$0")")
repository=$(realpath "$here/../../..")
source "$repository/scripts/lib/private-display.sh"
source "$repository/scripts/lib/private-jack.sh"
# The window manager and the preset menu's choosing, shared with the plug-in
# editor's tests in a host's window.
source "$repository/tests/support/window-manager.sh"
source "$repository/tests/support/editor-preset-menu.sh"

rm -rf "$work"
mkdir -p "$work/home"
# Nothing of the user's is read or touched: HOME, the XDG folders (Documents
# and its banks) and the common application-data folder lie in the work
# folder, unless the caller gives a common folder (with a resource archive).
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export VANTOR_COMMON_APPDATA=${VANTOR_COMMON_APPDATA:-$work/common-appdata}
settings="$XDG_CONFIG_HOME/Quarnet/Quarnet.settings"
# Debian's, as install-deps.sh installs it: a version manager's python3 (a
# shell script in front of the interpreter) costs seconds of a busy core.
python=/usr/bin/python3
patience=60
program_pid=
window_manager_pid=
users_jack_server_pid=
jack_watcher_pid=
joined_jack_server_pid=
shot=0

cleanup() {
  for pid in "$program_pid" "$jack_watcher_pid" "$window_manager_pid"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  for pid in "$users_jack_server_pid" "$joined_jack_server_pid"; do
    if [ -n "$pid" ]; then
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  stop_private_display
}
trap cleanup EXIT

fail() {
  fail_showing_screen "$scenario" "$work" "$@"
}

# What a wait follows may be a click or a key the program has not yet taken
# from its queue: its windows are woken between the looks (wake_window),
# unless a scenario turns that off (wake_windows=0) to see that the program
# takes its queue by itself, with no event after the user's last.
wake_windows=1
between_looks() {
  local each
  [ "$wake_windows" = 1 ] || return 0
  for each in ${window:-} ${dialog:-}; do
    wake_window "$each"
  done
}

# expect <what> <check> [argument...]: waits until the check holds (see
# wait_until in private-display.sh), else fails with what it last saw.
expect() {
  local what=$1
  shift
  wait_until "$patience" "$@" || fail "$what: not so within $patience s; last seen: $seen"
}

# The program meets no audio server or sound card of the machine. JACK's
# client library looks only for a server of this test's own name, which none
# has, and starts none; ALSA reads a configuration of the test's own that
# defines no device, so no sound card plays or records for it and nothing
# reaches PulseAudio or PipeWire through ALSA's plug-ins (with ALSA's own
# configuration the program opens the "default" and "pulse" devices to list
# them, and then plays through the first).
# build/quarnet then runs without an audio device, as on a machine without
# one, and its Audio Settings list none; the test build only ever has the
# tests' own device. Every program the scenarios start, through the run
# commands too, inherits this.
keep_off_the_machines_audio() {
  export JACK_DEFAULT_SERVER="quarnet-test-$$-no-server"
  export JACK_NO_START_SERVER=1
  echo '# No devices: the program under test reaches no sound card or sound server.' >"$work/alsa.conf"
  export ALSA_CONFIG_PATH="$work/alsa.conf"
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

process_ended() {
  kill -0 "$1" 2>/dev/null || return 0
  window_count_is Quarnet 0 || true
  seen="the process $1 still running ($(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)), $seen"
  return 1
}

# Waits for the process to end and returns its status.
wait_for_exit() {
  local pid=$1 status=0
  expect "the process $pid ends" process_ended "$pid"
  wait "$pid" || status=$?
  return "$status"
}

# The one visible window with exactly this name, into $window.
wait_for_window() {
  expect "one window named $1" window_count_is "$1" 1
  window=$found
}

# window_has <window> position X,Y | size WxH | height H | on-screen
window_has() {
  geometry "$1" || { seen=$shape; return 1; }
  seen=$shape
  case $2 in
    position) [ "$X,$Y" = "$3" ] ;;
    size) [ "${WIDTH}x$HEIGHT" = "$3" ] ;;
    height) [ "$HEIGHT" -eq "$3" ] ;;
    on-screen) [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1920 ] && [ $((Y + HEIGHT)) -le 1080 ] ;;
  esac
}

click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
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
bar_colour=fafad2
bar_x=20
bar_y=$((1 + title_bar_height + 2))
bar_shown() { pixel_is "$1" "$bar_x" "$bar_y" "$bar_colour"; }
bar_not_shown() { ! bar_shown "$1"; }
expect_bar() { expect "$2" bar_shown "$1"; }
# Absent: the window has painted (the bar, if any, with it), and there is
# none where it would be.
expect_no_bar() {
  expect "$2: the window painted" window_painted "$1"
  expect "$2" bar_not_shown "$1"
}

# Opens the dialog from the window's title bar, into $dialog, once it has its
# size and the keyboard.
open_audio_settings() {
  press_audio_settings "$window"
  expect "one window named Audio Settings" window_count_is "Audio Settings" 1
  dialog=$found
  expect "Audio Settings sized 500x550" window_has "$dialog" size 500x550
  expect "the keyboard in Audio Settings" has_focus "$dialog"
}

close_audio_settings() {
  xdotool key Escape
  expect "Audio Settings closed" window_count_is "Audio Settings" 0
}

# The program has ended when these run: the file is what it left.
check_settings() {
  [ -f "$settings" ] || fail "no settings file"
  "$python" "$here/check_settings.py" "$settings" "$@" || fail "the settings file"
}

file_kept() {
  local kept=$1 original=$2
  if [ ! -f "$kept" ]; then
    seen="no $kept"
    return 1
  fi
  seen="$kept of $(wc -c <"$kept") bytes, the file was $(wc -c <"$original")"
  cmp -s "$kept" "$original"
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
  wait_for_window Quarnet
  expect_bar "$window" "muted after the settings file $name"
  expect "the settings file $name kept aside" file_kept "$settings.damaged" "$content"
  press_close "$window"
  wait_for_exit "$program_pid" || fail "the program ended with status $?"
  check_settings --state present --muted 1
}

# A start with a fresh HOME: bar, dialog, close button.
first_start() {
  start_program first
  wait_for_window Quarnet
  expect_bar "$window" "the muted-input bar at the first start"
  screenshot first-start
  geometry "$window"
  first_x=$X
  first_y=$Y
  open_audio_settings
  screenshot audio-settings
  close_audio_settings
  press_close "$window"
  wait_for_exit "$program_pid" || fail "the program ended with status $?"
  check_settings --state present --muted 1 --position "$first_x,$first_y"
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
  "$python" - "$work/unreadable" "$1" <<'EOF'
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
  wait_for_window Quarnet
  expect_bar "$window" "muted after the settings file $name ($way)"
  expect "the program says it could not set $name aside ($way)" log_says "$log" \
    "could not set its damaged settings file"
  press_close "$window"
  wait_for_exit "$program_pid" || fail "the program ended with status $? after $name ($way)"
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
  "$python" - "$settings" "$1" "$2" <<'EOF'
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
# exactly when it fits there).
placed_from() {
  local window=$1 x=$2 y=$3 sw=$4 sh=$5
  geometry "$window" || { seen=$shape; return 1; }
  seen=$shape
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
  wait_for_window Quarnet
  expect "the window saved at $x,$y where it belongs on ${sw}x${sh}" placed_from "$window" "$x" "$y" "$sw" "$sh"
  geometry "$window"
  screenshot "saved-at-$x,$y"
  echo "saved at $x,$y on ${sw}x${sh}: ${WIDTH}x${HEIGHT} at $X,$Y"
  kill -KILL "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=
}

# log_says <log> <text>: the program has written the text into its log.
log_says() {
  seen="the log $(basename "$1") of $(wc -c <"$1") bytes without it"
  grep -qF "$2" "$1"
}

other_users_window() {
  kill -0 "$1" 2>/dev/null || fail "the other user's program ended"
  window_count_is Quarnet 2
}

# The second start: the first window stays the only one until it has ended.
ended_beside_one_window() {
  window_count_is Quarnet 1 || fail "a second window while the second start ran: $seen"
  process_ended "$1"
}

# jack-server: a JACK server of the test's own stands for the user's. It is
# made the default of the environment before the program's environment is
# set up, as a user's session has it: a client started from there would join
# it.
start_users_jack_server() {
  command -v jackd >/dev/null && command -v jack_lsp >/dev/null ||
    fail "jackd and jack_lsp are missing (scripts/install-deps.sh installs them)"
  export JACK_DEFAULT_SERVER="quarnet-test-$$-user"
  export JACK_NO_START_SERVER=1
  start_private_jack_server users_jack_server_pid "$work/jackd.log" --no-realtime --port-max 64 \
    --name "$JACK_DEFAULT_SERVER" -d dummy
  users_jack_server=$JACK_DEFAULT_SERVER
  expect "the user's JACK server as the environment's default" \
    private_jack_server_up users_jack_server_pid system:playback_1
}

# Looks at the server's ports again and again until stopped: each port of a
# client (any but the server's own "system") goes into jack-clients, and each
# look that reached the server adds a line to jack-looks.
watch_users_jack_server() {
  local ports
  while :; do
    if ports=$(timeout 20 jack_lsp --server "$users_jack_server" 2>/dev/null); then
      printf '%s\n' "$ports" | grep -v '^system:' >>"$work/jack-clients" || true
      echo look >>"$work/jack-looks"
    fi
    sleep 0.2
  done
}

jack_looks_reach() {
  local looks
  looks=$(wc -l <"$work/jack-looks")
  seen="$looks looks at the server"
  [ "$looks" -ge "$1" ]
}

# Waits for two more looks at the server (one begun after this call at the
# least) and fails on any client seen on it so far.
no_client_on_users_jack_server() {
  local looks
  looks=$(wc -l <"$work/jack-looks")
  expect "a look at the JACK server $users_jack_server" jack_looks_reach $((looks + 2))
  [ ! -s "$work/jack-clients" ] ||
    fail "$1: the user's JACK server has the ports $(sort -u "$work/jack-clients" | tr '\n' ' ')"
}

# One watched start: its window, a look at the server, the Audio Settings
# (which list the devices again), another look, and the close button.
start_watched_by_jack() {
  start_program "$1"
  wait_for_window Quarnet
  expect "the window painted" window_painted "$window"
  no_client_on_users_jack_server "at the $1 start"
  open_audio_settings
  no_client_on_users_jack_server "in the Audio Settings of the $1 start"
  close_audio_settings
  press_close "$window"
  wait_for_exit "$program_pid" || fail "the program ended with status $?"
}

# jack-stereo, jack-lost: a dummy JACK server of the test's own that the
# program is given as its server (JACK_DEFAULT_SERVER): the only JACK server
# it can see. Started again under the same name after a stop.
start_joined_jack_server() {
  command -v jackd >/dev/null && command -v jack_lsp >/dev/null ||
    fail "jackd and jack_lsp are missing (scripts/install-deps.sh installs them)"
  export JACK_DEFAULT_SERVER="quarnet-test-$$-joined"
  start_private_jack_server joined_jack_server_pid "$work/jackd.log" --no-realtime --port-max 64 \
    --name "$JACK_DEFAULT_SERVER" -d dummy
  expect "the test's JACK server up" private_jack_server_up joined_jack_server_pid system:playback_2
}

stop_joined_jack_server() {
  kill -TERM "$joined_jack_server_pid"
  wait "$joined_jack_server_pid" 2>/dev/null || true
  joined_jack_server_pid=
}

# The server's connections as "from>to" lines (jack_lsp -c lists each port,
# then the ports connected to it, indented).
jack_connections() {
  timeout 20 jack_lsp -c 2>/dev/null | awk '/^[^ \t]/ { port = $0; next } { sub(/^[ \t]+/, ""); print port ">" $0 }'
}

# The program's client joined with the first capture port into its first
# input, and both outputs into the first two playback ports.
joined_in_stereo() {
  local connections wanted
  connections=$(jack_connections)
  seen="the connections: $(printf '%s' "$connections" | tr '\n' ' ')"
  for wanted in "system:capture_1>Quarnet:in_1" "Quarnet:out_1>system:playback_1" "Quarnet:out_2>system:playback_2"; do
    printf '%s\n' "$connections" | grep -qxF "$wanted" || return 1
  done
}

no_client_ports() {
  seen="the ports: $(timeout 20 jack_lsp 2>&1 | tr '\n' ' ')"
  [[ $seen != *Quarnet:* ]]
}

# Counts the pixels of a picture's text dump ("#rrggbb" each) by colour:
# prints how many are red (the warning) and how many white.
count_red_and_white() {
  grep -o '#[0-9A-Fa-f]\{6\}' | awk '
    function digit(c) { return index("0123456789abcdef", tolower(c)) - 1 }
    function channel(text, at) { return digit(substr(text, at, 1)) * 16 + digit(substr(text, at + 1, 1)) }
    { r = channel($0, 2); g = channel($0, 4); b = channel($0, 6)
      if (r > 180 && g < 90 && b < 90) red++
      if (r > 200 && g > 200 && b > 200) white++ }
    END { print red + 0, white + 0 }'
}

# routing_shown <window> <bars>: the footer's routing selector (centred at
# 1212,738 of the editor's 1620 x 775 reference area, 116 x 32; its text
# within) shows its text in white and nothing in the warning's red. The
# editor lies below the title bar and the <bars> notification bars shown.
routing_shown() {
  local window=$1 bars=$2 x y w h red white
  geometry "$window" || { seen=$shape; return 1; }
  read -r x y w h < <(awk -v width="$WIDTH" -v top=$((1 + title_bar_height + bars * 30)) \
    'BEGIN { s = (width - 2) / 1620; printf "%d %d %d %d\n", 1 + s * 1160, top + s * 726, s * 104, s * 24 }')
  read -r red white < <(timeout 20 import -window "$window" -crop "${w}x${h}+$x+$y" -depth 8 txt:- 2>/dev/null |
    count_red_and_white)
  seen="the routing selector at ${w}x$h+$x+$y of $shape: $white white and $red red pixels"
  [ "$red" -eq 0 ] && [ "$white" -gt 0 ]
}

# The factory bank in the user's Banks folder, as the run command and the
# package's first start give it: the program starts on its first program,
# whose routing is "Mono/Stereo".
install_factory_bank_for_test() {
  (cd "$repository" && source scripts/lib/factory-bank.sh && install_factory_bank) >"$work/factory-bank.log"
}

# A start on the test's JACK server: joined in stereo, no warning.
start_joined_in_stereo() {
  install_factory_bank_for_test
  start_program "$1"
  wait_for_window Quarnet
  expect "the program joined the JACK server in stereo" joined_in_stereo
  expect_bar "$window" "the muted-input bar"
  expect "the routing shown without a warning" routing_shown "$window" 1
  screenshot "$1"
}

# The bar that says the device stopped lies below the muted-input bar.
device_bar_shown() { pixel_is "$1" "$bar_x" $((bar_y + 30)) "$bar_colour"; }
device_bar_not_shown() { ! device_bar_shown "$1"; }

# editor_point <x> <y>: the screen point of a point of the editor's
# 1620 x 775 reference area in $window, below the title bar and the
# muted-input bar, into PX and PY.
editor_point() {
  geometry "$window" || fail "the window: $shape"
  read -r PX PY < <(awk -v wx="$X" -v wy="$Y" -v width="$WIDTH" -v top=$((1 + title_bar_height + 30)) \
    -v x="$1" -v y="$2" 'BEGIN { s = (width - 2) / 1620; printf "%d %d\n", wx + 1 + s * x, wy + top + s * y }')
}

# The picture of each program of the factory bank in the preset box,
# program_pictures[p], stepped through with the next button (which wraps
# around to the first program): the menu's choices are checked against them.
take_program_pictures() {
  local p
  program_pictures=("$(preset_box_picture)")
  editor_point "$next_button_x" "$footer_boxes_y"
  for ((p = 1; p <= programs; p++)); do
    xdotool mousemove "$PX" "$PY" mousedown 1 sleep 0.08 mouseup 1
    if [ "$p" -lt "$programs" ]; then
      expect "the next button showing program $p" box_picture_differs_from "${program_pictures[p - 1]}"
      program_pictures+=("$picture")
    else
      expect "the next button back at the first program" box_picture_is "${program_pictures[0]}"
    fi
  done
}

# The whole menu closed, the chosen program shown, no other list open.
chosen_and_closed() {
  local expected=$1 shown=unknown p
  list_menus
  picture=$(preset_box_picture)
  for p in "${!program_pictures[@]}"; do
    [ "${program_pictures[p]}" != "$picture" ] || shown=$p
  done
  seen="program $shown in the preset box, menu windows: ${menus:-none}"
  [ "$shown" = "$expected" ] && [ -z "$menus" ]
}

# choose_from_menu <row|eq> <try>: the program's row chosen from the preset
# menu as a user does (choose_from_preset_menu), then the program shown with
# no list open. The program's load and a list opened by the same click come
# in that order, so a list would be there once the program shows.
choose_from_menu() {
  choose_from_preset_menu "$1" "try $2"
  expect "try $2: program $chosen_row chosen, the whole menu closed and no other list open" \
    chosen_and_closed "$chosen_row"
}

if [ "$scenario" = jack-server ]; then
  start_users_jack_server
fi
keep_off_the_machines_audio
start_private_display "$work" || exit 1

case "$scenario" in
  first-start)
    first_start
    ;;

  second-start)
    first_start
    # Somewhere else than the centre, as if the user had moved it there.
    "$python" - "$settings" <<'EOF'
import sys, xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
for value in tree.getroot():
    if value.get("name") == "windowX": value.set("val", "200")
    if value.get("name") == "windowY": value.set("val", "150")
tree.write(sys.argv[1])
EOF
    start_program second
    first_pid=$program_pid
    wait_for_window Quarnet
    expect "the window back at 200,150" window_has "$window" position 200,150
    expect_bar "$window" "the muted-input bar"

    "$program" >"$work/program-third.log" 2>&1 &
    third_pid=$!
    expect "the second start ended" ended_beside_one_window "$third_pid"
    wait_for_exit "$third_pid" || fail "the second instance ended with status $?"
    expect "one window" window_count_is Quarnet 1
    kill -0 "$first_pid" || fail "the first instance ended"
    screenshot second-start

    program_pid=$first_pid
    press_close "$window"
    wait_for_exit "$program_pid" || fail "the program ended with status $?"
    check_settings --state present --muted 1 --position "200,150"
    ;;

  system-quit)
    start_program first
    wait_for_window Quarnet
    expect_bar "$window" "the muted-input bar at the first start"
    geometry "$window"
    tall=$HEIGHT
    open_audio_settings
    # The "Mute audio input" toggle: its box at the left of the toggle's
    # bounds (175, 12, 300, 24).
    click "$dialog" 187 24
    # The dialog lies over the window's corner: its height tells.
    expect "unmuting makes the window $((tall - 30)) high" window_has "$window" height $((tall - 30))
    screenshot unmuted
    geometry "$window"
    quit_x=$X
    quit_y=$Y
    kill -TERM "$program_pid"
    wait_for_exit "$program_pid" || fail "the program ended with status $? after SIGTERM"
    check_settings --state absent --muted 0 --position "$quit_x,$quit_y"

    start_program second
    wait_for_window Quarnet
    expect "the next start $((tall - 30)) high" window_has "$window" height $((tall - 30))
    expect_no_bar "$window" "no bar after unmuting, at the next start"
    screenshot next-start-unmuted
    kill -TERM "$program_pid"
    wait_for_exit "$program_pid" || fail "the program ended with status $? after SIGTERM"
    check_settings --state absent --muted 0
    ;;

  other-user)
    start_program first
    first_pid=$program_pid
    wait_for_window Quarnet
    # Another user on the same machine and display.
    mkdir -p "$work/other-home"
    HOME="$work/other-home" XDG_CONFIG_HOME="$work/other-home/.config" XDG_DATA_HOME="$work/other-home/.local/share" \
      "$program" >"$work/program-other.log" 2>&1 &
    other_pid=$!
    expect "a window for the other user" other_users_window "$other_pid"
    screenshot two-users
    kill -TERM "$other_pid"
    wait_for_exit "$other_pid" || fail "the other user's program ended with status $?"
    program_pid=$first_pid
    kill -TERM "$program_pid"
    wait_for_exit "$program_pid" || fail "the program ended with status $?"
    [ -f "$work/other-home/.config/Quarnet/Quarnet.settings" ] || fail "the other user's program kept no settings"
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
    wait_for_window Quarnet
    expect "the window on the screen" window_has "$window" on-screen
    expect_bar "$window" "muted after a hostile mute setting"
    screenshot hostile-settings
    press_close "$window"
    wait_for_exit "$program_pid" || fail "the program ended with status $?"
    check_settings --state present --muted 1
    ;;

  no-display)
    status=0
    DISPLAY=:65000 "$program" >"$work/program-no-display.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "the program ended with status 0 without a display"
    grep -q "needs a display" "$work/program-no-display.log" || fail "the program did not say it needs a display"
    [ ! -e "$settings" ] || fail "a settings file was written without a display"
    ;;

  display-lost)
    start_program first
    wait_for_window Quarnet
    expect_bar "$window" "the muted-input bar at the first start"
    stop_private_display
    status=0
    wait_for_exit "$program_pid" || status=$?
    [ "$status" -eq 1 ] || fail "the program ended with status $status after its display went away"
    grep -q "The connection to the X server is lost" "$work/program-first.log" ||
      fail "the program did not say its display went away"
    check_settings --muted 1
    ;;

  run-headless)
    stop_private_display
    # The picture is taken once the window has painted (run-headless.sh
    # waits for that), and the script has ended when it is read.
    env -u DISPLAY "$here/../../../scripts/run-headless.sh" "$program" "$work/window.png" 1 \
      >"$work/program-run-headless.log" 2>&1 || fail "run-headless.sh ended with status $?"
    size=$(identify -format '%w %h' "$work/window.png")
    [ "${size% *}" -ge 300 ] && [ "${size#* }" -ge 200 ] || fail "the window picture is $size"
    colour=$(colour_at "$work/window.png" "$bar_x" "$bar_y")
    [ "$colour" = "$bar_colour" ] || fail "no muted-input bar in the window picture (found #$colour)"
    check_settings --state absent --muted 1
    ;;

  jack-server)
    : >"$work/jack-clients"
    : >"$work/jack-looks"
    watch_users_jack_server &
    jack_watcher_pid=$!
    start_watched_by_jack fresh
    # A user who chose JACK's "system" ports in the Audio Settings.
    cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF
    start_watched_by_jack saved-jack-set-up
    no_client_on_users_jack_server "after the program ended"
    ;;

  earlier-settings)
    earlier="$HOME/.Quarnet"
    mkdir -p "$earlier"
    cat >"$earlier/Quarnet.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="windowX" val="200"/>
  <VALUE name="windowY" val="150"/>
</PROPERTIES>
SETTINGS
    echo "the user's own" >"$earlier/notes"
    cp -r "$earlier" "$work/earlier-copy"
    start_program moved
    wait_for_window Quarnet
    expect "the window where the earlier settings put it" window_has "$window" position 200,150
    expect_no_bar "$window" "unmuted as the earlier settings say"
    press_close "$window"
    wait_for_exit "$program_pid" || fail "the program ended with status $?"
    [ ! -e "$earlier" ] || fail "the earlier settings folder is still there: $(ls -A "$earlier")"
    cmp "$work/earlier-copy/notes" "$(dirname "$settings")/notes" || fail "the user's file was not moved along"
    check_settings --state present --muted 0 --position 200,150
    if grep -q "earlier version" "$work/program-moved.log"; then fail "a folder moved was reported as left"; fi

    # An earlier folder again beside the new one: left as it is.
    cp -r "$work/earlier-copy" "$earlier"
    sed -i 's/val="200"/val="300"/' "$earlier/Quarnet.settings"
    cp -r "$earlier" "$work/earlier-again"
    start_program beside
    wait_for_window Quarnet
    expect "the window where the new settings put it" window_has "$window" position 200,150
    expect "the program says it left the earlier folder" log_says "$work/program-beside.log" \
      "The settings folder of an earlier version, $earlier, is left as it is"
    press_close "$window"
    wait_for_exit "$program_pid" || fail "the program ended with status $?"
    diff -r "$work/earlier-again" "$earlier" || fail "the earlier settings folder was changed"
    ;;

  jack-stereo)
    start_joined_jack_server
    start_joined_in_stereo first
    press_close "$window"
    wait_for_exit "$program_pid" || fail "the program ended with status $?"
    expect "the program's client gone from the server" no_client_ports
    # The next start, on the set-up the first one saved, the same.
    start_joined_in_stereo second
    press_close "$window"
    wait_for_exit "$program_pid" || fail "the program ended with status $?"
    ;;

  jack-lost)
    start_joined_jack_server
    start_joined_in_stereo first
    geometry "$window"
    joined_height=$HEIGHT
    stop_joined_jack_server
    expect "the bar saying the device stopped" device_bar_shown "$window"
    expect "the window 30 pixels taller for it" window_has "$window" height $((joined_height + 30))
    screenshot server-lost
    start_joined_jack_server
    expect "the program rejoined the JACK server in stereo" joined_in_stereo
    expect "the window without the bar" window_has "$window" height "$joined_height"
    expect "the bar gone" device_bar_not_shown "$window"
    expect "the routing shown without a warning after the rejoin" routing_shown "$window" 1
    screenshot server-back
    press_close "$window"
    wait_for_exit "$program_pid" || fail "the program ended with status $?"
    ;;

  jack-messages)
    jack_says="Cannot connect to server"
    start_program fresh
    wait_for_window Quarnet
    expect "the window painted" window_painted "$window"
    press_close "$window"
    wait_for_exit "$program_pid" || fail "the program ended with status $?"
    if grep -F "$jack_says" "$work/program-fresh.log"; then fail "JACK's messages at a start that did not choose JACK"; fi
    # A user who chose JACK, whose server is not running.
    cat >"$settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
SETTINGS
    start_program chose-jack
    wait_for_window Quarnet
    expect "the window painted" window_painted "$window"
    press_close "$window"
    wait_for_exit "$program_pid" || fail "the program ended with status $?"
    grep -qF "$jack_says" "$work/program-chose-jack.log" || fail "no JACK messages for a user who chose JACK"
    ;;

  preset-menu)
    # A user who has clicked a choice waits without moving the mouse: a
    # wake between the looks would be the next event that takes a release,
    # or the first level's exposure, left in the program's queue, and would
    # hide a menu that stays open or on screen.
    wake_windows=0
    start_window_manager
    install_factory_bank_for_test
    (cd "$repository" && scripts/install-resources.sh "$(dirname "$program")/resources/Quarnet.rsc") \
      >>"$work/factory-bank.log" ||
      fail "the editor's pictures were not installed"
    programs=$("$python" -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["Programs"]))' \
      "$repository/plugin/banks/KELM AUDIO.bank")
    start_program menu
    wait_for_window Quarnet
    expect_bar "$window" "the muted-input bar"
    # Centred, 127 pixels above the screen's foot (a busy window manager may
    # place it in a corner first): the menu has no room below its box and
    # opens above it, over the editor, as on a small screen; the bank's
    # submenu then lies over the footer's other boxes.
    geometry "$window"
    middle="$(((1920 - WIDTH) / 2)),$((1080 - HEIGHT - 127))"
    xdotool windowmove "$window" "${middle%,*}" "${middle#*,}"
    expect "the window near the screen's foot" window_has "$window" position "$middle"
    take_program_pictures
    # The submenu opens with the current program's row beside the bank's
    # row: from one of the bank's first programs it reaches down over the
    # footer's EQ-curve box, from the others it lies higher. A choice leaves
    # the first level's picture on screen only now and then (when an Xlib
    # call of the program's has read its exposure from the connection), so
    # there are twelve.
    choices="eq 0 eq $((programs - 1)) 0 eq 3 $((programs - 3)) 1 eq 4 4"
    over_eq_box=0
    try=0
    for row in $choices; do
      try=$((try + 1))
      choose_from_menu "$row" "$try"
    done
    screenshot after-the-choices
    eq_choices=$(printf '%s\n' $choices | grep -cx eq)
    [ "$over_eq_box" -eq "$eq_choices" ] || fail "$over_eq_box of $eq_choices choices from the row over the EQ-curve box"
    press_close "$window"
    wait_for_exit "$program_pid" || fail "the program ended with status $?"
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
    wait_for_window Quarnet
    expect_bar "$window" "the muted-input bar on the factory bank"
    screenshot factory-bank
    press_close "$window"
    wait_for_exit "$program_pid" || fail "the program ended with status $?"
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
    # A position saved on a larger screen, where the window lay wholly on it:
    # on this one, all but its top left 100 x 100 pixels would lie off the
    # right and bottom edges.
    start_at_saved_position $((screen_width - 100)) $((screen_height - 100)) "$screen_width" "$screen_height"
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
