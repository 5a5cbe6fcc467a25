#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets and runs each on its corpus for N seconds.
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
  "$target" -max_total_time="$seconds" -print_final_stats=1 "${args[@]}" 2>&1 | tail -n 12
done
