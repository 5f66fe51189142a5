#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Talvona needs.
# Idempotent: packages already present are skipped by apt.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config ccache lld clang-format python3
  clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-websockets-dev qt6-l10n-tools
  libqt6svg6 qt6-qpa-plugins qcoro-qt6-dev
  libpulse-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libx11-dev libxi-dev libxtst-dev libsecret-1-dev libcanberra-dev libcpp-httplib-dev
  # run
  adwaita-icon-theme sound-theme-freedesktop libcanberra-pulse fonts-dejavu-core xdg-utils
  # test environment
  xvfb xauth pulseaudio pulseaudio-utils dbus dbus-x11 gnome-keyring libsecret-tools
  xdotool x11-utils espeak-ng sox libsox-fmt-all openbox trayer ffmpeg imagemagick procps
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
