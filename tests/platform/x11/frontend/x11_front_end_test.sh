#!/usr/bin/env bash
# The X11 front end under Xvfb, driven by xdotool: typing a line, a menu title and an item, a
# drop-down's keys, a Ctrl shortcut, lines selected by a drag and copied, the text window's
# context menu with its copy submenu (by the pointer and by the keys), a picture's context menu,
# the wheel on a zoomed picture, text typed and selected in the editor, a new size for
# the main frame, the clipboard read by another client (text and a picture), the window
# manager's close request, and a display that goes away. After each step, once the event log
# shows the program idle, a screenshot of every top-level must equal the picture the program
# says it put there. Coordinates come from the program's layout dump.
#   x11_front_end_test.sh BUILD_ROOT X11_PROBE
set -u
root=$1
probe=$2
for tool in Xvfb xdotool import compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (xvfb, xdotool and imagemagick are needed)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

start_xvfb() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.err")"; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

# A fresh copy of the installation tree and of the user's settings for each run.
start_app() {
  local run=$1
  rm -rf "$work/root" "$work/config" "$work/present" "$work/log"
  cp -r "$root" "$work/root"
  rm -f "$work/root/private/vorn.ini"
  mkdir -p "$work/config" "$work/present"
  mkdir -p -m 0700 "$work/runtime"
  XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" HOME="$work" VRROOT="$work/root" VRDATA="$work/root/private" \
    VORN_EVENT_LOG="$work/log" VORN_PRESENT_DIR="$work/present" \
    "$work/root/vornapp" >"$work/$run.out" 2>"$work/$run.err" &
  app_pid=$!
}

# Waits until the log's last line is an idle pass and the log has not grown for 0.4 s.
wait_idle() {
  local size=-1 still=0
  for _ in $(seq 200); do
    sleep 0.1
    [ -f "$work/log" ] || continue
    local now
    now=$(stat -c %s "$work/log")
    if [ "$now" = "$size" ] && tail -n1 "$work/log" | grep -q ' idle $'; then
      still=$((still + 1))
      [ $still -ge 4 ] && return 0
    else
      still=0
    fi
    size=$now
  done
  fail "the program did not settle after: $1"
  return 1
}

# Every top-level's screenshot against the picture the program put into it.
compare_screens() {
  local step=$1
  local any=0
  for picture in "$work"/present/0x*.png; do
    [ -e "$picture" ] || continue
    any=1
    local id
    id=$(basename "$picture" .png)
    grep -q "^$id " "$work/present/layout.txt" || continue
    import -window "$id" "$work/shot-$id.png" 2>/dev/null || { fail "$step: no screenshot of $id"; continue; }
    # What top-levels shown later (so above it) cover is no part of this window's screenshot:
    # it is blacked out in both pictures.
    local draw
    draw=$(awk -v id="$id" '
      !seen[$1]++ { top[++n] = $1; l[n] = $5; t[n] = $6; r[n] = $7; b[n] = $8; if ($1 == id) me = n }
      END { for (k = me + 1; k <= n; ++k)
              printf "rectangle %d,%d %d,%d ", l[k] - l[me], t[k] - t[me], r[k] - l[me] - 1, b[k] - t[me] - 1 }' \
      "$work/present/layout.txt")
    local expected=$picture
    if [ -n "$draw" ]; then
      convert "$work/shot-$id.png" -fill black -draw "$draw" "$work/shot-$id.png"
      convert "$picture" -fill black -draw "$draw" "$work/expected-$id.png"
      expected=$work/expected-$id.png
    fi
    local ae
    ae=$(compare -metric AE "$work/shot-$id.png" "$expected" null: 2>&1)
    [ "$ae" = "0" ] || fail "$step: window $id differs from its picture in $ae pixels"
    mkdir -p "${VORN_X11_SHOTS:-$work/shots}"
    cp "$work/shot-$id.png" "${VORN_X11_SHOTS:-$work/shots}/$step-$id.png"
  done
  [ $any = 1 ] || fail "$step: the program wrote no pictures"
}

# The centre of the first layout line whose text is $1: "X Y".
centre_of() {
  awk -v want="$1" '{ t = $9; for (i = 10; i <= NF; ++i) t = t " " $i; if (t == want) { print int(($5 + $7) / 2), int(($6 + $8) / 2); exit } }' \
    "$work/present/layout.txt"
}
log_has() { grep -q -- "$1" "$work/log"; }
# The rectangle of the first layout line whose text is $1: "LEFT TOP RIGHT BOTTOM".
rect_of() {
  awk -v want="$1" '{ t = $9; for (i = 10; i <= NF; ++i) t = t " " $i; if (t == want) { print $5, $6, $7, $8; exit } }' \
    "$work/present/layout.txt"
}
# The root position of top-level $1: "LEFT TOP".
origin_of() { awk -v id="$1" '$1 == id { print $5, $6; exit }' "$work/present/layout.txt"; }
# The colour of pixel ($2, $3) of the presented picture of top-level $1, as #RRGGBB.
pixel_of() { convert "$work/present/$1.png" -crop "1x1+$2+$3" +repage -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -n 1; }
# How many of the $4 pixels of column $2 from row $3 down in top-level $1's picture are colour $5.
column_count() {
  convert "$work/present/$1.png" -crop "1x$4+$2+$3" +repage -depth 8 txt:- 2>/dev/null | grep -c "$5"
}
# How many pixels of the $4 x $5 box at ($2, $3) in top-level $1's picture are colour $6 (with
# $6 "-v #RRGGBB": are not that colour).
box_count() {
  local invert="" colour=$6
  [ "$6" = "-v" ] && { invert=-v; colour=$7; }
  convert "$work/present/$1.png" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- 2>/dev/null | grep -v '^#' | grep -c $invert "$colour"
}
highlight='#0A246A'  # the highlight colour behind selected text and marked menu entries

start_xvfb
start_app first
wait_idle "start" || exit 1
main=$(awk '$2 == 0 { print $1; exit }' "$work/present/layout.txt")
[ -n "$main" ] || { fail "no main window in the layout dump"; exit 1; }
xdotool search --sync --name 'VORN Pell' >/dev/null || fail "no window named VORN Pell"
compare_screens start

# A typed line: its history entry and its value on the message line.
xdotool type --delay 20 '3+4'
xdotool key Return
wait_idle "3+4"
log_has ' history 3+4$' || fail "no history entry 3+4"
log_has ' print \[msg\] = 7$' || fail "no message line = 7"
compare_screens typed

# The clipboard: the typed line recalled (all of it selected), copied, read by another client.
xdotool key ctrl+Prior
xdotool key ctrl+c
wait_idle "copy"
clip=$("$probe" clipboard) || fail "nobody offers CLIPBOARD"
[ "$clip" = "3+4" ] || fail "CLIPBOARD holds '$clip', not 3+4"

# A menu title and an item of its drop-down, by the coordinates the layout gives.
read -r x y <<<"$(centre_of 'menu-title Lens')"
[ -n "${x:-}" ] || fail "no menu title Lens in the layout"
xdotool mousemove "$x" "$y" click 1
wait_idle "menu title"
grep -q 'menu-item Lens/Paraxial constants' "$work/present/layout.txt" || fail "the Lens drop-down is not open"
compare_screens menu-open
read -r x y <<<"$(centre_of 'menu-item Lens/Paraxial constants')"
xdotool mousemove "$x" "$y" click 1
wait_idle "menu item"
log_has ' command paraxial_constants$' || fail "the menu item ran no paraxial_constants"
grep -q 'menu-item ' "$work/present/layout.txt" && fail "the drop-down stayed open"
compare_screens menu-item

# The keys of a drop-down: Down marks its first item (painted in the highlight colour), Escape
# closes it; opened again, the mnemonic P of Paraxial constants runs that item.
read -r x y <<<"$(centre_of 'menu-title Lens')"
xdotool mousemove "$x" "$y" click 1
wait_idle "menu title for the keys"
xdotool key Down
wait_idle "menu Down"
compare_screens menu-down
read -r ml mt <<<"$(origin_of "$main")"
read -r il it ir ib <<<"$(awk '$9 == "menu-item" && $10 ~ /^Lens\// { print $5, $6, $7, $8; exit }' "$work/present/layout.txt")"
[ "$(pixel_of "$main" $((il + 2 - ml)) $((it + 1 - mt)))" = "$highlight" ] || fail "Down did not mark the Lens menu's first item"
[ "$(box_count "$main" $((il - ml)) $((ib - mt)) $((ir - il)) 40 "$highlight")" = 0 ] || fail "Down marked more than the first item"
xdotool key Escape
wait_idle "menu Escape"
grep -q 'menu-item ' "$work/present/layout.txt" && fail "Escape left the drop-down open"
read -r x y <<<"$(centre_of 'menu-title Lens')"
xdotool mousemove "$x" "$y" click 1
wait_idle "menu title for the mnemonic"
xdotool key p
wait_idle "menu mnemonic"
[ "$(grep -c ' command paraxial_constants$' "$work/log")" = 2 ] || fail "the mnemonic P ran no paraxial_constants"
grep -q 'menu-item ' "$work/present/layout.txt" && fail "the drop-down stayed open after its mnemonic"
compare_screens menu-mnemonic

# The command dialog of a function with three arguments chosen from a menu. The function and its
# menu item are this test's own: added to this copy's public sources and compiled by recompile.
cat >>"$work/root/public/mpx/public_functions.mpz" <<'SRC'

function real sum3(real a, real b, real c) {
    return a + b + c;
}
SRC
sed -i 's|^    "-D,Draw lens\[C D\]" = "draw_lens";|&\n    "3,Sum of three" = "sum3()";|' "$work/root/public/mpx/a_menu_main.mpz"
xdotool type --delay 10 'recompile 0, 113'
xdotool key Return
wait_idle "recompile"
read -r x y <<<"$(centre_of 'menu-title Lens')"
xdotool mousemove "$x" "$y" click 1
wait_idle "menu title for the dialog"
read -r x y <<<"$(centre_of 'menu-item Lens/Sum of three')"
[ -n "${x:-}" ] || fail "no menu item Sum of three after the recompile"
xdotool mousemove "$x" "$y" click 1
wait_idle "the dialog"
dialog=$(awk '$3 == "Tevo_MPXdbox" { print $1; exit }' "$work/present/layout.txt")
if [ -z "$dialog" ]; then
  fail "no dialog window in the layout dump"
else
  [ "$("$probe" transient "$dialog")" = "$main" ] || fail "the dialog is not transient for the main frame"
  # The controls, in the dialog's client coordinates, as worked out by hand from the variable
  # font (cw 7, h 13, u 3): three real fields (ids 1, 101, 201) 14 cw wide and 7 u high from (10, 10), 8 u apart,
  # each label cw after its field and 3 pixels lower; OK, Cancel and Help 12 cw wide, 12 apart,
  # centred in a client area 300 wide under the last row at 82 + h / 2.
  read -r left top <<<"$(awk -v d="$dialog" '$1 == d { print $5, $6; exit }' "$work/present/layout.txt")"
  for want in "Edit 1 10 10 108 31" "Edit 101 10 34 108 55" "Edit 201 10 58 108 79" "Static 40000 115 13" \
              "Button 50001 12 88 96 109" "Button 50002 108 88 192 109" "Button 50003 204 88 288 109"; do
    set -- $want
    awk -v d="$dialog" -v l="$left" -v t="$top" -v c="$1" -v id="$2" -v x0="$3" -v y0="$4" -v x1="${5:-}" -v y1="${6:-}" '
      $1 == d && $3 == c && $4 == id { found = 1
        ok = ($5 - l == x0 && $6 - t == y0 && (x1 == "" || ($7 - l == x1 && $8 - t == y1))) }
      END { exit !(found && ok) }' "$work/present/layout.txt" || fail "control $2 is not at $3 $4 ${5:-} ${6:-}"
  done
  compare_screens dialog
  # Tab walks the fields, then OK, Cancel and Help, and round to the first field again.
  xdotool key Tab Tab Tab Tab Tab Tab
  wait_idle "tab"
  order=$(grep -o 'dialog focus [0-9]*' "$work/log" | awk '{ printf "%s ", $3 }')
  [ "$order" = "1 101 201 50001 50002 50003 1 " ] || fail "Tab went through $order"
  compare_screens dialog-tab
  # Values typed into the fields; Enter converts the last and a click on OK (its centre, from
  # the rectangle above) presses it.
  xdotool type --delay 20 '2'
  xdotool key Tab
  xdotool type --delay 20 '3'
  xdotool key Tab
  xdotool type --delay 20 '4'
  xdotool key Return
  xdotool mousemove $((left + 54)) $((top + 98)) click 1
  wait_idle "dialog ok"
  log_has ' history sum3(2.0, 3.0, 4.0)$' || fail "the dialog's call is not in the history"
  log_has ' print \[msg\] = 9.0$' || fail "the dialog's call did not give 9.0"
  awk -v d="$dialog" '$1 == d { found = 1 } END { exit found }' "$work/present/layout.txt" || fail "the dialog stayed open"
fi

# A Ctrl shortcut.
xdotool key ctrl+h
wait_idle "ctrl+h"
log_has ' command history$' || fail "Ctrl+H ran no history"

# A drag over the text window's first two lines and Ctrl+C: the selected lines on CLIPBOARD, as
# many as the program says it copied, each ended by CR LF.
read -r l t <<<"$(awk '$2 == 1 && $3 == "Tevo_tarea" { print $5, $6; exit }' "$work/present/layout.txt")"
xdotool mousemove $((l + 20)) $((t + 5)) mousedown 1 mousemove $((l + 30)) $((t + 12)) mousemove $((l + 30)) $((t + 20)) mouseup 1
wait_idle "drag"
xdotool key ctrl+c
wait_idle "copy lines"
"$probe" clipboard >"$work/lines.txt" || fail "nobody offers the copied lines"
copied=$(sed -n 's/.* print \[msg\] \([0-9]*\) lines were copied to the clipboard\.$/\1/p' "$work/log" | tail -n 1)
[ "${copied:-0}" -ge 2 ] || fail "the drag selected ${copied:-no} lines, not two"
[ "$(grep -c $'\r$' "$work/lines.txt")" = "${copied:-x}" ] || fail "CLIPBOARD holds other than the $copied copied lines"
head -n 1 "$work/lines.txt" | grep -q '^Command history' || fail "the copied lines do not start with the history's heading"

# The text window's context menu: its copy submenu opens beside its entry, and "As shown" there
# copies all the window's lines.
xdotool mousemove $((l + 200)) $((t + 40)) click 3
wait_idle "text menu"
read -r x y <<<"$(centre_of 'popup-item Copy all')"
[ -n "${x:-}" ] || fail "no Copy all entry in the text window's menu"
xdotool mousemove "$x" "$y" click 1
wait_idle "copy submenu"
compare_screens submenu
read -r x y <<<"$(centre_of 'popup-item Copy all/As shown')"
[ -n "${x:-}" ] || fail "the Copy all submenu did not open"
xdotool mousemove "$x" "$y" click 1
wait_idle "copy all"
"$probe" clipboard >"$work/all.txt" || fail "nobody offers the window's lines"
copied=$(sed -n 's/.* print \[msg\] \([0-9]*\) lines were copied to the clipboard\.$/\1/p' "$work/log" | tail -n 1)
[ "${copied:-0}" -gt 2 ] && [ "$(grep -c $'\r$' "$work/all.txt")" = "$copied" ] ||
  fail "Copy all / As shown copied '${copied:-nothing}' lines"
grep -q 'popup-item ' "$work/present/layout.txt" && fail "the text window's menu stayed open"

# The pointer over the text window's menu marks the entry under it; Right opens that entry's
# submenu with its first entry marked, Enter chooses it (all the lines copied once more).
xdotool mousemove $((l + 200)) $((t + 40)) click 3
wait_idle "text menu for the keys"
read -r x y <<<"$(centre_of 'popup-item Copy all')"
xdotool mousemove "$x" "$y"
wait_idle "pointer over Copy all"
compare_screens menu-pointer
popup=$(awk '$3 == "VornPopupMenu" { print $1; exit }' "$work/present/layout.txt")
read -r pl pt <<<"$(origin_of "${popup:-none}")"
read -r el et er eb <<<"$(rect_of 'popup-item Copy all')"
[ "$(pixel_of "${popup:-none}" $((el + 2 - pl)) $((et + 1 - pt)))" = "$highlight" ] || fail "the entry under the pointer is not marked"
before=$(grep -c 'lines were copied to the clipboard' "$work/log")
xdotool key Right
wait_idle "menu Right"
centre_of 'popup-item Copy all/As shown' | grep -q . || fail "Right did not open the Copy all submenu"
compare_screens menu-right
xdotool key Return
wait_idle "menu Return"
[ "$(grep -c 'lines were copied to the clipboard' "$work/log")" -gt "$before" ] || fail "Enter in the submenu copied nothing"
grep -q 'popup-item ' "$work/present/layout.txt" && fail "the text window's menu stayed open after Enter"

# A picture; a right click on it opens the context menu at the click point, and its zoom-in
# entry zooms; its copy entry offers the picture as image/png and as metafile bytes.
for line in 'open_window 1' 'move_to 0 0' 'draw_to 1 1' 'end_picture'; do
  xdotool type --delay 10 "$line"
  xdotool key Return
  wait_idle "$line"
done
read -r l t r b <<<"$(awk '$2 == 7 && $3 == "Tevo_draw" { print $5, $6, $7, $8; exit }' "$work/present/layout.txt")"
[ -n "${b:-}" ] || fail "no drawing surface of graphics window 1 in the layout"
context_menu() {
  xdotool mousemove $((l + 100)) $((t + 50)) click 3
  wait_idle "right click"
  awk -v x=$((l + 100)) -v y=$((t + 50)) '$3 == "VornPopupMenu" && $5 == x && $6 == y { found = 1 } END { exit !found }' \
    "$work/present/layout.txt" || fail "no menu window at the click point"
}
context_menu
compare_screens context-menu
read -r x y <<<"$(centre_of 'popup-item Zoom in')"
[ -n "${x:-}" ] || fail "no Zoom in entry in the context menu"
xdotool mousemove "$x" "$y" click 1
wait_idle "zoom in"
log_has ' zoom window 1 factor 2000 ' || fail "the zoom-in entry did not zoom graphics window 1"
grep -q 'popup-item ' "$work/present/layout.txt" && fail "the context menu stayed open"
compare_screens zoomed
# The wheel over the zoomed picture's vertical scroll bar scrolls it down; in the middle it zooms.
xdotool mousemove $((r - 3)) $(((t + b) / 2)) click 5
wait_idle "wheel on the scroll bar"
awk '$2 == "zoom" && $6 == 2000 && $8 == 5000 && $9 > 5000 { found = 1 } END { exit !found }' "$work/log" ||
  fail "the wheel on the scroll bar did not scroll the picture down"
xdotool mousemove $(((l + r) / 2)) $(((t + b) / 2)) click 4
wait_idle "wheel on the picture"
log_has ' zoom window 1 factor 2300 ' || fail "the wheel on the picture did not zoom it in"
context_menu
read -r x y <<<"$(centre_of 'popup-item Copy picture')"
xdotool mousemove "$x" "$y" click 1
wait_idle "copy picture"
"$probe" targets >"$work/targets.txt" || fail "nobody offers the copied picture"
grep -qx 'image/png' "$work/targets.txt" && grep -qx 'image/emf' "$work/targets.txt" || fail "targets: $(cat "$work/targets.txt")"
grep -qx 'UTF8_STRING' "$work/targets.txt" && fail "a copied picture is offered as text"
"$probe" get image/png "$work/copied.png" || fail "no image/png"
[ "$(identify -format '%w %h' "$work/copied.png" 2>/dev/null)" = "$((r - l)) $((b - t))" ] ||
  fail "the copied PNG is not a $((r - l)) x $((b - t)) picture"
"$probe" get image/emf "$work/copied.emf" || fail "no image/emf"
[ "$(dd if="$work/copied.emf" bs=1 skip=40 count=4 2>/dev/null)" = " EMF" ] || fail "image/emf holds no enhanced metafile"

# The editor, showing an empty text file opened into it, takes the keyboard: what is typed shows
# with the caret after it (a line of the text's colour, a line high); Shift+Left twice selects two
# characters (in the highlight colour, no caret); a typed character replaces them; a press puts
# the caret under the pointer; lines typed past its bottom scroll it. The fixed font's characters are 8 pixels wide and its lines 15
# pixels apart (the caret is as high); the text starts two characters in from the control's left.
fw=8 fh=15
: >"$work/note.txt"
xdotool type --delay 10 "open . $work/note.txt"
xdotool key Return
wait_idle "open note.txt"
editor=$(awk '$2 == 5 && $3 == "Tevo_edit" { print $1; exit }' "$work/present/layout.txt")
if [ -z "$editor" ]; then
  fail "the opened text file showed no editor"
else
  read -r el et <<<"$(origin_of "$editor")"
  read -r pl pt <<<"$(awk -v e="$editor" '$1 == e && $3 == "Edit" { print $5, $6; exit }' "$work/present/layout.txt")"
  x0=$((pl - el + 2 * fw)) y0=$((pt - et))
  [ "$(column_count "$editor" $((x0 + 3 * fw)) "$y0" "$fh" '#000000')" = 0 ] || fail "something stands where the caret will be"
  xdotool type --delay 20 'abc'
  wait_idle "typed into the editor"
  compare_screens editor-typed
  [ "$(column_count "$editor" $((x0 + 3 * fw)) "$y0" "$fh" '#000000')" = "$fh" ] || fail "no caret after the typed abc"
  [ "$(box_count "$editor" "$x0" "$y0" $((3 * fw)) "$fh" -v '#FFFFFF')" -gt 20 ] || fail "the typed abc does not show"
  xdotool key shift+Left shift+Left
  wait_idle "selected in the editor"
  compare_screens editor-selected
  [ "$(box_count "$editor" $((x0 + fw)) "$y0" $((2 * fw)) "$fh" "$highlight")" -gt $((fw * fh)) ] || fail "bc is not shown selected"
  [ "$(box_count "$editor" "$x0" "$y0" "$fw" "$fh" "$highlight")" = 0 ] || fail "a is shown selected"
  [ "$(column_count "$editor" $((x0 + 3 * fw)) "$y0" "$fh" '#000000')" = 0 ] || fail "a caret shows beside the selection"
  xdotool type --delay 20 'X'
  wait_idle "typed over the selection"
  compare_screens editor-replaced
  [ "$(box_count "$editor" "$x0" "$y0" $((3 * fw)) "$fh" "$highlight")" = 0 ] || fail "the selection stayed after typing"
  [ "$(column_count "$editor" $((x0 + 2 * fw)) "$y0" "$fh" '#000000')" = "$fh" ] || fail "no caret after aX"
  xdotool mousemove $((pl + 2 * fw + fw + 1)) $((pt + 3)) click 1
  wait_idle "a press in the editor"
  [ "$(column_count "$editor" $((x0 + fw)) "$y0" "$fh" '#000000')" = "$fh" ] || fail "the press did not put the caret between a and X"
  compare_screens editor-press
  # More lines than the editor shows, typed at the end of its text: it scrolls so that the last
  # line, with the caret after its two characters, is on the bottom row of the text (the rows a
  # whole line high that the client area, 16 pixels less than the control for its horizontal
  # scroll bar, holds).
  read -r ph <<<"$(awk -v e="$editor" '$1 == e && $3 == "Edit" { print $8 - $6; exit }' "$work/present/layout.txt")"
  rows=$(((ph - 16) / fh))
  xdotool key End
  for i in $(seq 1 $((rows + 3))); do
    xdotool key Return
    xdotool type --delay 10 "L$((i % 10))"
  done
  wait_idle "lines typed past the editor's bottom"
  compare_screens editor-scrolled
  yl=$((y0 + (rows - 1) * fh))
  [ "$(column_count "$editor" $((x0 + 2 * fw)) "$yl" "$fh" '#000000')" = "$fh" ] || fail "no caret after the last line on the bottom row"
  [ "$(box_count "$editor" "$x0" "$yl" $((2 * fw)) "$fh" -v '#FFFFFF')" -gt 20 ] || fail "the last typed line does not show"
  [ "$(column_count "$editor" $((x0 + 2 * fw)) "$y0" "$fh" '#000000')" != "$fh" ] || fail "the caret shows on the top row"
  # The editor hidden by the window manager's close request: the keys are the command line's again.
  "$probe" close "$editor"
  wait_idle "editor closed"
fi

# A new size for the main frame: the model's client area and the MDI client follow.
xdotool windowsize "$main" 1000 700
wait_idle "windowsize"
log_has "input message 5 .* lparam $((1000 | 700 << 16)) " || fail "no WM_SIZE of 1000 x 700"
awk -v m="$main" '$1 == m && $3 == "MDIClient" { w = $7 - $5; found = 1 } END { exit !(found && w == 1000) }' \
  "$work/present/layout.txt" || fail "the MDI client did not take the new width"
compare_screens resized

# Text another program offers: NUL bytes dropped, non-Latin-1 as '?', pasted onto the line.
printf 'x\0y\xe2\x82\xacz' >"$work/offer.txt"
"$probe" offer "$work/offer.txt" 5 >"$work/offer.out" &
offer_pid=$!
for _ in $(seq 50); do grep -q offered "$work/offer.out" 2>/dev/null && break; sleep 0.1; done
xdotool key Escape ctrl+v Return
wait_idle "paste"
log_has ' history xy?z$' || fail "the pasted text was not xy?z"
kill "$offer_pid" 2>/dev/null

# The window manager's close request: the quit command runs, the ini file is written.
"$probe" close "$main"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "the program did not end after WM_DELETE_WINDOW"
else
  wait "$app_pid"
fi
app_pid=""
log_has ' input message 16 ' || fail "no WM_CLOSE"
log_has ' command quit$' || fail "the close request ran no quit command"
[ -s "$work/root/private/vorn.ini" ] || fail "no ini file written at quit"

# A display that goes away while a changed lens is open: the lens is kept as a revert copy, the
# settings are written, stderr says so, no crash. (Each line waits for the one before: keys typed
# while a command runs are dropped by its look for Escape.)
start_app second
wait_idle "second start"
for line in 'len new "Kept singlet"' 'rd 50' 'th 5' 'gla g15 1.5 1.5 1.5' 'nxt' 'rd -50' 'th 45' 'end 3'; do
  xdotool type --delay 10 "$line"
  xdotool key Return
  wait_idle "$line"
done
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "the program did not end when the display went away"
else
  wait "$app_pid"
  status=$?
  [ $status -ne 0 ] && [ $status -lt 128 ] || fail "lost display: exit status $status"
fi
app_pid=""
grep -q 'The display went away: the settings were written to' "$work/second.err" || fail "no message about the lost display"
copy=$(ls "$work/runtime/vorn"/lost_display.*.len 2>/dev/null | head -n 1)
grep -qF "The changed lens was kept as $copy." "$work/second.err" || fail "no message about the kept lens"
grep -q '^LEN NEW "Kept singlet"' "$copy" 2>/dev/null || fail "the kept lens is not in $copy"
grep -qE '^RD +-50' "$copy" 2>/dev/null || fail "the kept lens lacks its second radius"
[ -s "$work/root/private/vorn.ini" ] || fail "no ini file written when the display went away"

if [ $failures -gt 0 ]; then
  echo "--- log tail"; tail -n 30 "$work/log"
  echo "--- stderr"; cat "$work/first.err"
  exit 1
fi
echo "the X11 front end passed every step"
