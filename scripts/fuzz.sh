#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time from its seed corpus.
#   FUZZ_SECONDS  time per fuzzer (default 60)
#   FUZZ_SEED     libFuzzer seed (default: a fresh one, printed so that a run can be replayed)
# A finding leaves its input in build/fuzz/findings/<fuzzer>/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
seed="${FUZZ_SEED:-$(( (RANDOM << 15 | RANDOM) + 1 ))}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

status=0
for fuzzer in build/fuzz/fuzz/*_fuzzer; do
  name="$(basename "$fuzzer" _fuzzer)"
  seeds="fuzz/corpus/$name"
  work="build/fuzz/corpus/$name"
  findings="build/fuzz/findings/$name"
  mkdir -p "$work" "$findings"
  echo "fuzzing $name for ${seconds}s with -seed=$seed (replay: FUZZ_SEED=$seed FUZZ_SECONDS=$seconds $0)"
  if ! "$fuzzer" -seed="$seed" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$seeds" >"build/fuzz/$name.log" 2>&1; then
    echo "error: $name found a failing input; see build/fuzz/$name.log and $findings/" >&2
    tail -n 30 "build/fuzz/$name.log" >&2
    status=1
  else
    grep -aE '^stat::number_of_executed_units' "build/fuzz/$name.log" || true
  fi
done
exit "$status"
