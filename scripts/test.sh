#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Talvona with its tests and runs them all
# inside a private desktop session (see with-test-env.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVONA_WERROR=ON
cmake --build "$BUILD_DIR" -j"$(nproc)"
scripts/with-test-env.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
