# Sourced (after scripts/lib/private-display.sh) by the scripts that choose a
# program from the editor's preset menu with real clicks, wherever the editor
# shows: the standalone program's window or a host's window around the
# plug-in's editor.
#
# The caller defines
#   editor_point <x> <y>   the screen point of a point of the editor's
#                          1620 x 775 reference area, into PX and PY
#   expect <what> <check> [argument...]
#                          waits until the check holds, else fails saying
#                          what it last saw ($seen)
#   fail <message>
# and sets $programs (the number of programs in the bank's submenu) and
# $work (where the pictures taken before a menu opens are kept).
#
#   plugin_editor_in <window>
#                          check: the plug-in's editor shows in that window of
#                          a host, into $editor
#   plugin_editor_point <x> <y>
#                          editor_point for an editor that draws its
#                          reference area over its whole window, $editor (the
#                          plug-in's editor in a host's window)
#   editor_painted         check: the editor has painted
#   program_picture        prints a hash of what the editor shows of the
#                          program's settings
#   program_picture_is <hash> / program_picture_changed_and_still <hash>
#                          checks of it, for expect; the second leaves the
#                          picture in $last_picture
#   picture_still <printer>
#                          check: the printer (program_picture,
#                          preset_box_picture) prints the same in two looks
#                          running, into $still_picture (empty it first): a
#                          picture to compare with later is taken so, never
#                          in a single look
#   rest_pointer           moves the pointer onto the cabinet's grille
#
#   preset_box_picture     prints a hash of what the preset box shows
#   box_picture_is <hash> / box_picture_differs_from <hash>
#                          checks of it, for expect
#   list_menus             the visible pop-up windows of JUCE's menus and
#                          lists (named "menu"), as "WxH+X+Y" words in $menus
#   menus_closed           check: none is open
#   area_as_before <screenshot> <WxH+X+Y>
#                          check: that area of the screen shows what it showed
#                          in the screenshot
#   choose_from_preset_menu <row|eq> <what>
#                          opens the preset menu with a click on its box, goes
#                          to the bank's row, across into the bank's submenu
#                          and down to the program's row ("eq": the row that
#                          lies over the EQ-curve box, counted in
#                          $over_eq_box), and clicks it, as a user does; then
#                          waits for the whole menu to have closed and the
#                          place of its first level to show again what it
#                          showed before. The row clicked is left in
#                          $chosen_row; <what> names the choice in messages
#                          and pictures.

# The footer's boxes in the editor's reference area (their centres; the
# editor places them there): the preset box (200 x 32) with the next button
# beside it, and the EQ-curve box (136 x 32).
preset_box_x=186
next_button_x=310
eq_box_x=401
footer_boxes_y=738

preset_box_picture() {
  editor_point "$preset_box_x" "$footer_boxes_y"
  timeout 20 import -window root -crop "192x24+$((PX - 96))+$((PY - 12))" -depth 8 rgb:- 2>/dev/null | md5sum | cut -c1-12
}

box_picture_differs_from() {
  picture=$(preset_box_picture)
  seen="the preset box's picture $picture"
  [ "$picture" != "$1" ]
}

box_picture_is() {
  picture=$(preset_box_picture)
  seen="the preset box's picture $picture"
  [ "$picture" = "$1" ]
}

list_menus() {
  local id
  menus=
  window_count_is menu 0 || true
  for id in $found; do
    geometry "$id" && menus+="${WIDTH}x$HEIGHT+$X+$Y "
  done
}

menus_closed() {
  list_menus
  seen="menu windows: ${menus:-none}"
  [ -z "$menus" ]
}

# Whether a row of the open submenu (its top at $1, rows $3 high) is drawn
# highlighted, at its right end (no text there): brighter than two other rows
# that show the menu's painted background alike (an unpainted one is black).
row_highlighted() {
  local top=$1 row=$2 height=$3 x=$4 target first second column
  # The column at x down the submenu in one look, a colour per pixel.
  mapfile -t column < <(timeout 20 import -window root -crop "1x$((4 + programs * height))+$x+$top" +repage \
    -depth 8 txt:- 2>/dev/null | sed -n 's/^0,[0-9]*:.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f')
  target=${column[2 + row * height + height / 2]:-}
  first=${column[2 + (row + programs / 3) % programs * height + height / 2]:-}
  second=${column[2 + (row + 2 * programs / 3) % programs * height + height / 2]:-}
  seen="#$target at row $row, #$first and #$second at two others"
  [ -n "$target" ] && [ "$first" = "$second" ] && [ "$first" != 000000 ] &&
    [ $((16#${target:0:2})) -gt $((16#${first:0:2})) ]
}

screenshot_taken() {
  seen="no screenshot within 20 s"
  timeout 20 import -window root "$1" 2>/dev/null
}

area_as_before() {
  local then now
  then=$(convert "$1" -crop "$2" -depth 8 rgb:- 2>/dev/null | md5sum | cut -c1-12)
  now=$(timeout 20 import -window root -crop "$2" -depth 8 rgb:- 2>/dev/null | md5sum | cut -c1-12)
  seen="the area's picture $now, before the menu $then"
  [ "$now" = "$then" ]
}

choose_from_preset_menu() {
  local row=$1 what=$2 root_id root_x root_y root_area sub_id sub_x sub_y sub_w sub_h height x y opened step
  local before="$work/before-menu-${what// /-}.miff"
  editor_point "$preset_box_x" "$footer_boxes_y"
  # The screen without the menu, to see it painted away afterwards (a
  # picture not compressed: on a busy machine that took longer than a look
  # may).
  expect "$what: a screenshot before the menu" screenshot_taken "$before"
  xdotool mousemove "$PX" "$PY" mousedown 1 sleep 0.08 mouseup 1
  expect "$what: the preset menu open" window_count_is menu 1
  root_id=$found
  geometry "$root_id" || fail "$what: the preset menu: $shape"
  root_x=$X
  root_y=$Y
  root_area="${WIDTH}x$HEIGHT+$X+$Y"
  # The bank's row is the menu's first; its submenu opens beside it.
  xdotool mousemove $((root_x + 60)) $((root_y + 17))
  expect "$what: the bank's submenu open" window_count_is menu 2
  opened=$(date +%s%N)
  sub_id=$(printf '%s\n' $found | grep -vx "$root_id")
  geometry "$sub_id" || fail "$what: the submenu: $shape"
  sub_x=$X
  sub_y=$Y
  sub_w=$WIDTH
  sub_h=$HEIGHT
  # Rows of one height between borders of 2 pixels.
  height=$(((sub_h - 4) / programs))
  x=$((sub_x + sub_w / 2))
  if [ "$row" = eq ]; then
    editor_point "$eq_box_x" "$footer_boxes_y"
    row=$(((PY - sub_y - 2) / height))
    [ "$PY" -gt $((sub_y + 2)) ] && [ "$row" -lt "$programs" ] && [ "$PX" -gt "$sub_x" ] &&
      [ "$PX" -lt $((sub_x + sub_w)) ] ||
      fail "$what: no row of the submenu (${sub_w}x$sub_h+$sub_x+$sub_y) over the EQ-curve box at $PX,$PY"
    x=$PX
    over_eq_box=$((${over_eq_box:-0} + 1))
  fi
  chosen_row=$row
  y=$((sub_y + 2 + row * height + height / 2))
  # Across from the bank's row, then up or down the submenu to the row in
  # steps, as a hand moves.
  xdotool mousemove $((sub_x + 10)) $((root_y + 17))
  for step in 1 2 3 4; do
    xdotool mousemove $((sub_x + 10 + (x - sub_x - 10) * step / 4)) $((root_y + 17 + (y - root_y - 17) * step / 4))
  done
  expect "$what: row $row highlighted" row_highlighted "$sub_y" "$row" "$height" $((sub_x + sub_w - 6))
  # A user's pace: JUCE takes no choice from a release within a quarter of
  # a second of a menu's opening (it would be the opening click's own).
  while [ $(($(date +%s%N) - opened)) -lt 400000000 ]; do sleep 0.05; done
  xdotool mousedown 1 sleep 0.08 mouseup 1
  expect "$what: the whole menu closed after the click on row $row at $x,$y" menus_closed
  # Closed is not enough: where the first level lay, the screen shows again
  # what it showed before the menu opened (nothing there changes with the
  # program), not the menu's picture left behind.
  expect "$what: the first level's place ($root_area) painted as before the menu" \
    area_as_before "$before" "$root_area"
  echo "$what: row $row at $x,$y of the submenu ${sub_w}x$sub_h+$sub_x+$sub_y, the first level at $root_area"
}

# The window JUCE makes for the editor, on its own connection, is the first
# large one below the host's window that holds it (suil's or the host's, which
# has a name).
plugin_editor_in() {
  local tree
  tree=$(timeout 20 xwininfo -tree -id "$1" 2>/dev/null || true)
  editor=$(printf '%s\n' "$tree" | awk '
    match($0, /\) +[0-9]+x[0-9]+\+/) {
      split(substr($0, RSTART + 1), size, /[x+ ]+/)
      if (size[2] < 400 || size[3] < 200) next
      if (below && /\(has no name\)/) { print $1; exit }
      if (/^ *0x[0-9a-f]+ "/) below = 1
    }')
  seen="the host's window $1, the editor's window in it ${editor:-not yet there}"
  [ -n "$editor" ]
}

plugin_editor_point() {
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

# What the editor shows of the program, as a hash of its pixels: the front
# panel (the models' boxes and the knobs) and the footer's boxes and level
# knobs, without the meters between them, the corner where JUCE's splash
# shows at the start, or the levels' texts below their knobs (JUCE draws the
# same text a fraction of a pixel apart after another text stood there).
program_picture() {
  local area left upper width height crops=()
  editor_point 0 0
  left=$PX
  upper=$PY
  editor_point 1620 775
  width=$((PX - left))
  height=$((PY - upper))
  # One look at the screen, cut up by one convert: on a machine with every
  # core busy each process started costs seconds, and a look of many let a
  # wait see too few looks before its deadline.
  timeout 20 import -window root -crop "${width}x$height+$left+$upper" +repage "$work/look.miff" \
    2>/dev/null || return 0
  for area in "130 460 1490 590" "290 700 585 754" "1040 700 1400 754"; do
    crops+=($(awk -v w="$width" -v h="$height" -v area="$area" 'BEGIN {
      split(area, a, " ")
      x0 = int(w * a[1] / 1620); y0 = int(h * a[2] / 775); x1 = int(w * a[3] / 1620); y1 = int(h * a[4] / 775)
      printf "( -clone 0 -crop %dx%d+%d+%d +repage )\n", x1 - x0, y1 - y0, x0, y0 }'))
  done
  convert "$work/look.miff" "${crops[@]}" -delete 0 -depth 8 rgb:- 2>/dev/null | md5sum | cut -c1-12
}

# It shows something else than $1, the same in two looks running.
program_picture_changed_and_still() {
  local now
  now=$(program_picture)
  seen="the editor's picture $now (before the choice $1, at the last look ${last_picture:-none})"
  [ "$now" != "$1" ] && [ "$now" = "${last_picture:-}" ] && return 0
  last_picture=$now
  return 1
}

# What md5sum prints of no bytes: a look that got no picture.
no_picture=d41d8cd98f00

picture_still() {
  local now
  now=$("$1")
  seen="the picture $now (at the last look ${still_picture:-none})"
  [ -n "$now" ] && [ "$now" != "$no_picture" ] && [ "$now" = "${still_picture:-}" ] && return 0
  still_picture=$now
  return 1
}

program_picture_is() {
  local now
  now=$(program_picture)
  seen="the editor's picture $now"
  [ "$now" = "$1" ]
}

# The pointer moved, as a hand moves it, onto the cabinet's grille, where
# nothing shows highlighted under it (the box under the menu's row did).
rest_pointer() {
  local step from_x from_y
  eval "$(timeout 20 xdotool getmouselocation --shell)"
  from_x=$X
  from_y=$Y
  editor_point 810 200
  for step in 1 2 3 4; do
    xdotool mousemove $((from_x + (PX - from_x) * step / 4)) $((from_y + (PY - from_y) * step / 4))
  done
}

