#!/usr/bin/env bash
# Builds the program and runs it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh"
source "$here/env.sh"
configure_and_build --target ovrin
start_display
trap stop_display EXIT
wine "$build/bin/ovrin.exe"
