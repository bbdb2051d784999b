#!/usr/bin/env bash
# Makes three.bundle.min.js, the one minified file of three.js that corvane-sim's HTML view
# embeds, from the versions package-lock.json pins: npm ci, then esbuild on three-entry.js. The
# licence comments of what it bundles stay at the file's end; LICENSE.three.txt beside it is
# three.js's licence file as the package ships it.
#   viewer/bundle.sh           rebuilds the kept files in place
#   viewer/bundle.sh --check   rebuilds them elsewhere and fails if the kept ones differ
set -euo pipefail
cd "$(dirname "$0")"

check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *)
    echo "usage: viewer/bundle.sh [--check]" >&2
    exit 2
    ;;
esac

npm ci --no-audit --no-fund --loglevel=error
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One IIFE with a global, so that the page can hold it in a plain <script> and the view's own
# code, embedded as it is, can use it; ES2020 is what every browser with WebGL 2 runs.
npx --no-install esbuild three-entry.js --bundle --minify --format=iife --global-name=CorvaneThree \
  --target=es2020 --legal-comments=eof --charset=ascii --log-level=warning --outfile="$out/three.bundle.min.js"
cp node_modules/three/LICENSE "$out/LICENSE.three.txt"

if $check; then
  status=0
  for file in three.bundle.min.js LICENSE.three.txt; do
    if ! cmp -s "$out/$file" "$file"; then
      echo "error: viewer/$file is not what viewer/bundle.sh makes from package-lock.json; run viewer/bundle.sh and commit the result" >&2
      status=1
    fi
  done
  [ $status -eq 0 ] && echo "viewer/bundle.sh: the kept bundle is what the lock file makes ($(wc -c <three.bundle.min.js) bytes)"
  exit $status
fi
cp "$out/three.bundle.min.js" "$out/LICENSE.three.txt" .
echo "viewer/bundle.sh: wrote viewer/three.bundle.min.js ($(wc -c <three.bundle.min.js) bytes) and viewer/LICENSE.three.txt"
