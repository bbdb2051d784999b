#!/usr/bin/env bash
# Lints the view's own JavaScript (viewer/guard.js, viewer/view.js, the bundle's entry) and the
# browser tests (tests/viewer/) with ESLint as package-lock.json pins it (npm ci in viewer/
# first; viewer/bundle.sh does that too). Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x viewer/node_modules/.bin/eslint ] || npm --prefix viewer ci --no-audit --no-fund --loglevel=error
viewer/node_modules/.bin/eslint --max-warnings 0 -c viewer/eslint.config.mjs viewer tests/viewer bench/view_bench.mjs
echo "eslint: the view's, its tests' and its benchmark's JavaScript is clean"
