#!/usr/bin/env bash
# Static checks of .clang-tidy over every source of the dev build; any finding fails the run.
# Needs the dev build's compile_commands.json (cmake --preset dev).
set -euo pipefail
cd "$(dirname "$0")/.."

database=build/dev/compile_commands.json
[ -f "$database" ] || cmake --preset dev >/dev/null
sources=$(git ls-files '*.cpp' | while read -r file; do
  grep -q "\"file\": \"$PWD/$file\"" "$database" && echo "$file"
done)
findings=$(echo "$sources" | xargs -P "$(nproc)" -n 2 clang-tidy -p build/dev --quiet 2>&1 |
  grep -E "^$PWD/.*: (warning|error):" | sort -u || true)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "error: clang-tidy found $(echo "$findings" | wc -l) problem(s)" >&2
  exit 1
fi
echo "clang-tidy: $(echo "$sources" | wc -l) files clean"
