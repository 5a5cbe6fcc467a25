#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The general decoder plug-in: quelda-probe decode of AAC, Opus, Vorbis, WMA,
# WavPack, TTA and Ogg FLAC files beside `ffmpeg -threads 1 -i FILE -f null -`
# on the same file (ratio ffmpeg/probe: 1.0 as fast as ffmpeg, above faster);
# then what the plug-in adds to `quelda-probe info` of a small WAVE file, by
# running the probe from a copy of the build folder with and without it.
# Best of N wall-clock times. Never decides whether CI passes.
# Usage: bench/decoders/av_vs_ffmpeg.sh [BIN_DIR] [SECONDS] [RUNS]
# With QUELDA_BENCH_RESULTS set, also appends tab-separated rows there for
# bench/report: name, our seconds, s, reference, reference seconds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${1:-$root/build/release/bin}"
seconds="${2:-120}"
runs="${3:-5}"
probe="$bin/quelda-probe"
[[ -x "$probe" ]] || { echo "no quelda-probe in $bin" >&2; exit 1; }
[[ -f "$bin/plugin/AvSource.so" ]] || { echo "no plugin/AvSource.so in $bin" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sox -R -r 44100 -c 2 -n -b 16 "$work/src16.wav" synth "$seconds" pinknoise vol 0.3
sox -R -r 96000 -c 2 -n -b 24 "$work/src24.wav" synth "$seconds" pinknoise vol 0.3
ffmpeg -v error -y -i "$work/src16.wav" -c:a aac -b:a 256k "$work/a.m4a"
opusenc --quiet "$work/src16.wav" "$work/a.opus"
oggenc -Q -q 6 -o "$work/a.ogg" "$work/src16.wav"
ffmpeg -v error -y -i "$work/src16.wav" -c:a wmav2 -b:a 192k "$work/a.wma"
wavpack -q -y "$work/src16.wav" -o "$work/a16.wv"
wavpack -q -y "$work/src24.wav" -o "$work/a24.wv"
ffmpeg -v error -y -i "$work/src24.wav" -c:a tta "$work/a24.tta"
flac -s -f --ogg "$work/src24.wav" -o "$work/a24.oga"
sox -R -r 44100 -c 2 -n -b 16 "$work/small.wav" synth 1 sine 440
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

printf '%-22s %10s %10s %10s\n' "file (${seconds}s)" "ffmpeg s" "probe s" "ffmpeg/probe"
row() {  # name file
  local name="$1" file="$2" t_ref t_probe
  t_ref=$(best ffmpeg -v error -threads 1 -i "$file" -f null -)
  t_probe=$(best "$probe" decode "$file" -o /dev/null)
  printf '%-22s %10s %10s %10.2f\n' "$name" "$t_ref" "$t_probe" \
    "$(awk -v r="$t_ref" -v p="$t_probe" 'BEGIN { print r / p }')"
  if [[ -n "${QUELDA_BENCH_RESULTS:-}" ]]; then
    printf 'probe decode %s (%ss)\t%s\ts\tffmpeg\t%s\n' "$name" "$seconds" "$t_probe" "$t_ref" >>"$QUELDA_BENCH_RESULTS"
  fi
}
row "AAC 44.1 256k" "$work/a.m4a"
row "Opus 48" "$work/a.opus"
row "Vorbis 44.1 q6" "$work/a.ogg"
row "WMA 44.1 192k" "$work/a.wma"
row "WavPack 44.1/16" "$work/a16.wv"
row "WavPack 96/24" "$work/a24.wv"
row "TTA 96/24" "$work/a24.tta"
row "Ogg FLAC 96/24" "$work/a24.oga"

# Start-up: the probe loads every plug-in module, so a copy without this one
# shows what it adds to a file it does not read.
for copy in with without; do
  mkdir -p "$work/$copy"
  cp "$probe" "$work/$copy/"
  cp -r "$bin/plugin" "$work/$copy/"
done
rm -f "$work/without/plugin/AvSource.so"
runs=$((runs * 4))
t_with=$(best "$work/with/quelda-probe" info "$work/small.wav")
t_without=$(best "$work/without/quelda-probe" info "$work/small.wav")
printf '%-22s %10s %10s %10s\n' "info small.wav" "without s" "with s" "added ms"
printf '%-22s %10s %10s %10.2f\n' "" "$t_without" "$t_with" \
  "$(awk -v a="$t_with" -v b="$t_without" 'BEGIN { print (a - b) * 1000 }')"
