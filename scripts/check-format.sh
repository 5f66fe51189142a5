#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the project's .clang-format.
# `scripts/check-format.sh --fix` rewrites them instead. Files not yet added
# to git count too, so that a new file is formatted before it is committed.
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format)}
if [ "${1:-}" = "--fix" ]; then
  git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h' | xargs -0 -n 40 -P "$(nproc)" "$CLANG_FORMAT" -i
  exit 0
fi
bad=$(git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h' \
  | xargs -0 -n 40 -P "$(nproc)" "$CLANG_FORMAT" --dry-run 2>&1 \
  | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  echo "$bad"
  echo "$(echo "$bad" | wc -l) file(s) differ from .clang-format; run scripts/check-format.sh --fix"
  exit 1
fi
echo "format holds ($(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | wc -l) files)"
