#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one label's tests N times while a busy loop per core competes for the
# processor, then prints the failures per test and their total.
# Usage: scripts/stress-tests.sh N LABEL [preset]   (preset: release)
# The preset must be built; under tsan the run turns off address
# randomisation where it can, as .ci/run does.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
runs="${1:?usage: stress-tests.sh N LABEL [preset]}"
label="${2:?usage: stress-tests.sh N LABEL [preset]}"
preset="${3:-release}"
jobs="$(nproc)"

load=()
stop_load() {
  local pid
  for pid in "${load[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap stop_load EXIT
for ((i = 0; i < jobs; ++i)); do
  (while :; do :; done) &
  load+=($!)
done

prefix=()
if [[ "$preset" == tsan ]]; then
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
  if setarch "$(uname -m)" -R true 2>/dev/null; then prefix=(setarch "$(uname -m)" -R); fi
fi
if [[ "$preset" == asan ]]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi

log="build/$preset/Testing/Temporary/LastTestsFailed.log"
declare -A failures=()
total=0
for ((run = 1; run <= runs; ++run)); do
  rm -f "$log"
  if "${prefix[@]}" ctest --preset "$preset" -L "$label" -j "$jobs" --output-on-failure >"build/$preset/stress-run-$run.log" 2>&1; then
    echo "stress: run $run/$runs passed"
    rm -f "build/$preset/stress-run-$run.log"
    continue
  fi
  echo "stress: run $run/$runs failed (build/$preset/stress-run-$run.log)"
  if [[ -s "$log" ]]; then
    while IFS= read -r line; do
      name="${line#*:}"
      failures["$name"]=$((${failures["$name"]:-0} + 1))
      total=$((total + 1))
    done <"$log"
  else
    failures["(no test named: see the run's log)"]=$((${failures["(no test named: see the run's log)"]:-0} + 1))
    total=$((total + 1))
  fi
done

echo "== stress: $runs runs of label '$label' in $preset under a load of $jobs busy loops"
for name in "${!failures[@]}"; do printf '  %4d  %s\n' "${failures[$name]}" "$name"; done | sort -rn
echo "  total failures: $total"
((total == 0))
