#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets and runs each on its corpus for N seconds, then
# prints the executions of every target. A target that finds a fault fails
# the run (its reproducer is left in the working folder).
# Usage: scripts/fuzz.sh [seconds-per-target]   (default 600)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
shopt -s nullglob
targets=("$root"/build/fuzz/bin/fuzz_*)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets"
  exit 0
fi
# One target per core at a time; each writes its own log.
jobs="$(nproc)"
names=()
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  corpus="$root/build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  short="${name#fuzz_}"
  seeds="$root/fuzz/$short/corpus"
  [[ -d "$seeds" ]] || seeds="$root/fuzz/${short%%_*}/corpus"
  echo "fuzz: $name for ${seconds}s"
  args=("$corpus")
  [[ -d "$seeds" ]] && args+=("$seeds")
  # Seeds made by the real encoders at build time.
  [[ -d "$root/build/fuzz/seeds/$name" ]] && args+=("$root/build/fuzz/seeds/$name")
  log="$root/build/fuzz/$name.log"
  rm -f "$log.status"
  (
    rc=0
    "$target" -max_total_time="$seconds" -print_final_stats=1 "${args[@]}" >"$log" 2>&1 || rc=$?
    echo "$rc" >"$log.status"
  ) &
  names+=("$name")
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
done
wait
summary=()
status=0
for name in "${names[@]}"; do
  log="$root/build/fuzz/$name.log"
  result=ok
  if [[ "$(cat "$log.status" 2>/dev/null)" != 0 ]]; then
    result=FAILED
    status=1
  fi
  echo "== $name"
  tail -n 12 "$log"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  summary+=("$(printf '%-24s %12s execs  %s' "$name" "${execs:-?}" "$result")")
done
echo "== fuzz: ${seconds}s per target, $jobs at a time"
printf '  %s\n' "${summary[@]}"
exit "$status"
