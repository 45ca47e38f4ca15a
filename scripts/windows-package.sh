#!/usr/bin/env bash
# Makes the Windows program folder: a Release cross-build of its own (build/windows-package) of
# marlo.exe, Qorvix.dll and the sample maker, with the DLLs and Qt plugins they load, the
# folder-structure masters, the sample outlines and the album notice; then a zip of it.
# Prints the zip's path as its last line. Usage: scripts/windows-package.sh [build folder]
#
#   marlo/marlo.exe, marlo.cmd     the program, and the starter that makes the user's sample
#                                  photos on the first start and then runs it
#   marlo/Qorvix.dll               the album bridge library, beside the program
#   marlo/*.dll                    Qt, ICU, libjpeg-turbo and the compiler's runtime
#   marlo/platforms, styles, ...   Qt's plugins (found beside the program)
#   marlo/translations             Qt's own Japanese texts (qt.conf points there)
#   marlo/*.fd, samples/           the masters (written by the sample maker under wine) and outlines
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows-package}
bash scripts/windows-build.sh "$build" Release marlo Qorvix make_samples >&2
prefix="$(bash scripts/windows-deps.sh 2>/dev/null | tail -n 1)"
version="$(sed -n 's/^project(marlo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
out="$build/dist/marlo"
rm -rf "$build/dist"
mkdir -p "$out"

cp "$build/src/app/marlo.exe" "$build/src/bridge/Qorvix.dll" "$build/tools/make_samples/make_samples.exe" "$out/"
cp "resources/アルバム作成時の注意事項.txt" "$out/"
cp -r resources/samples "$out/samples"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network Qt6Xml icuuc72 icuin72 icudt72 libjpeg-62 \
  libturbojpeg libstdc++-6 libgcc_s_seh-1 libwinpthread-1; do
  cp "$prefix/bin/$dll.dll" "$out/"
done
for plugin in platforms/qwindows platforms/qoffscreen styles/qwindowsvistastyle \
  imageformats/qjpeg imageformats/qico imageformats/qgif tls/qschannelbackend \
  networkinformation/qnetworklistmanager; do
  src="$prefix/plugins/$plugin.dll"
  if [ -f "$src" ]; then
    mkdir -p "$out/$(dirname "$plugin")"
    cp "$src" "$out/$plugin.dll"
  elif [[ "$plugin" == platforms/qwindows ]]; then
    echo "windows-package: the Windows platform plugin is missing from $prefix" >&2
    exit 1
  fi
done
mkdir -p "$out/translations"
cp /usr/share/qt6/translations/qtbase_ja.qm "$out/translations/" 2>/dev/null || true
printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$out/qt.conf"
# The starter, in the system's own line ends.
printf '@echo off\r\nrem Makes the sample photos on the first start (nothing when they exist), then starts marlo.\r\n"%%~dp0make_samples.exe" install "%%~dp0." >nul 2>&1\r\nstart "" "%%~dp0marlo.exe" %%*\r\n' >"$out/marlo.cmd"

# The masters are written by the program's own writer: the sample maker, run under wine.
MARLO_WINDOWS_PREFIX="$prefix" bash scripts/wine-run.sh "$out/make_samples.exe" masters \
  "$(printf 'Z:%s' "$PWD/resources/masters" | tr '/' '\\')" "$(printf 'Z:%s' "$PWD/$out" | tr '/' '\\')" >&2
ls "$out"/*.fd >/dev/null

zip="$build/dist/marlo-$version-windows-x64.zip"
(cd "$build/dist" && rm -f "$(basename "$zip")" && zip -qr "$(basename "$zip")" marlo)
echo "$zip"
