# Shared by the project's commands: configure and build, and a display and a
# Wine server that stay up for the length of one command.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# OVRIN_BUILD and OVRIN_WINEPREFIX let two builds of one checkout run side by side.
build="${OVRIN_BUILD:-$top/build}"
export WINEPREFIX="${OVRIN_WINEPREFIX:-$top/.cache/wineprefix}" WINEARCH=win32 WINEDEBUG=-all

configure_and_build() {
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" >/dev/null
  cmake --build "$build" "$@"
}

own_display=""
start_display() {
  if [ -z "${DISPLAY:-}" ]; then
    local n
    for n in $(seq 90 120); do [ -e "/tmp/.X$n-lock" ] || break; done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    own_display=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi
  # One server for the whole run, bound to this display.
  wineserver -k 2>/dev/null || true
  wineserver -p </dev/null >/dev/null 2>&1
  # Wine's helper processes outlive the program that starts them and keep its
  # output open; start them here, detached, so a test's output ends with it.
  wine wineboot </dev/null >/dev/null 2>&1 || true
}

stop_display() {
  wineserver -k 2>/dev/null || true
  if [ -n "$own_display" ]; then kill "$own_display" 2>/dev/null || true; wait "$own_display" 2>/dev/null || true; fi
}
