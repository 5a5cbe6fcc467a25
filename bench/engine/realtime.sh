#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Real-time fill figures: 44.1 kHz/16-bit, 384 kHz/32-bit, DSD256 native and
# DSD128 converted to 352.8 kHz PCM, 512-frame buffers, with the other core
# kept busy. Failed fills counted at the very end may fall in the moment
# between the decoder host letting go of its tracks and the device closing.
# Usage: bench/engine/realtime.sh [seconds per run]   (default 20; 600 for the full run)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-20}"
bin="$root/build/release/bin"
work="$(mktemp -d)"
trap 'kill $busy 2>/dev/null || true; rm -rf "$work"' EXIT
sox -r 44100 -c 2 -n -b 16 "$work/cd.wav" synth 30 sine 100-10000 vol 0.5
sox -r 384000 -c 2 -n -b 32 "$work/hires.wav" synth 10 sine 100-40000 vol 0.5
"$bin/bench_make_dsf" "$work/dsd256.dsf" 11289600 10
"$bin/bench_make_dsf" "$work/dsd128.dsf" 5644800 10
# Keep one core busy for the whole run.
(while :; do :; done) &
busy=$!
"$bin/bench_realtime_fill" "$work/cd.wav" "$seconds"
"$bin/bench_realtime_fill" "$work/hires.wav" "$seconds"
"$bin/bench_realtime_fill" "$work/dsd256.dsf" "$seconds" native
"$bin/bench_realtime_fill" "$work/dsd128.dsf" "$seconds" pcm
