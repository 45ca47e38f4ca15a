#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it as a user would meet it: its
# control fields and file list, its dependencies, lintian's verdict, that apt can resolve it on
# this machine, and the unpacked program: --version and --help without a display, then a first
# start off screen on a scratch home (sample photos made, sample projects imported) ended by
# SIGTERM with a clean exit. Usage: tests/package/package_test.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/package}
failures=0
fail() {
  echo "package test: FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "package test: ok: $*"; }

for tool in dpkg-deb lintian apt-get; do
  command -v "$tool" >/dev/null 2>&1 || { echo "package test: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

# The build's own output goes to the log, so that a failing build says why. It is passed on through
# the inherited descriptor: reopening /dev/stderr would truncate a log file that stderr points to.
package_log=$(mktemp)
bash scripts/package.sh "$build" | tee "$package_log" >&2 || { rm -f "$package_log"; exit 1; }
deb=$(tail -n 1 "$package_log")
rm -f "$package_log"
[ -f "$deb" ] || { echo "package test: no package made" >&2; exit 1; }
deb=$(readlink -f "$deb")
echo "package test: checking $deb"

# --- control fields ----------------------------------------------------------------------------
version=$(sed -n 's/^project(marlo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package test: no version in CMakeLists.txt" >&2; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = marlo ] && pass "package name" || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] && pass "version $version" ||
  fail "version is '$(field Version)', the project's is $version"
[ "$(basename "$deb")" = "marlo_${version}_$(dpkg --print-architecture).deb" ] && pass "file name" ||
  fail "file name $(basename "$deb")"
description=$(field Description)
grep -q "photo" <<<"$description" && grep -q "仕分け" <<<"$description" &&
  pass "English and Japanese description" || fail "description lacks English or Japanese: $description"

# Dependencies come from the binaries: the libraries the program links must be named, and
# nothing that only the build or the tests use.
depends=$(field Depends)
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6xml6 libturbojpeg0 \
  libjpeg62-turbo libxcb1 libxcb-ewmh2 libxcb-icccm4 'libicu[0-9]' libc6 'libstdc\+\+6'; do
  grep -Eq "(^|, )$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
for unwanted in gtest gmock benchmark -dev exiftool exiv2 xvfb clang; do
  grep -q -- "$unwanted" <<<"$depends" && fail "Depends names $unwanted: $depends"
done
pass "dependencies: $depends"

# --- file list ---------------------------------------------------------------------------------
listing=$(dpkg-deb -c "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }')
program_dir=$(grep -Eo '^\./usr/lib/([a-z0-9_]+-linux-gnu/)?marlo/marlo$' <<<"$listing" | head -n 1)
program_dir=${program_dir%/marlo}
if [ -z "$program_dir" ]; then
  fail "the program is not in <libdir>/marlo"
  program_dir=./usr/lib/marlo
fi
libdir=${program_dir%/marlo}
for path in ./usr/bin/marlo "$program_dir/make_samples" "$program_dir/road.fd" \
  "$program_dir/building.fd" "$program_dir/sewer.fd" "$program_dir/アルバム作成時の注意事項.txt" \
  "$libdir/libQorvix.so" ./usr/share/marlo/samples/shots.txt \
  ./usr/share/marlo/samples/masters/road_sample.txt ./usr/share/marlo/samples/masters/hall_sample.txt \
  ./usr/share/applications/marlo.desktop ./usr/share/icons/hicolor/scalable/apps/marlo.svg \
  ./usr/share/marlo/manual/soft.html ./usr/share/marlo/manual/manual.css \
  ./usr/share/doc/marlo/copyright ./usr/share/doc/marlo/changelog.gz \
  ./usr/share/man/man1/marlo.1.gz; do
  grep -Fxq -- "$path" <<<"$listing" || fail "the package lacks $path"
done
grep -Fxq -- "$program_dir/HELP -> $(realpath -m --relative-to="$program_dir" ./usr/share/marlo/manual)" \
  <<<"$listing" || fail "$program_dir/HELP does not link to the manual"
pass "file list"

# --- lintian and apt ---------------------------------------------------------------------------
if lintian --fail-on error "$deb" >"$build/lintian.txt" 2>&1; then
  pass "lintian reports no errors ($(grep -c '^W:' "$build/lintian.txt" || true) warnings)"
else
  fail "lintian: $(grep '^E:' "$build/lintian.txt" || cat "$build/lintian.txt")"
fi
if apt-get install -s --no-install-recommends "$deb" >"$build/apt-simulate.txt" 2>&1; then
  pass "apt resolves the package's dependencies"
else
  fail "apt cannot install the package: $(tail -n 5 "$build/apt-simulate.txt")"
fi

# --- the unpacked program ----------------------------------------------------------------------
scratch=$(mktemp -d "${TMPDIR:-/tmp}/marlo-package-test.XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
root=$scratch/root
home=$scratch/home
mkdir -p "$root" "$home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
dpkg-deb -x "$deb" "$root"
[ -f "$root/$program_dir/HELP/soft.html" ] && pass "the help page is where the program opens it" ||
  fail "$program_dir/HELP/soft.html does not lead to the manual"
# Every picture the manual shows is in the package, and is a picture.
for image in $(grep -o 'src="images/[^"]*"' "$root/usr/share/marlo/manual/soft.html" | sed 's/src="//; s/"$//'); do
  head -c 8 "$root/usr/share/marlo/manual/$image" 2>/dev/null | grep -q PNG ||
    fail "the manual's picture $image is missing or not a PNG"
done
# The shortcut table comes from the window's actions: what it offers with keys is listed, what it
# keeps hidden (printing) is not; the version is the package's, and no mark of the source is left.
page=$root/usr/share/marlo/manual/soft.html
grep -q '<tr><td><kbd>F2</kbd></td><td>名前の変更</td><td>ファイル</td></tr>' "$page" &&
  grep -q '<tr><td><kbd>F7</kbd></td><td>写真の拡大表示</td><td>表示</td></tr>' "$page" &&
  pass "the manual's shortcut table" || fail "the manual's shortcut table lacks F2 or F7"
grep -q '写真の印刷' "$page" && fail "the manual lists the hidden print command"
grep -q "バージョン $version" "$page" && pass "the manual's version" ||
  fail "the manual does not name version $version"
grep -q '@[A-Z_]*@' "$page" && fail "the manual keeps a mark of its source: $(grep -o '@[A-Z_]*@' "$page")"

# The program as a user's shell starts it: no display, a home of its own.
user_env=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$scratch/runtime"
  ASAN_OPTIONS=detect_leaks=0)
out=$("${user_env[@]}" LANG=C.UTF-8 "$root/usr/bin/marlo" --version) || fail "--version exits with $?"
[ "$out" = "marlo $version" ] && pass "--version" || fail "--version printed '$out'"
out=$("${user_env[@]}" LANG=ja_JP.UTF-8 "$root/usr/bin/marlo" --version) || fail "--version (ja) exits with $?"
[ "$out" = "ヴァントレルマルロ バージョン $version" ] && pass "--version in Japanese" ||
  fail "--version under a Japanese locale printed '$out'"
out=$("${user_env[@]}" LANG=C.UTF-8 "$root/usr/bin/marlo" --help) || fail "--help exits with $?"
grep -q -- "--version" <<<"$out" && grep -q "^Usage: marlo" <<<"$out" && pass "--help" ||
  fail "--help printed '$out'"
out=$("${user_env[@]}" LC_ALL=ja_JP.UTF-8 "$root/usr/bin/marlo" -h) || fail "-h (ja) exits with $?"
grep -q "^使い方: marlo" <<<"$out" && pass "--help in Japanese" || fail "-h under a Japanese locale printed '$out'"
[ -z "$(ls -A "$home")" ] && pass "--version and --help leave the home alone" ||
  fail "--version or --help wrote into the home: $(ls -A "$home")"

# A first start off screen: the starter makes the sample folder, the program imports the sample
# projects, and SIGTERM closes it the orderly way.
data=$home/.local/share/Dunmarsh/marlo
"${user_env[@]}" LANG=ja_JP.UTF-8 QT_QPA_PLATFORM=offscreen "$root/usr/bin/marlo" \
  >"$scratch/marlo.out" 2>&1 &
pid=$!
started=
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  if [ -d "$data/Sample" ] && ls "$home/.local/share/Norvale/Marlo/Log/"* >/dev/null 2>&1 &&
    [ -d "$data/Data" ]; then
    started=yes
    break
  fi
  sleep 0.1
done
if [ -z "$started" ]; then
  fail "the program did not start: $(cat "$scratch/marlo.out")"
else
  # The window runs a few seconds, as a user would see it, before it is asked to quit.
  for _ in $(seq 1 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -TERM "$pid" 2>/dev/null; then
    ended=
    for _ in $(seq 1 600); do
      if ! kill -0 "$pid" 2>/dev/null; then
        ended=yes
        break
      fi
      sleep 0.1
    done
    if [ -z "$ended" ]; then
      fail "the program did not end within 60 s of SIGTERM"
    else
      status=0
      wait "$pid" || status=$?
      [ "$status" -eq 0 ] && pass "clean exit on SIGTERM" ||
        fail "exit status $status after SIGTERM: $(cat "$scratch/marlo.out")"
    fi
  else
    fail "the program ended before SIGTERM: $(cat "$scratch/marlo.out")"
  fi
  pid=
  ls "$data/Sample/"*.JPG >/dev/null 2>&1 && ls "$data/Sample/"*.fd >/dev/null 2>&1 &&
    pass "sample photos made" || fail "no sample photos in $data/Sample"
  grep -rqs "SampleKoujiInported\"=dword:00000001" "$home/.config/marlo-registry" &&
    pass "sample projects imported" ||
    fail "the sample projects were not imported: $(cat "$home/.config/marlo-registry/"* 2>/dev/null)"
  [ -s "$data/Data/NorkaSubData.tdb" ] && pass "project list saved" ||
    fail "no project list saved in $data/Data"
fi

if [ "$failures" -ne 0 ]; then
  echo "package test: $failures check(s) failed" >&2
  exit 1
fi
echo "package test: passed"
