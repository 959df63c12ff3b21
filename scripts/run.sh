#!/usr/bin/env bash
# Builds the program and runs it. On the caller's display it runs until its
# window is closed (Escape). Without a display it runs on a private one for a
# few seconds, writes a screenshot of the screen as a PNG, prints its path
# and closes the program with Escape.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh"
source "$here/env.sh"
configure_and_build --target ovrin
if [ -n "${DISPLAY:-}" ]; then
  start_display
  trap stop_display EXIT
  wine "$build/bin/ovrin.exe"
  exit
fi

start_display
trap stop_display EXIT
# A plain background, so that what the window leaves transparent shows.
screen=$(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
convert -size "$screen" xc:'rgb(51,102,170)' "$build/background.png"
display -window root "$build/background.png" || true  # the background stays set whatever it reports
wine "$build/bin/ovrin.exe" &
program=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Cube$' 2>/dev/null | tail -1) && [ -n "$window" ] && break
  sleep 0.1
done
sleep 3
shot="$build/screenshot.png"
import -window root "$shot"
if [ -n "$window" ]; then
  # Keys reach the window where it is not transparent: its middle sphere.
  read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X:/{x=$4}
    /Absolute upper-left Y:/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) key Escape
fi
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill "$program" 2>/dev/null || true
echo "$shot"
