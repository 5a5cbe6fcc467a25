#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quelda-probe decode of a large 24-bit/96 kHz WAVE from the page cache, beside
# `cat FILE > /dev/null` and `ffmpeg -i FILE -f s24le -y /dev/null`. Prints the
# best of N wall-clock times and the ratios. Never decides whether CI passes.
# Usage: bench/probe/decode_vs_reference.sh [BIN_DIR] [SECONDS] [RUNS]
# With QUELDA_BENCH_RESULTS set, also appends tab-separated rows there for
# bench/report: name, our seconds, s, reference, reference seconds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${1:-$root/build/release/bin}"
seconds="${2:-120}"
runs="${3:-5}"
probe="$bin/quelda-probe"
[[ -x "$probe" ]] || { echo "no quelda-probe in $bin" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
file="$work/large_24_96.wav"
sox -n -r 96000 -b 24 -c 2 "$file" synth "$seconds" sine 100-20000 vol 0.5
cat "$file" >/dev/null  # into the page cache

best() {  # best wall time in seconds of "$@" over $runs runs
  local best="" t
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    if [[ -z "$best" ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  printf '%.4f' "$best"
}

size=$(stat -c %s "$file")
t_cat=$(best sh -c "cat '$file' > /dev/null")
t_ffmpeg=$(best ffmpeg -v error -i "$file" -f s24le -y /dev/null)
t_probe=$(best "$probe" decode "$file" -o /dev/null --bits 24)
t_probe_ram=$(best "$probe" decode "$file" -o /dev/null --bits 24 --ram)

calc() { awk "BEGIN { print $1 }"; }
mb=$(calc "$size / 1048576")
printf '%-34s %10s %10s %12s\n' "command ($(printf '%.0f' "$mb") MiB, ${seconds}s 24/96 stereo)" "seconds" "MiB/s" "x cat"
row() { printf '%-34s %10s %10.0f %12.2f\n' "$1" "$2" "$(calc "$mb / $2")" "$(calc "$2 / $t_cat")"; }
row "cat FILE > /dev/null" "$t_cat"
row "ffmpeg -f s24le /dev/null" "$t_ffmpeg"
row "quelda-probe decode --bits 24" "$t_probe"
row "quelda-probe decode --bits 24 --ram" "$t_probe_ram"
printf 'quelda-probe / ffmpeg: %.2f (streaming), %.2f (--ram)\n' \
  "$(calc "$t_probe / $t_ffmpeg")" "$(calc "$t_probe_ram / $t_ffmpeg")"
if [[ -n "${QUELDA_BENCH_RESULTS:-}" ]]; then
  label="probe decode ${seconds}s 24/96 WAVE"
  printf '%s\t%s\ts\t%s\t%s\n' "$label" "$t_probe" "ffmpeg -f s24le" "$t_ffmpeg" \
    "$label --ram" "$t_probe_ram" "ffmpeg -f s24le" "$t_ffmpeg" \
    "$label" "$t_probe" "cat" "$t_cat" >>"$QUELDA_BENCH_RESULTS"
fi
