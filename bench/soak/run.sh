#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The soak on the release build and under AddressSanitizer + LeakSanitizer +
# UBSan (the asan preset). Builds what is missing, runs both, prints both
# reports and how each run ended. The soak mostly waits on the device clock,
# so the sanitizer run takes about as long and runs the same number of
# commands unless ASAN_COMMANDS says fewer.
# Usage: bench/soak/run.sh [SEED] [COMMANDS]      (default: a random seed, 1000)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seed="${1:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
commands="${2:-1000}"
asan_commands="${ASAN_COMMANDS:-1000}"

build() {  # preset
  [[ -f "$root/build/$1/build.ninja" ]] || cmake --preset "$1" -S "$root" >/dev/null || return 1
  cmake --build "$root/build/$1" -j2 --target bench_soak OutputEngine DecoderHost WaveSource FlacSource \
    Mp3Source DsfSource >/dev/null
}

status=0
run() {  # preset commands
  local preset="$1" n="$2"
  echo "=== $preset: $n commands, seed $seed"
  if ! build "$preset"; then
    echo "=== $preset: build failed"
    status=1
    return
  fi
  # Leaks are reported when the program exits; a leak makes the exit non-zero.
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1" \
    nice -n 10 "$root/build/$preset/bin/bench_soak" --seed "$seed" --commands "$n" --baseline
  local rc=$?
  case $rc in
    0) echo "=== $preset: exit 0 (no deadlock, no crash, no leak reported)" ;;
    3) echo "=== $preset: exit 3 (DEADLOCK, see above)"; status=1 ;;
    *) echo "=== $preset: exit $rc (crash, sanitizer finding or leak, see above)"; status=1 ;;
  esac
}

run release "$commands"
run asan "$asan_commands"
exit $status
