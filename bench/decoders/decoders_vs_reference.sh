#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quelda-probe decode of an MP3, an ALAC and a FLAC file beside the reference
# decoder of each format decoding the same file to nowhere (mpg123 -t,
# ffmpeg -threads 1 -f null, flac -t). Prints the best of N wall-clock times and the
# ratio reference/probe (1.0: as fast as the reference; above: faster).
# Never decides whether CI passes.
# Usage: bench/decoders/decoders_vs_reference.sh [BIN_DIR] [SECONDS] [RUNS]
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

sox -R -r 44100 -c 2 -n -b 16 "$work/src16.wav" synth "$seconds" pinknoise vol 0.3
sox -R -r 96000 -c 2 -n -b 24 "$work/src24.wav" synth "$seconds" pinknoise vol 0.3
lame --quiet -V 2 "$work/src16.wav" "$work/a.mp3"
ffmpeg -v error -y -i "$work/src16.wav" -c:a alac -sample_fmt s16p "$work/a16.m4a"
ffmpeg -v error -y -i "$work/src24.wav" -c:a alac -sample_fmt s32p "$work/a24.m4a"
flac -s -f "$work/src16.wav" -o "$work/a16.flac"
flac -s -f "$work/src24.wav" -o "$work/a24.flac"
rm -f "$work"/src*.wav
cat "$work"/* >/dev/null  # into the page cache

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

printf '%-22s %-34s %10s %10s %8s\n' "file (${seconds}s)" "reference" "ref s" "probe s" "ref/probe"
row() {  # name file reference-command...
  local name="$1" file="$2"
  shift 2
  local t_ref t_probe
  t_ref=$(best "$@")
  t_probe=$(best "$probe" decode "$file" -o /dev/null)
  printf '%-22s %-34s %10s %10s %8.2f\n' "$name" "$(basename "$1")" "$t_ref" "$t_probe" \
    "$(awk -v r="$t_ref" -v p="$t_probe" 'BEGIN { print r / p }')"
  if [[ -n "${QUELDA_BENCH_RESULTS:-}" ]]; then
    printf 'probe decode %s (%ss)\t%s\ts\t%s\t%s\n' "$name" "$seconds" "$t_probe" "$(basename "$1")" "$t_ref" \
      >>"$QUELDA_BENCH_RESULTS"
  fi
}
row "MP3 VBR 44.1/16" "$work/a.mp3" mpg123 -q -t --no-gapless "$work/a.mp3"
# One decoding thread, as ours: ffmpeg otherwise spreads ALAC frames over
# every core, which a player that must hand over each packet at once cannot.
row "ALAC 44.1/16" "$work/a16.m4a" ffmpeg -v error -threads 1 -i "$work/a16.m4a" -f null -
row "ALAC 96/24" "$work/a24.m4a" ffmpeg -v error -threads 1 -i "$work/a24.m4a" -f null -
row "FLAC 44.1/16" "$work/a16.flac" flac -s -t "$work/a16.flac"
row "FLAC 96/24" "$work/a24.flac" flac -s -t "$work/a24.flac"
