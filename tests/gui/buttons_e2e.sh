#!/usr/bin/env bash
# Buttons of a real program on real native windows under Wine, driven by real
# X input (xdotool): a message box answered by keys and by a click, a push
# button and a frame's close button clicked, and a modified document's
# question answered. The probe prints where to click and what happened.
# Usage: buttons_e2e.sh <buttons_probe.exe>
set -uo pipefail
probe=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0

check() {  # check <description> <status of the condition just tested>
  if [ "$2" = 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

# Starts the probe in a mode; its output goes to $out/<mode>.txt.
start() {
  log="$out/$1.txt"
  : >"$log"
  # Its lines end as the platform's do; the script reads them without the CR.
  timeout 60 wine "$probe" "$1" 2>/dev/null | sed -u 's/\r$//' >"$log" &
  pid=$!
  ready 1
}
# Waits until the probe's n-th window is up.
ready() {
  for _ in $(seq 150); do
    [ "$(grep -c '^ready$' "$log")" -ge "$1" ] && return 0
    sleep 0.1
  done
  echo "FAILED: the probe's window $1 did not come up"
  failures=$((failures + 1))
  return 1
}
# The last screen place the probe printed for a name: "x y".
place() { awk -v name="$1" '$0 ~ "^" name " [0-9]+ [0-9]+$" {at = $(NF-1) " " $NF} END {print at}' "$log"; }
# Waits (at most ten seconds) for a line of output.
expect() {
  for _ in $(seq 100); do
    grep -qx "$1" "$log" && return 0
    sleep 0.1
  done
  return 1
}
finish() { wait "$pid" 2>/dev/null; }
# Waits until exactly one window of that caption shows (a closed one can
# linger on a display without a window manager) and points at its upper
# middle, where keys then go.
point_into() {
  local ids=""
  for _ in $(seq 100); do
    ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)
    [ "$(grep -c . <<<"$ids")" = "${2:-1}" ] && break
    sleep 0.1
  done
  local x y w h
  read -r x y w h < <(xwininfo -id "$(tail -1 <<<"$ids")" | awk '/Absolute upper-left X:/{x=$4}
    /Absolute upper-left Y:/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
  point_at $((x + w / 2)) $((y + h / 3))
}
# Keys go to the window under the pointer on a display without a window manager.
point_at() { xdotool mousemove $1 $2; sleep 0.2; }
click_at() { xdotool mousemove $1 $2; sleep 0.2; xdotool click 1; }

# ---- The message box, five times ----
# Waits until the probe has given n answers, and prints the last.
answer() {
  for _ in $(seq 100); do
    [ "$(grep -c '^answer ' "$log")" -ge "$1" ] && break
    sleep 0.1
  done
  grep '^answer ' "$log" | sed -n "$1p"
}
if start question; then
  asked=0
  for case in "n 2" "y 1" "Return 1" "Escape 0"; do
    read -r key result <<<"$case"
    asked=$((asked + 1))
    ready $asked || break
    point_into "Probe Question"
    xdotool key "$key"
    [ "$(answer $asked)" = "answer $result" ]
    check "the key $key answers the message box with $result" $?
  done
  if ready 5; then
    read -r x y < <(place Cancel)
    click_at "$x" "$y"
    [ "$(answer 5)" = "answer 0" ]
    check "a click on Cancel answers 0" $?
  fi
  finish
fi

# ---- A push button and the frame's close button ----
if start buttons; then
  read -r x y < <(place Press)
  click_at "$x" "$y"
  click_at "$x" "$y"
  sleep 0.5
  [ "$(grep -c '^clicked$' "$log")" = 2 ]
  check "two clicks on the push button reach its owner twice" $?
  read -r x y < <(place close)
  click_at "$x" "$y"
  expect closed
  check "a click on the frame's close button closes the window" $?
  finish
fi

# ---- A modified document asks before it closes ----
start document
for answer in "Escape kept" "n closed"; do
  read -r key result <<<"$answer"
  read -r x y < <(place Close)
  click_at "$x" "$y"
  # The question's box is the second window with the frame's caption.
  point_into "Probe Document" 2
  xdotool key "$key"
  expect "document $result"
  check "the document's question answered with $key: document $result" $?
done
finish

[ "$failures" = 0 ]
