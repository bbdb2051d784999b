#!/usr/bin/env bash
# Configures and builds the benchmark preset (Release, -O2), then runs corvane-bench. Arguments
# go to corvane-bench unchanged, e.g. --benchmark_filter=AimFrame or --benchmark_format=json
# (which prints pure JSON and no summary table).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
# The module file is found next to the executable's build tree; run from anywhere.
exec build/bench/bench/corvane-bench "$@"
