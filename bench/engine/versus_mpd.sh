#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU seconds and wake-ups per second while playing in real time, ours beside
# MPD (its null output, paced like a device), on the same files: FLAC 96/24,
# DSD64 native, DSD128 converted to 352.8 kHz PCM. Each player plays for a
# warm-up, then is measured over the next SECONDS from /proc: user+system
# time of the whole process and voluntary context switches of every thread
# (our bench driver's own 20 ms polling thread is left out of our figure;
# a thread that ends inside the window is not counted).
# Usage: bench/engine/versus_mpd.sh [seconds]   (default 30)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-30}"
warm=3
bin="$root/build/release/bin"
work="$(mktemp -d)"
mpdpid=""
trap '[ -n "$mpdpid" ] && kill "$mpdpid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/music"
total=$((seconds + warm + 10))
sox -r 96000 -c 2 -n -b 24 "$work/music/hires.flac" synth "$total" sine 100-20000 vol 0.5
"$bin/bench_make_dsf" "$work/music/dsd64.dsf" 2822400 "$total"
"$bin/bench_make_dsf" "$work/music/dsd128.dsf" 5644800 "$total"
tick=$(getconf CLK_TCK)

cpu() { awk -v t="$tick" '{ print ($14 + $15) / t }' "/proc/$1/stat"; }
# "tid switches" of every thread but the one named $2 (empty: all), sorted.
switches() {
  local task n
  for task in /proc/"$1"/task/*; do
    [ -n "$2" ] && [ "$task" = "/proc/$1/task/$1" ] && continue
    n=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null || true)
    [ -n "$n" ] && echo "${task##*/} $n"
  done | sort
}
# Threads alive at both looks count their difference, threads started
# between them all of theirs; a thread that ended in between is not counted.
measure() {  # pid, skip-main
  local c0 c1
  sleep "$warm"
  c0=$(cpu "$1"); switches "$1" "$2" >"$work/s0"
  sleep "$seconds"
  c1=$(cpu "$1"); switches "$1" "$2" >"$work/s1"
  local woken
  woken=$(join -a 2 -e 0 -o 0,1.2,2.2 "$work/s0" "$work/s1" | awk '{ sum += $3 - $2 } END { print sum + 0 }')
  awk -v a="$c0" -v b="$c1" -v w="$woken" -v s="$seconds" \
    'BEGIN { printf "%.2f s CPU, %.0f wake-ups/s", b - a, w / s }'
}

ours() {  # file, mode
  "$bin/bench_realtime_fill" "$work/music/$1" $((seconds + warm + 2)) $2 >"$work/ours.log" 2>&1 &
  local pid=$!
  echo "ours $1 ${2:-}: $(measure $pid main)"
  wait $pid || true
  grep -q switches "$work/ours.log" || { echo "our player failed:" >&2; grep -v INFO "$work/ours.log" | tail -5 >&2; }
}

mpdrun() {  # file, output format ("" for the file's own)
  cat >"$work/mpd.conf" <<CONF
music_directory "$work/music"
db_file "$work/mpd.db"
pid_file "$work/mpd.pid"
bind_to_address "$work/mpd.sock"
audio_output {
  type "null"
  name "null"
  sync "yes"
  ${2:+format "$2"}
}
CONF
  mpd --no-daemon "$work/mpd.conf" >"$work/mpd.log" 2>&1 &
  mpdpid=$!
  for _ in $(seq 600); do [ -S "$work/mpd.sock" ] && break; sleep 0.05; done
  [ -S "$work/mpd.sock" ] || { echo "mpd did not start:" >&2; tail -3 "$work/mpd.log" >&2; kill "$mpdpid"; return; }
  mpc -q -h "$work/mpd.sock" update --wait
  mpc -q -h "$work/mpd.sock" clear
  mpc -q -h "$work/mpd.sock" add "$1"
  mpc -q -h "$work/mpd.sock" play
  echo "mpd  $1 ${2:-}: $(measure $mpdpid "")"
  kill "$mpdpid"; wait "$mpdpid" 2>/dev/null || true; mpdpid=""
  rm -f "$work/mpd.sock" "$work/mpd.pid"
}

ours hires.flac ""
mpdrun hires.flac ""
ours dsd64.dsf native
mpdrun dsd64.dsf ""
ours dsd128.dsf pcm
mpdrun dsd128.dsf "352800:24:2"
