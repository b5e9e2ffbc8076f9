# Sourced by the scripts that run the standalone program without a display
# of their own: an X server (Xvfb) that picks a free display number itself,
# so that parallel runs never collide.
#
#   start_private_display <folder> [WIDTHxHEIGHT]
#                                    starts it (1920x1080 unless a size is given),
#                                    exports DISPLAY, logs to <folder>/xvfb.log
#   stop_private_display             stops it

start_private_display() {
  local folder=$1 size=${2:-1920x1080}
  local number_file="$folder/xvfb-display"
  rm -f "$number_file"
  Xvfb -displayfd 5 -screen 0 "${size}x24" -nolisten tcp 5>"$number_file" 2>"$folder/xvfb.log" &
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
