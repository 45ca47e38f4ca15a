#!/usr/bin/env bash
# Builds what the Windows program needs and Debian has no Windows build of: Qt (qtbase), ICU,
# libjpeg-turbo and GoogleTest, each from Debian's source package of the version this machine runs,
# cross-built with mingw-w64 into one prefix. The prefix lives in a cache folder outside the checkout
# (MARLO_WINDOWS_DEPS, by default ~/.cache/marlo-windows-deps), named by a key made of the compiler's
# version, the source packages' versions and this recipe's number; a prefix whose key matches is
# reused as it is. Prints the prefix's path as its last line.
#
#   scripts/windows-deps.sh            build or reuse; the path on standard output
#   scripts/windows-deps.sh --key      only print the key
set -euo pipefail
cd "$(dirname "$0")/.."
checkout="$PWD"

# Raise when the recipe below changes what lands in the prefix.
RECIPE=2
JOBS="${MARLO_JOBS:-2}"
root="${MARLO_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/marlo-windows-deps}"
triple=x86_64-w64-mingw32

log() { echo "windows-deps: $*" >&2; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# --- packages ------------------------------------------------------------------------------------
# The Linux build's packages first: the Qt host tools (moc, rcc, uic) and the binary packages whose
# source versions name what is built here.
bash scripts/setup.sh >&2
TOOLS=(g++-mingw-w64-x86-64-posix mingw-w64 mingw-w64-tools wine64 nasm dpkg-dev xz-utils icu-devtools)
missing=()
for p in "${TOOLS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update >&2
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

# --- the key ---------------------------------------------------------------------------------------
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
QT_V="$(source_version qt6-base-dev)"
ICU_V="$(source_version libicu-dev)"
JPEG_V="$(source_version libjpeg62-turbo-dev)"
GTEST_V="$(source_version googletest)"
CXX_V="$($triple-g++-posix --version | head -n 1)"
key_text="recipe $RECIPE; $CXX_V; qt6-base $QT_V; icu $ICU_V; libjpeg-turbo $JPEG_V; googletest $GTEST_V"
key="$(printf '%s' "$key_text" | sha256sum | cut -c1-16)"
if [ "${1:-}" = "--key" ]; then
  echo "$key"
  exit 0
fi

prefix="$root/prefix-$key"
if [ -f "$prefix/.complete" ]; then
  log "reusing $prefix ($key_text)"
  touch "$prefix"  # its time tells when it was last used
  echo "$prefix"
  exit 0
fi

log "building $prefix ($key_text)"
mkdir -p "$root"
work="$root/work-$key"
stage="$root/stage-$key"
rm -rf "$work" "$stage"
mkdir -p "$work/src" "$stage"
start=$SECONDS
step() { log "$1 done after $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s"; }

# --- source packages -------------------------------------------------------------------------------
# A deb-src entry for each archive apt already takes binary packages from.
srcs=/etc/apt/sources.list.d/marlo-deb-src.sources
if ! apt-get source --print-uris -qq "qt6-base=$QT_V" >/dev/null 2>&1; then
  log "adding deb-src entries beside the configured archives"
  tmp="$(mktemp)"
  for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
    [ -f "$f" ] || continue
    case "$f" in
    *.sources) sed -n '/^Types:/{s/^Types:.*/Types: deb-src/};p' "$f" >>"$tmp" ;;
    *) sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >"$tmp.list" ;;
    esac
  done
  if [ -s "$tmp" ]; then $SUDO cp "$tmp" "$srcs"; fi
  if [ -s "$tmp.list" ]; then $SUDO cp "$tmp.list" /etc/apt/sources.list.d/marlo-deb-src.list; fi
  rm -f "$tmp" "$tmp.list"
  $SUDO apt-get update >&2
fi
(
  cd "$work/src"
  apt-get source -qq --download-only "qt6-base=$QT_V" "icu=$ICU_V" "libjpeg-turbo=$JPEG_V" \
    "googletest=$GTEST_V" >&2
  for dsc in *.dsc; do dpkg-source --no-check -q -x "$dsc" >&2; done
)
src_of() { find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1; }
toolchain="$checkout/cmake/mingw-w64.cmake"
step "sources"

cmake_cross() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" "$@" >&2
}

# --- libjpeg-turbo ---------------------------------------------------------------------------------
cmake_cross -S "$(src_of libjpeg-turbo)" -B "$work/jpeg" -DENABLE_SHARED=ON -DENABLE_STATIC=OFF \
  -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF -DCMAKE_SKIP_INSTALL_RPATH=ON
cmake --build "$work/jpeg" -j"$JOBS" >&2
cmake --install "$work/jpeg" >&2
step "libjpeg-turbo"

# --- GoogleTest ------------------------------------------------------------------------------------
cmake_cross -S "$(src_of googletest)" -B "$work/gtest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
  -Dgtest_force_shared_crt=ON
cmake --build "$work/gtest" -j"$JOBS" >&2
cmake --install "$work/gtest" >&2
step "googletest"

# --- ICU: the Windows build, its data packed by ICU's tools of this machine -------------------------
# ICU's cross-build takes the tools that pack its data from a build for the build machine. Debian's
# icu-devtools of the same version are those tools; only when its version differs is a quick native
# build of them made first.
icu="$(src_of icu)/source"
icu_tools="$work/icu-tools"
mkdir -p "$icu_tools/config" "$icu_tools/bin" "$work/icu-win"
if [ "$(source_version icu-devtools)" = "$ICU_V" ]; then
  dpkg-query -L icu-devtools | grep -E '/s?bin/[^/]+$' | while read -r tool; do
    ln -sf "$tool" "$icu_tools/bin/"
  done
  {
    echo "CROSS_ICU_VERSION=${ICU_V%%-*}"
    echo 'TOOLEXEEXT='
    echo 'TOOLBINDIR=$(cross_buildroot)/bin'
    echo "TOOLLIBDIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
    echo 'INVOKE='
    echo 'PKGDATA_INVOKE='
  } >"$icu_tools/config/icucross.mk"
  echo "CURR_FULL_DIR?=\$(shell pwd | sed 's/ /\\\\ /g')" >"$icu_tools/config/icucross.inc"
else
  (
    cd "$icu_tools"
    # Only its tools are used (to build the data), so a quick compile is enough.
    "$icu/configure" --disable-tests --disable-samples --disable-extras --disable-icuio \
      --disable-layoutex CFLAGS=-O1 CXXFLAGS=-O1 >&2
    make -j"$JOBS" >&2
  )
fi
(
  cd "$work/icu-win"
  "$icu/configure" --host=$triple --with-cross-build="$icu_tools" --prefix="$stage" \
    --disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex \
    --disable-tools --with-data-packaging=library \
    CC=$triple-gcc-posix CXX=$triple-g++-posix >&2
  make -j"$JOBS" >&2
  make install >&2
)
# ICU's Windows DLLs go to lib; programs find them next to themselves or on the path, so bin too.
mkdir -p "$stage/bin"
cp "$stage"/lib/icu*.dll "$stage/bin/" 2>/dev/null || true
step "ICU"

# --- Qt: qtbase, only what marlo uses ---------------------------------------------------------------
# Optimised for size (smaller DLLs, and a cold build that fits in CI), without the modules and
# plugins marlo never loads (SQL, printing, OpenGL, D-Bus, touch input, Vulkan, PDF,
# Markdown, ODF, animated images, the graphics view, session management).
qt_build="$work/qt"
mkdir -p "$qt_build"
(
  cd "$qt_build"
  "$(src_of qt6-base)/configure" -xplatform win32-g++ -qt-host-path /usr -prefix "$stage" \
    -release -optimize-size -shared -nomake examples -nomake tests -no-opengl -no-dbus -no-icu \
    -no-openssl -schannel -no-feature-tabletevent -no-feature-sql -no-feature-printsupport \
    -no-feature-concurrent -no-feature-tuiotouch -no-feature-vulkan \
    -no-feature-pdf -no-feature-textmarkdownreader -no-feature-textmarkdownwriter \
    -no-feature-textodfwriter -no-feature-movie -no-feature-graphicsview -no-feature-sessionmanager \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype \
    -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2
  cmake --build . -j"$JOBS" >&2
  cmake --install . >&2
)
step "Qt"

# --- the compiler's runtime DLLs, which every program and DLL above needs ---------------------------
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  found="$($triple-g++-posix -print-file-name="$dll")"
  [ -f "$found" ] || found="$(find /usr/lib/gcc/$triple /usr/$triple -name "$dll" | head -n 1)"
  cp "$found" "$stage/bin/"
done

printf '%s\n' "$key_text" >"$stage/.key"
touch "$stage/.complete"
rm -rf "$prefix"
mv "$stage" "$prefix"
# Qt writes its prefix into a few files (qt.toolchain.cmake, target_qt.conf); point them at the
# prefix's final place.
grep -rlF "$stage" "$prefix" --include='*.cmake' --include='*.conf' --include='*.pri' \
  --include='*.prl' --include='*.pc' 2>/dev/null | while read -r f; do
  sed -i "s|$stage|$prefix|g" "$f"
done
rm -rf "$work"
# Prefixes of other keys unused for a month go; a newer one may still serve a build folder.
find "$root" -mindepth 1 -maxdepth 1 -name 'prefix-*' ! -name "prefix-$key" -mtime +30 \
  -exec rm -rf {} +
step "all"
echo "$prefix"
