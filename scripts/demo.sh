#!/usr/bin/env bash
# Builds the module and the stand-in host, then flies the built-in demo. Extra arguments go to
# corvane-sim (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/corvane-sim "$@"
