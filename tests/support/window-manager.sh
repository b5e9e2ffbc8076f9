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
#   has_focus <window>     check: the window has the keyboard

start_window_manager() {
  command -v openbox >/dev/null || fail "openbox is missing (scripts/install-deps.sh installs it)"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  window_manager_pid=$!
  expect "the window manager running" window_manager_up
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
