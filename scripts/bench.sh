#!/usr/bin/env bash
# Configures and builds the benchmark preset (Release, -O2), then runs corvane-bench. Arguments
# go to corvane-bench unchanged, e.g. --benchmark_filter=AimFrame or --benchmark_format=json
# (which prints pure JSON and no summary table).
set -euo pipefail
cd "$(dirname "$0")/.."

# The build's own output would mix with the JSON on stdout; it is shown only if the build fails.
build_log="$(mktemp)"
trap 'rm -f "$build_log"' EXIT
if ! { cmake --preset bench && cmake --build --preset bench; } >"$build_log" 2>&1; then
  cat "$build_log" >&2
  echo "scripts/bench.sh: the bench build failed" >&2
  exit 1
fi
build/bench/bench/corvane-bench "$@"
