#!/usr/bin/env bash
# Installs the Debian packages that building and testing ZELK need, when any is missing.
# Does nothing (and needs no network) when all are already there.
set -euo pipefail

packages=(
  cmake make ninja-build g++ pkg-config
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  libedit-dev
  libsqlite3-dev
  libffi-dev
  libssl-dev
  clang libclang-rt-dev lld
  ccache
  valgrind
  libcairo2-dev libfontconfig-dev libfreetype-dev libharfbuzz-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev fonts-dejavu-core
  imagemagick poppler-utils
  libsdl2-dev libx11-dev libxkbcommon-dev
  libcups2-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils openbox
  libmagickwand-6.q16-6
  libwebkit2gtk-4.1-dev libgtk-3-dev bubblewrap xdg-dbus-proxy
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
)

# One query for all of them (every make target asks): the installed ones
# (the query fails when it knows a package not at all), then each package
# that is not among them.
installed=" $({ dpkg-query -W -f='${Package}=${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
              sed -n 's/=install ok installed$//p' | tr '\n' ' ') "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
