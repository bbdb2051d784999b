#!/usr/bin/env bash
# Builds the module, corvane-sim and its root folder (preset demo: no test or benchmark library
# needed), then flies the built-in demo and writes its 3-D view, build/demo/demo.html, to open
# in a browser. Installs the Debian packages it needs first if some are missing
# (scripts/packages.sh). Extra arguments go to corvane-sim (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh ensure demo
cmake --preset demo >/dev/null
cmake --build --preset demo
# The view goes to build/demo/demo.html unless the arguments name a file for it.
for argument in "$@"; do
  case $argument in --html | --html=*) exec build/demo/corvane-sim "$@" ;; esac
done
view=build/demo/demo.html
build/demo/corvane-sim --html "$view" "$@"
echo "The flight in 3-D: open $PWD/$view in a browser (it needs no network and no server)."
