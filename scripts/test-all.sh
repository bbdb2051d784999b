#!/usr/bin/env bash
# Builds and runs every check of the project: unit and end-to-end tests, the same under the
# sanitizers, the source format, and the stages below that need extra tools. Outside CI a stage
# whose tool is missing says so in one line and is skipped; with CI=true it fails instead.
set -euo pipefail
cd "$(dirname "$0")/.."

export CORVANE_WERROR="${CORVANE_WERROR:-ON}"
in_ci() { [ "${CI:-}" = "true" ]; }

missing=0
need() {  # need TOOL STAGE: true if TOOL is on PATH; otherwise reports and, in CI, fails.
  if command -v "$1" >/dev/null 2>&1; then return 0; fi
  if in_ci; then
    echo "error: $1 is not installed, and the $2 stage needs it" >&2
    missing=1
  else
    echo "note: $1 is not installed; skipping the $2 stage" >&2
  fi
  return 1
}

stage() { printf '\n==== %s ====\n' "$1"; }

stage "format"
if need clang-format format; then
  git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror
fi

stage "unit and end-to-end tests (dev)"
cmake --workflow --preset dev

stage "static analysis"
if need clang-tidy "static analysis"; then
  scripts/lint.sh
fi

stage "sanitizers (asan)"
cmake --workflow --preset asan

stage "benchmarks (a short smoke run)"
# The full run is scripts/bench.sh; here the bench build, the check that every aim-frame peer
# agrees with ours, and one pass through the host and a launch.
scripts/bench.sh --benchmark_filter='AimFrame|AimAtTarget/1$|HostStep/1$|Launch/10$' --benchmark_min_time=0.01

stage "fuzzing (bounded)"
if need clang++ fuzzing; then
  scripts/fuzz.sh
fi

stage "32-bit Windows build under wine"
if need i686-w64-mingw32-g++-posix "Windows" && need i686-w64-mingw32-objdump "Windows" && need wine "Windows"; then
  scripts/check-win32.sh
fi

[ "$missing" -eq 0 ] || exit 1
echo
echo "All checks passed."
