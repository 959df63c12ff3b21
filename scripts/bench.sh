#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its own figures and ratio.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh"
source "$here/env.sh"
configure_and_build
start_display
trap stop_display EXIT
for b in "$build"/bench/bench_*.exe; do
  case "${1:-}" in ""|"$(basename "$b" .exe)") wine "$b" ;; esac
done
