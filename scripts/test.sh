#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Talvona with its tests and runs them all
# inside a private desktop session (see with-test-env.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
python3 scripts/check-layers.py
bash scripts/check-format.sh

# CI keeps line tables only: full debug information costs compile and link
# time and nobody steps through a CI build in a debugger.
release_flags=() debug_flags=()
if [ "${CI:-}" = "true" ]; then
  release_flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
  debug_flags=(-DCMAKE_CXX_FLAGS_DEBUG="-g1")
fi

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVONA_WERROR=ON "${release_flags[@]}"
cmake --build "$BUILD_DIR" -j"$(nproc)"
scripts/with-test-env.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"

# The logic-heavy tests once more under AddressSanitizer and UBSan (CI, or on request).
# Only the targets these tests need are built.
if [ "${CI:-}" = "true" ] || [ "${TALVONA_SANITIZE_TESTS:-}" = "1" ]; then
  SAN_DIR=${SAN_BUILD_DIR:-build-asan}
  SAN_TESTS='^test_(session_|storage_|meetings_(model|store|upload|queue|pairer|coordinator|heartbeat|startup|note_markdown)|dictaphone_coordinator|core_hotkeys_(gate|monitor|keys)|core_probes_(network|screen|permissions)|core_paste_injector|core_audio_(writer|recorder)|services_|integrations_)'
  cmake -S . -B "$SAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVONA_WERROR=ON -DTALVONA_SANITIZE=ON "${debug_flags[@]}"
  mapfile -t san_targets < <(ctest --test-dir "$SAN_DIR" -N -R "$SAN_TESTS" | sed -n 's/^ *Test *#[0-9]*: \(.*\)$/\1/p')
  cmake --build "$SAN_DIR" -j"$(nproc)" --target "${san_targets[@]}"
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    scripts/with-test-env.sh ctest --test-dir "$SAN_DIR" --output-on-failure -j"$(nproc)" -R "$SAN_TESTS"
fi

# The fuzz targets for a bounded time, in their own clang build (CI, or on request).
if [ "${CI:-}" = "true" ] || [ "${TALVONA_FUZZ:-}" = "1" ]; then
  FUZZ_SECONDS=${FUZZ_SECONDS:-80} bash scripts/fuzz.sh
fi
