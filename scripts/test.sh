#!/usr/bin/env bash
# Builds everything and runs every test under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh"
source "$here/env.sh"
configure_and_build
mkdir -p "$build/tests/generated"
convert -size 7x5 xc:red -fill blue -draw 'point 3,2' "$build/tests/generated/small.gif"
assimp export "$top/tests/data/models/box.obj" "$build/tests/generated/box.3ds" >/dev/null
start_display
trap stop_display EXIT
cd "$build"
# A test that hangs fails after four minutes instead of holding the whole run.
ctest --output-on-failure --timeout 240 -j"$(nproc)" "$@"
