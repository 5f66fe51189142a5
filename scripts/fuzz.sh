#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 and libFuzzer in their own build folder
# and runs each for its share of a bounded time (FUZZ_SECONDS in all, default
# 80, split evenly between the targets) or a number of inputs each (FUZZ_RUNS).
# FUZZ_TARGETS picks targets by name (default: all). A crash, hang or sanitizer
# report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
CXX=clang++-14 cmake -S fuzz -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$FUZZ_DIR" -j"${FUZZ_JOBS:-$(nproc)}"

# name, longest input, dictionary
targets=(
  "note_markdown 4096 fuzz/dict_note_markdown.txt"
  "chat_sse 2048 fuzz/dict_chat_sse.txt"
)
if [ -n "${FUZZ_TARGETS:-}" ]; then
  chosen=()
  for t in "${targets[@]}"; do
    case " $FUZZ_TARGETS " in *" ${t%% *} "*) chosen+=("$t") ;; esac
  done
  targets=("${chosen[@]}")
fi

share=$(( ${FUZZ_SECONDS:-80} / ${#targets[@]} ))
limit=(-max_total_time="$share")
if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs="$FUZZ_RUNS"); fi
for t in "${targets[@]}"; do
  read -r name maxlen dict <<<"$t"
  corpus="$FUZZ_DIR/corpus-${name//_/-}"
  mkdir -p "$corpus"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$FUZZ_DIR/fuzz_$name" "${limit[@]}" -max_len="$maxlen" -timeout=10 -rss_limit_mb=2048 \
    -dict="$dict" -print_final_stats=1 "$corpus"
done
