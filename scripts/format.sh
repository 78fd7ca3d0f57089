#!/usr/bin/env bash
# Formats every tracked .cpp and .h with clang-format 14 and the repository's .clang-format;
# with --check, changes nothing and fails naming each file that is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || true)
[ -n "$format" ] || { echo "clang-format-14 is not installed (apt-get install clang-format-14)"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
    "$format" --dry-run -Werror "${files[@]}"
    echo "formatting: ${#files[@]} files as clang-format leaves them"
else
    "$format" -i "${files[@]}"
fi
