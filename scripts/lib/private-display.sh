# Sourced by the scripts that run the standalone program without a display
# of their own: an X server (Xvfb) that picks a free display number itself,
# so that parallel runs never collide, and what they read of its windows.
#
#   start_private_display <folder> [WIDTHxHEIGHT]
#                                    starts it (1920x1080 unless a size is given),
#                                    exports DISPLAY, logs to <folder>/xvfb.log; with
#                                    PRIVATE_DISPLAY_GLX=1 it has GLX (Wine's
#                                    DXGI needs it: without, it makes no
#                                    factory and no vblank paces the windows)
#   stop_private_display             stops it
#   wait_until <seconds> <check> [argument...]
#                                    runs the check again and again until it
#                                    holds; false when the seconds pass first.
#                                    A window's state is only ever read this
#                                    way: the program draws it when it gets
#                                    to it, which on a busy machine is late.
#                                    A script that defines between_looks has
#                                    it run after each look that failed.
#   wake_window <window>             sends the window's owner an event that
#                                    means nothing to it (below)
#   fail_showing_screen <label> <folder> <message...>
#                                    ends a test that drives a program on the
#                                    display: prints the failure, keeps what the
#                                    screen showed as <folder>/failed.png and
#                                    prints the program's logs, <folder>/program-*.log
#
# The checks leave what they saw in $seen, for the message of a wait that
# failed:
#   window_count_is <name> <count>   that many visible windows have exactly
#                                    this name; their ids go into $found
#   window_painted <window>          the program's window shows its first
#                                    paint
#   pixel_is <window> <x> <y> <rrggbb>
#                                    one pixel of the window (relative to its
#                                    corner) has this colour, as the screen
#                                    shows it (a window over it shows instead)
#
# colour_at <picture> <x> <y> prints one pixel's colour of a picture file or
# of a window as the screen shows it ("x:<id>") as rrggbb. geometry <window>
# sets X, Y, WIDTH and HEIGHT, and $shape to a description of them; false
# when the window is gone.

start_private_display() {
  local folder=$1 size=${2:-1920x1080}
  local number_file="$folder/xvfb-display"
  rm -f "$number_file"
  # No GLX unless asked for: nothing on it draws with OpenGL, and setting it
  # up took most of the server's start.
  local glx=(-extension GLX)
  [ "${PRIVATE_DISPLAY_GLX:-0}" != 1 ] || glx=()
  Xvfb -displayfd 5 -screen 0 "${size}x24" -nolisten tcp "${glx[@]}" 5>"$number_file" 2>"$folder/xvfb.log" &
  PRIVATE_DISPLAY_PID=$!
  local waited=0
  while [ ! -s "$number_file" ]; do
    if ! kill -0 "$PRIVATE_DISPLAY_PID" 2>/dev/null || [ "$waited" -ge 200 ]; then
      echo "The virtual X server (Xvfb) did not start; see $folder/xvfb.log" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  export DISPLAY=":$(head -n 1 "$number_file")"
}

stop_private_display() {
  if [ -n "${PRIVATE_DISPLAY_PID:-}" ]; then
    kill "$PRIVATE_DISPLAY_PID" 2>/dev/null || true
    wait "$PRIVATE_DISPLAY_PID" 2>/dev/null || true
    PRIVATE_DISPLAY_PID=
  fi
}

# Each look at the X server has a time limit of its own (a look that never
# came back kept a wait from ever reaching its deadline).
wait_until() {
  local deadline=$((SECONDS + $1)) pause=0.1
  shift
  seen=
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    if declare -F between_looks >/dev/null; then between_looks; fi
    sleep "$pause"
    # Each look costs a process or two: a long wait looks less often, so as
    # not to take from the program the time it needs to get there.
    case $pause in
      0.1) pause=0.2 ;;
      0.2) pause=0.5 ;;
      *) pause=1 ;;
    esac
  done
}

# JUCE 7.0.5 may read an event from the X server while it waits for its own
# painting, and leave it in its connection's queue until the next event comes
# in (for a user, the next move of the mouse): a click or a key a test sends
# can wait there for good. A property of the test's own set on the window is
# such a next event; the program, which listens for its windows' property
# changes, then takes every event in its queue.
wake_window() {
  timeout 20 xprop -id "$1" -f _QUARNET_TEST_WAKE 32c -set _QUARNET_TEST_WAKE 1 >/dev/null 2>&1 || true
}

fail_showing_screen() {
  local label=$1 folder=$2 log
  shift 2
  echo "FAILED ($label): $*" >&2
  [ -z "${PRIVATE_DISPLAY_PID:-}" ] || import -window root "$folder/failed.png" 2>/dev/null || true
  for log in "$folder"/program-*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}

window_count_is() {
  local name=$1 count=$2 number
  found=$(timeout 20 xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null || true)
  number=$(printf '%s' "$found" | grep -c . || true)
  seen="$number windows named $name"
  [ "$number" -eq "$count" ]
}

colour_at() {
  local source=$1 pixel
  case $source in
    x:*) pixel=$(timeout 20 import -window "${source#x:}" -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null || true) ;;
    *) pixel=$(convert "$source" -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null || true) ;;
  esac
  printf '%s\n' "$pixel" | tail -n 1 | grep -o '#[0-9A-Fa-f]\{6\}' | tr -d '#' | tr 'A-F' 'a-f' || true
}

geometry() {
  local shell
  shell=$(timeout 20 xdotool getwindowgeometry --shell "$1" 2>/dev/null) || { shape="no window $1"; return 1; }
  eval "$shell"
  shape="the window at $X,$Y sized ${WIDTH}x$HEIGHT"
}

pixel_is() {
  local window=$1 x=$2 y=$3 expected=$4 colour
  colour=$(colour_at "x:$window" "$x" "$y")
  geometry "$window" || true
  seen="#${colour:-?} at $x,$y of $shape"
  [ "$colour" = "$expected" ]
}

# The standalone shell fills its window's frame with the window's background
# colour (#323e44, JUCE's default look) from the first paint on; before it,
# an X window shows black.
window_painted() {
  pixel_is "$1" 0 0 323e44
}
