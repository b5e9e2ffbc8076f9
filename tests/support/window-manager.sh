# Sourced (after scripts/lib/private-display.sh) by the scripts that drive a
# program's windows on their private X server as a user's desktop would show
# them: a window manager (openbox) as a user's session has one (a desktop
# without one lets windows stack and take the keyboard as none does).
#
# The caller defines expect and fail as editor-preset-menu.sh describes, and
# sets $work (openbox's log goes there).
#
#   start_window_manager   starts openbox, into $window_manager_pid, and waits
#                          until it names itself on the screen's root window
#                          and has published the screen's work area
#   has_focus <window>     check: the window has the keyboard

start_window_manager() {
  command -v openbox >/dev/null || fail "openbox is missing (scripts/install-deps.sh installs it)"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  window_manager_pid=$!
  expect "the window manager running" window_manager_up
}

# Openbox names itself before it has read the screen's size; it publishes
# the work area after. A window mapped in between (the program started at
# once, openbox slowed by a busy machine) is managed without the screen's
# size: it showed 1x1 or 126x129 pixels instead of 1622x833.
window_manager_up() {
  kill -0 "$window_manager_pid" 2>/dev/null || fail "openbox ended: $(cat "$work/openbox.log")"
  seen=$(timeout 20 xprop -root _NET_SUPPORTING_WM_CHECK _NET_WORKAREA 2>&1 || true)
  [[ $seen == *"window id #"* ]] && [[ $seen == *"_NET_WORKAREA(CARDINAL) = "* ]]
}

has_focus() {
  local focused
  focused=$(timeout 20 xdotool getwindowfocus 2>/dev/null || true)
  seen="the keyboard focus on window ${focused:-none}"
  [ "$focused" = "$1" ]
}
