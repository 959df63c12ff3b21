#!/usr/bin/env bash
# Builds everything and runs the mutation fuzzer under Wine; arguments go to
# it (--inputs N per target, --seconds S per target or --budget S for all the
# targets together, --seed N, --target NAME, --replay NAME INDEX; --help
# lists the targets). Inputs that found something
# are saved in build/fuzz/findings.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh"
source "$here/env.sh"
configure_and_build
start_display
trap stop_display EXIT
mkdir -p "$build/fuzz/findings"
cd "$build/fuzz/findings"
wine "$build/fuzz/fuzz.exe" "$@"
