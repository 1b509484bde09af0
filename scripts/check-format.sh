#!/usr/bin/env bash
# Every C++ file of the project is formatted as .clang-format says.
# Prints the files that are not and fails; `clang-format -i <file>` mends one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
formatter=$(command -v clang-format || command -v clang-format-14 || true)
[ -n "$formatter" ] || { echo "format: clang-format is not installed (scripts/setup.sh installs it)" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find client common receiver tallyport tests bench -name '*.cpp' -o -name '*.h')
bad=$("$formatter" --dry-run --Werror "${files[@]}" 2>&1 | grep -oE '^[^:]+\.(cpp|h):[0-9]+' | cut -d: -f1 | sort -u || true)
if [ -n "$bad" ]; then
  echo "format: these files differ from .clang-format:" >&2
  echo "$bad" >&2
  exit 1
fi
echo "format: ${#files[@]} files conform"
