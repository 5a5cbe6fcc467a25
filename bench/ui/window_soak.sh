#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window over many track changes: a list of short WAVE files played
# through on the virtual device under Xvfb and openbox, with repeat on so
# the list wraps. Prints the window's resident memory once the first track
# plays and after every quarter of the changes, and the growth per change.
# The changes are real ones (gapless joins between files of one format),
# counted from the window's debug output. Never decides whether CI passes.
# Usage: bench/ui/window_soak.sh [BIN_DIR] [CHANGES] [FILES]
set -euo pipefail
# A session bus of its own, so MPRIS publishes every change as on a desktop.
if [[ -z ${QUELDA_SOAK_BUS:-} ]] && command -v dbus-run-session >/dev/null; then
  QUELDA_SOAK_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${1:-$root/build/release/bin}"
changes="${2:-2000}"
files="${3:-10}"
[[ -x "$bin/quelda" ]] || { echo "no quelda in $bin" >&2; exit 1; }
for tool in Xvfb openbox sox xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: the first free number from a spread start.
display=""
for ((n = 200 + $$ % 300; n < 200 + $$ % 300 + 40; n++)); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    DISPLAY=":$n" xprop -root >/dev/null 2>&1 && { display=":$n"; break; }
    sleep 0.05
  done
  [[ -n $display ]] && break
done
[[ -n $display ]] || { echo "no X server could be started" >&2; exit 1; }
export DISPLAY=$display
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

# Config, the single-instance socket and the kept list stay in here.
export XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/none" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
config="$XDG_CONFIG_HOME/Orvane Corporation/Quelda"
mkdir -p "$config"
printf '[Quelda Virtual Driver]\n' >"$config/drivers.ini"
: >"$config/devices.ini"
printf '[Config]\nDevice=Quelda Virtual Driver\nRepeatMode=1\n' >"$config/config.ini"
# 0.1 s each: a change about every tenth of a second of the device's clock.
list=()
for ((i = 0; i < files; i++)); do
  f="$work/t$i.wav"
  sox -R -r 44100 -c 2 -n -b 16 "$f" synth 0.1 sine $((300 + 40 * i)) vol 0.2
  list+=("$f")
done

rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
# Track changes so far: each entry that starts playing prints a state line.
count() { grep -c 'changePlayStatus play' "$work/out" 2>/dev/null || true; }

"$bin/quelda" --debug "${list[@]}" >"$work/out" 2>&1 &
qpid=$!
pids+=("$qpid")
# Only once it is up: with no window running, `quelda --play` would start one.
for _ in $(seq 600); do
  grep -q 'window shown' "$work/out" && break
  sleep 0.05
done
grep -q 'window shown' "$work/out" || { echo "the window did not come up:" >&2; tail -n 20 "$work/out" >&2; exit 1; }
"$bin/quelda" --play >/dev/null 2>&1
for _ in $(seq 200); do
  [[ $(count) -ge 1 ]] && break
  sleep 0.05
done
[[ $(count) -ge 1 ]] || { echo "the window did not start playing:" >&2; tail -n 20 "$work/out" >&2; exit 1; }
# Warm up over one pass of the list, then measure from there.
while [[ $(count) -lt $((files + 1)) ]]; do
  kill -0 "$qpid" 2>/dev/null || { echo "the window ended" >&2; exit 1; }
  sleep 0.2
done
start_count=$(count)
start_rss=$(rss "$qpid")
printf 'changes %6d  rss %7d KiB\n' 0 "$start_rss"
for quarter in 1 2 3 4; do
  target=$((start_count + changes * quarter / 4))
  while [[ $(count) -lt $target ]]; do
    kill -0 "$qpid" 2>/dev/null || { echo "the window ended" >&2; exit 1; }
    sleep 0.2
  done
  printf 'changes %6d  rss %7d KiB\n' $(($(count) - start_count)) "$(rss "$qpid")"
done
end_rss=$(rss "$qpid")
done_changes=$(($(count) - start_count))
awk -v a="$start_rss" -v b="$end_rss" -v n="$done_changes" \
  'BEGIN { printf "growth %d KiB over %d changes: %.2f KiB per change\n", b - a, n, (b - a) / n }'
