#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Talvona, registers it for talvona:// links
# for the current user and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVONA_BUILD_TESTS=OFF
cmake --build "$BUILD_DIR" -j"$(nproc)" --target talvona

BIN="$(pwd)/$BUILD_DIR/src/talvona"
APPS="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$APPS"
cat > "$APPS/talvona.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Talvona
Comment=Диктовка и запись встреч
Exec="$BIN" %u
Icon=audio-input-microphone
Terminal=false
Categories=AudioVideo;Utility;
MimeType=x-scheme-handler/talvona;
DESKTOP
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default talvona.desktop x-scheme-handler/talvona || true
  update-desktop-database "$APPS" >/dev/null 2>&1 || true
fi
exec "$BIN" "$@"
