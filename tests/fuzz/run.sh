#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each libFuzzer target of a fuzz build (-DVANTREL_FUZZ=ON) for a bounded
# time, starting from its seed corpus in tests/fuzz/corpus/. A broken
# invariant, a sanitizer report, a unit slower than 10 s or above 2 GiB of
# memory is a crash: the script then shows the end of the log and fails.
# New inputs go to BUILD/corpus/ and crashing ones to BUILD/crashes/, never
# into the repository.
# With VANTREL_STAGE_REPORT set to a file, a line with the number of targets
# run, passed and failed is added to it.
#
#   tests/fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
build=$1
seconds=${2:-60}
corpora=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/corpus

# The conversion target writes a small file per input: in memory where possible.
scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

targets=(record_line conversion)
passed=0
failed=0
report() {
  if [ -n "${VANTREL_STAGE_REPORT:-}" ]; then
    printf '%d targets: %d passed, %d failed, 0 skipped\n' \
      $((passed + failed)) "$passed" "$failed" >>"$VANTREL_STAGE_REPORT"
  fi
}

mkdir -p "$build/crashes"
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  log="$build/fuzz-$target.log"
  if ! TMPDIR="$scratch" "$build/tests/fuzz/${target}_fuzz" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target-" \
      "$build/corpus/$target" "$corpora/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzzing $target failed: the input is in $build/crashes/, the log in $log" >&2
    failed=1
    report
    exit 1
  fi
  passed=$((passed + 1))
  # Executions, their rate and the corpus growth, for the record.
  stats='^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)'
  echo "fuzz $target: $(grep -E "$stats" "$log" | sed 's/^stat:://' | tr -s ' \n' ' ')"
done
report
