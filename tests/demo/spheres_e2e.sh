#!/usr/bin/env bash
# The real program under Wine on the test display, driven by real X input
# (xdotool) and read back from the screen (ImageMagick's import of the root
# window, which shows per-pixel-alpha windows as they are composed).
# Usage: spheres_e2e.sh <program> <folder for the screenshots>
set -uo pipefail
program=$1
shots=$2
mkdir -p "$shots"
failures=0

check() {  # check <description> <status of the condition just tested>
  if [ "$2" = 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

# The screen's size, and a background colour that no sphere has, so that what
# the window leaves transparent shows as that colour.
read -r screenW screenH < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
background="51 102 170"
convert -size "${screenW}x${screenH}" xc:'rgb(51,102,170)' "$shots/background.png"
display -window root "$shots/background.png"

wine "$program" &
pid=$!
window=""
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --name '^Cube$' 2>/dev/null | tail -1)
  [ -n "$window" ] && [ "$(xwininfo -id "$window" 2>/dev/null | awk '/Width:/{print $2}')" = 400 ] && break
  window=""
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "FAILED: no 400 x 400 window titled Cube appeared"
  kill "$pid" 2>/dev/null
  exit 1
fi
sleep 1

geometry() {  # x y w h of the window
  xwininfo -id "$window" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
shot() { import -window root "$shots/$1.png"; }
# The mean colour of the 5 x 5 pixels about (x, y) of a shot, as "r g b".
colour() {
  convert "$shots/$1.png" -crop "5x5+$(($2 - 2))+$(($3 - 2))" -resize 1x1 -depth 8 txt:- |
    sed -n 's/.*srgb(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p;s/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\)).*#.*/\1 \2 \3/p' |
    head -1 | awk '{printf "%d %d %d\n", $1, $2, $3}'
}
# How many pixels of the window's square differ between two shots.
changed() {
  local x y w h
  read -r x y w h < <(geometry)
  compare -metric AE -fuzz 3% "$shots/$1.png" "$shots/$2.png" -crop "${w}x${h}+$x+$y" null: 2>&1 |
    awk '{print int($1)}'
}
is_colour() {  # is_colour <r g b> <what>: red, green, yellow, black or background
  local r=$1 g=$2 b=$3
  case $4 in
    red) [ "$r" -gt 150 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ] ;;
    green) [ "$g" -gt 150 ] && [ "$r" -lt 80 ] && [ "$b" -lt 80 ] ;;
    yellow) [ "$r" -gt 150 ] && [ "$g" -gt 150 ] && [ "$b" -lt 80 ] ;;
    black) [ "$r" -lt 40 ] && [ "$g" -lt 40 ] && [ "$b" -lt 40 ] ;;
    background) [ "$r $g $b" = "$background" ] ;;
  esac
}

# ---- Place, size and what shows ----
read -r x y w h < <(geometry)
[ "$w" = 400 ] && [ "$h" = 400 ]
check "the window is 400 x 400 (got ${w} x ${h})" $?
[ "$x" = $(((screenW - 400) / 2)) ] && [ "$y" = $(((screenH - 400) / 2)) ]
check "the window is centred on the screen (at $x, $y)" $?
xdotool mousemove $((x + 200)) $((y + 200))
sleep 0.5
shot still1
# The front corner spheres, (±1, ±1, -1): their colours run with x and y,
# nearest the camera and so the largest; the screen's y runs downwards.
for corner in "black 104 104" "red 296 104" "green 104 296" "yellow 296 296"; do
  read -r name cx cy <<<"$corner"
  c=$(colour still1 $((x + cx)) $((y + cy)))
  is_colour $c "$name"
  check "the front corner sphere at ($cx, $cy) is $name (got $c)" $?
done
for corner in "3 3" "396 3" "3 396" "396 396" "200 30"; do
  read -r cx cy <<<"$corner"
  c=$(colour still1 $((x + cx)) $((y + cy)))
  is_colour $c background
  check "the window is transparent at ($cx, $cy) (got $c)" $?
done

# ---- Without input the picture stands still; the pointer moves the light ----
sleep 0.5
shot still2
[ "$(changed still1 still2)" -eq 0 ]
check "without input the picture does not change" $?
xdotool mousemove $((x + 60)) $((y + 60))
sleep 0.5
shot light
[ "$(changed still2 light)" -gt 0 ]
check "the second light follows the pointer" $?

# ---- The wheel sizes the window about its centre ----
xdotool mousemove $((x + 200)) $((y + 200))
sleep 0.3
for step in "4 440" "5 399" "5 362"; do
  read -r button side <<<"$step"
  read -r bx by bw bh < <(geometry)
  xdotool click "$button"
  sleep 0.7
  read -r nx ny nw nh < <(geometry)
  [ "$nw" = "$side" ] && [ "$nh" = "$side" ]
  check "a wheel notch ($button) makes $bw pixels $side (got $nw x $nh)" $?
  [ $((nx + nw / 2 - bx - bw / 2)) -ge -1 ] && [ $((nx + nw / 2 - bx - bw / 2)) -le 1 ] &&
    [ $((ny + nh / 2 - by - bh / 2)) -ge -1 ] && [ $((ny + nh / 2 - by - bh / 2)) -le 1 ]
  check "the notch keeps the centre ($((bx + bw / 2)), $((by + bh / 2)))" $?
done

# ---- A drag spins the group; the spin dies away ----
read -r x y w h < <(geometry)
xdotool mousemove $((x + w / 2)) $((y + h / 2))
sleep 0.3
xdotool mousedown 1
xdotool mousemove_relative -- 3 0
sleep 0.05
xdotool mouseup 1
sleep 0.3
shot spin1
sleep 0.3
shot spin2
# The rate falls by a third of itself each second: ten seconds on, about 4%
# of it is left, which changes far fewer pixels however few frames a loaded
# machine draws between two shots.
sleep 10
shot spin3
sleep 0.3
shot spin4
early=$(changed spin1 spin2)
late=$(changed spin3 spin4)
[ "$early" -gt 500 ]
check "the group spins after the drag ($early pixels changed in 0.3 s)" $?
[ "$late" -lt $((early / 2)) ]
check "the spin dies away ($late pixels changed in 0.3 s ten seconds later)" $?

# ---- Alt and a drag move the window ----
# Pointer and keys reach a per-pixel-alpha window only where it is not
# transparent (without a window manager the keyboard follows the pointer):
# the sphere at the middle of the grid stays at the window's centre however
# the group turns.
read -r x y w h < <(geometry)
xdotool mousemove $((x + w / 2)) $((y + h / 2))
sleep 0.2
xdotool keydown alt mousedown 1
for _ in 1 2 3 4; do xdotool mousemove_relative -- 10 5; sleep 0.05; done
xdotool mouseup 1 keyup alt
sleep 0.5
read -r nx ny nw nh < <(geometry)
[ "$nx" = $((x + 40)) ] && [ "$ny" = $((y + 20)) ]
check "Alt and a drag of (40, 20) move the window from ($x, $y) (now at $nx, $ny)" $?

# ---- Escape with Shift does not close; Escape does, with exit code 0 ----
read -r x y w h < <(geometry)
xdotool mousemove $((x + w / 2)) $((y + h / 2))
sleep 0.2
xdotool key shift+Escape
sleep 1
kill -0 "$pid"
check "Shift+Escape leaves the program running" $?
xdotool key Escape
code=124
for _ in $(seq 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    code=$?
    break
  fi
  sleep 0.1
done
[ "$code" = 0 ]
check "Escape ends the program with exit code 0 (got $code)" $?
kill "$pid" 2>/dev/null

echo "$failures failed"
[ "$failures" = 0 ]
