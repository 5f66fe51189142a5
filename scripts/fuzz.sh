#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 and libFuzzer in their own build folder
# and runs each for a bounded time (FUZZ_SECONDS, default 60) or a number of
# inputs (FUZZ_RUNS). A crash, hang or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
CXX=clang++-14 cmake -S fuzz -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$FUZZ_DIR" -j"${FUZZ_JOBS:-$(nproc)}"

limit=(-max_total_time="${FUZZ_SECONDS:-60}")
if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs="$FUZZ_RUNS"); fi
corpus="$FUZZ_DIR/corpus-note-markdown"
mkdir -p "$corpus"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$FUZZ_DIR/fuzz_note_markdown" "${limit[@]}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/dict_note_markdown.txt -print_final_stats=1 "$corpus"
