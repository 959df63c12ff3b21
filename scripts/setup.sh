#!/usr/bin/env bash
# One-time, idempotent preparation of a Debian 12 machine (run as root):
# the cross toolchain, Wine, Xvfb, and the image/font libraries cross-built
# from Debian's own source packages into a git-ignored cache folder.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cache="$top/.cache"
prefix="$cache/i686"
host=i686-w64-mingw32
stamp_dir="$cache/stamps"
mkdir -p "$cache" "$prefix" "$stamp_dir"

log() { printf '[setup] %s\n' "$*"; }

packages=(g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686
          mingw-w64-i686-dev libz-mingw-w64-dev cmake ninja-build make
          dpkg-dev xvfb xauth x11-utils python3 imagemagick fonts-dejavu-core fonts-dejavu-extra fonts-wine
          fontconfig
          wine wine32:i386 ca-certificates libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386
          assimp-utils xdotool nginx curl)

have_all_packages() {
  dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null |
    grep -c 'install ok installed' | grep -qx "${#packages[@]}"
}

# deb-src entries are derived from the machine's own deb entries, so no
# mirror is named here.
enable_source_packages() {
  local changed=0 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    if grep -q '^Types:.*deb' "$f" && ! grep -q '^Types:.*deb-src' "$f"; then
      sed -i 's/^Types: *deb$/Types: deb deb-src/' "$f"; changed=1
    fi
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list &&
     ! grep -q '^deb-src ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >> /etc/apt/sources.list
    changed=1
  fi
  return $changed
}

install_packages() {
  local need_update=0
  dpkg --print-foreign-architectures | grep -qx i386 || { dpkg --add-architecture i386; need_update=1; }
  enable_source_packages || need_update=1
  ls /var/lib/apt/lists/*Sources* >/dev/null 2>&1 || need_update=1
  if have_all_packages && [ $need_update = 0 ]; then return; fi
  log "installing packages"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
}

cc=$host-gcc-posix

fetch_source() {  # name -> prints the unpacked source folder
  local pkg=$1 dir
  mkdir -p "$cache/src"
  dir=$(ls -d "$cache/src/$pkg"-*/ 2>/dev/null | head -1 || true)
  if [ -z "$dir" ]; then
    # The newest version the index lists is not always on the mirror yet
    # (security updates); fall back through the other listed versions.
    local version
    (cd "$cache/src" && apt-get source -qq "$pkg" >/dev/null 2>&1) ||
    for version in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -rV); do
      (cd "$cache/src" && apt-get source -qq "$pkg=$version" >/dev/null 2>&1) && break
    done
    dir=$(ls -d "$cache/src/$pkg"-*/ | head -1)
  fi
  printf '%s' "${dir%/}"
}

cmake_cross() {  # src build args...
  local src=$1 build=$2; shift 2
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$build" >/dev/null
  cmake --install "$build" >/dev/null
}

build_once() {  # name function
  local name=$1 fn=$2
  [ -f "$stamp_dir/$name" ] && return
  log "building $name"
  "$fn"
  touch "$stamp_dir/$name"
}

zlib_prefix=/usr/$host

build_freetype() {
  local src; src=$(fetch_source freetype)
  # Against the one zlib the program links: FreeType's bundled copy would
  # otherwise export zlib's own entry points and shadow it.
  cmake_cross "$src" "$cache/build/freetype" -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$zlib_prefix" \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_libpng() {
  local src; src=$(fetch_source libpng1.6)
  cmake_cross "$src" "$cache/build/libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF -DZLIB_ROOT="$zlib_prefix"
}

build_libjpeg() {
  local src; src=$(fetch_source libjpeg-turbo)
  cmake_cross "$src" "$cache/build/libjpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF \
    -DCMAKE_SYSTEM_PROCESSOR=i686
}

# giflib's own makefile builds shared objects and tools; the library is six
# C files, so compile those directly.
build_giflib() {
  local src obj=() f; src=$(fetch_source giflib)
  mkdir -p "$cache/build/giflib"
  for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    [ -f "$src/$f.c" ] || continue
    $cc -O2 -c "$src/$f.c" -I"$src" -o "$cache/build/giflib/$f.o"
    obj+=("$cache/build/giflib/$f.o")
  done
  mkdir -p "$prefix/lib" "$prefix/include"
  rm -f "$prefix/lib/libgif.a"
  $host-ar rcs "$prefix/lib/libgif.a" "${obj[@]}"
  cp "$src/gif_lib.h" "$prefix/include/"
}

build_googletest() {
  local src; src=$(fetch_source googletest)
  cmake_cross "$src" "$cache/build/googletest" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON
}

# A private 32-bit prefix, made once; wineboot needs no display. It is the
# one env.sh runs in: OVRIN_WINEPREFIX's when that is set.
make_wine_prefix() {
  export WINEPREFIX="${OVRIN_WINEPREFIX:-$cache/wineprefix}" WINEARCH=win32 WINEDEBUG=-all
  [ -f "$WINEPREFIX/system.reg" ] && return
  log "creating Wine prefix"
  DISPLAY= wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
}

# Wine draws with fonts of its own (Tahoma among them) that it leaves out of
# the prefix's font table, where the font engine looks a face up by its full
# name. Each TrueType one goes in as "<full name> (TrueType)" with its whole
# path; the first file of a name wins. The table as saved is checked first,
# then as the running server holds it, since the server saves it late.
font_table='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
wine_fonts=/usr/share/wine/fonts

wine_fonts_listed() {
  grep -qiF 'wine\\fonts\\tahoma.ttf' "$WINEPREFIX/system.reg" ||
    DISPLAY= wine reg query "$font_table" /v "Tahoma (TrueType)" >/dev/null 2>&1
}

wine_font_entries() {
  fc-scan --format '%{fullname[0]}\t%{file}\n' "$wine_fonts"/*.ttf | sort -s -f -u -t$'\t' -k1,1 |
    while IFS=$'\t' read -r name file; do
      printf '"%s (TrueType)"="Z:%s"\n' "$name" "${file//\//\\\\}"
    done
}

register_wine_fonts() {
  wine_fonts_listed && return
  log "listing Wine's fonts in the font table"
  local reg; reg=$(mktemp --suffix=.reg)
  { printf 'REGEDIT4\n\n[%s]\n' "$font_table"; wine_font_entries; } > "$reg"
  DISPLAY= wine regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
  rm -f "$reg"
  wine_fonts_listed || { log "Wine's fonts could not be listed"; return 1; }
}

# A program that crashes ends with its backtrace on the console; Wine's crash
# dialog would otherwise hold it until someone clicks, which under a test
# run no one does.
crash_dialog_key='HKEY_CURRENT_USER\Software\Wine\WineDbg'

crash_dialog_off() {
  grep -qF '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg" ||
    DISPLAY= wine reg query "$crash_dialog_key" /v ShowCrashDialog 2>/dev/null | grep -q '0x0'
}

turn_off_crash_dialog() {
  crash_dialog_off && return
  log "turning off Wine's crash dialog"
  DISPLAY= wine reg add "$crash_dialog_key" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  crash_dialog_off || { log "Wine's crash dialog could not be turned off"; return 1; }
}

install_packages
build_once freetype-systemzlib build_freetype
build_once libpng build_libpng
build_once libjpeg build_libjpeg
build_once giflib build_giflib
build_once googletest build_googletest
make_wine_prefix
register_wine_fonts
turn_off_crash_dialog
log "ready"
