#!/usr/bin/env bash
# Builds and runs the benchmarks (every one, or the one named); each prints
# its own figures and ratio. Each runs under a time limit, so that one that
# hangs is stopped and the others still run; the script fails if any failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh"
source "$here/env.sh"
configure_and_build
start_display
trap stop_display EXIT
limit=180  # seconds; the slowest benchmark takes well under a minute
failed=() ran=0
for b in "$build"/bench/bench_*.exe; do
  name=$(basename "$b" .exe)
  case "${1:-}" in ""|"$name") ;; *) continue ;; esac
  echo "== $name"
  ran=$((ran + 1))
  status=0
  timeout --kill-after=10 "$limit" wine "$b" || status=$?
  case $status in
    0) ;;
    124|137) echo "$name: stopped after $limit s" >&2; failed+=("$name") ;;
    *) failed+=("$name") ;;
  esac
done
if [ $ran = 0 ]; then
  echo "no benchmark named ${1:-}" >&2
  exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
