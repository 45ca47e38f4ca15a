#!/usr/bin/env bash
# Installs every Debian package that building, running and testing marlo needs.
# Packages already present are skipped; apt-get update runs at most once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang python3
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libturbojpeg0-dev libjpeg62-turbo-dev
  libicu-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libimage-exiftool-perl exiv2 libjpeg-turbo-progs
  fonts-ipafont-gothic qt6-translations-l10n
  clang-format
  xvfb xauth x11-apps imagemagick xdotool
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev
  openssl
  lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
