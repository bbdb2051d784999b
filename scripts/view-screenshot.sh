#!/usr/bin/env bash
# A screenshot of the demo's 3-D view as a person sees it opened from disk, by headless
# Chromium (the one CORVANE_CHROMIUM names, or chromium on PATH): docs/view.png for the README.
#   scripts/view-screenshot.sh [OUTPUT.png] [FRAGMENT]
# FRAGMENT is the view's state as its address holds it, e.g. "#step=150&lines=1".
set -euo pipefail
cd "$(dirname "$0")/.."
output=$(realpath -m "${1:-docs/view.png}")
fragment=${2:-#lines=1}
chromium=${CORVANE_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$chromium" ]; then
  echo "error: no chromium on PATH (Debian package chromium), and CORVANE_CHROMIUM names none" >&2
  exit 1
fi
scripts/demo.sh --quiet >/dev/null
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# Chromium cannot start its sandbox as root; everyone else keeps it.
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
"$chromium" --headless "${sandbox[@]}" --enable-unsafe-swiftshader --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$profile" --window-size=1280,800 \
  --virtual-time-budget=3000 --screenshot="$output" "file://$PWD/build/demo/demo.html$fragment" 2>/dev/null
echo "wrote $output"
