#!/usr/bin/env bash
# Builds the module, corvane-sim and its root folder (preset demo: no test or benchmark library
# needed), then flies the built-in demo. Installs the Debian packages it needs first if some
# are missing (scripts/packages.sh). Extra arguments go to corvane-sim (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh ensure demo
cmake --preset demo >/dev/null
cmake --build --preset demo
exec build/demo/corvane-sim "$@"
