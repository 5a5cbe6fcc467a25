#!/usr/bin/env bash
# quelda-play over a playlist of 10,000 and 100,000 entries (hard links to one
# short WAVE file, page cache warm, fast virtual clock): seconds from start to
# the first "state playing" line, to the line saying every entry has its
# length (when the player prints one), and the peak resident memory.
# Never decides whether CI passes.
# Usage: bench/logic/large_playlist.sh [BIN_DIR] [COUNTS...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${1:-$root/build/release/bin}"
shift || true
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(10000 100000)
play="$bin/quelda-play"
[[ -x "$play" ]] || { echo "no quelda-play in $bin" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/none"
mkdir -p "$XDG_CONFIG_HOME"

sox -R -r 44100 -c 2 -n -b 16 "$work/one.wav" synth 0.05 sine 440 vol 0.1
now() { date +%s%N; }

for n in "${counts[@]}"; do
  lib="$work/lib$n"
  mkdir -p "$lib"
  list="$work/list$n.ppl"
  # Plain paths: no stored title or length, so every length comes from parsing.
  for ((i = 0; i < n; ++i)); do
    ln "$work/one.wav" "$lib/track$i.wav"
    printf '"%s","","",0\r\n' "$lib/track$i.wav"
  done >"$list"
  cat "$list" >/dev/null
  for run in warm measured; do
    out="$work/out$n"
    start=$(now)
    /usr/bin/time -f 'peak_kib %M' -o "$work/time$n" "$play" --fast --debug "$list" >"$out" 2>"$work/err$n" &
    pid=$!
    playing="" parsed=""
    while kill -0 "$pid" 2>/dev/null; do
      [[ -z $playing ]] && grep -q '^state playing' "$out" && playing=$(now)
      if [[ -z $parsed ]] && grep -q '^lengths read' "$out"; then
        parsed=$(now)
      fi
      [[ -n $playing && -n $parsed ]] && break
      # Without a background parse no such line comes: every length was read
      # before playback started.
      [[ -n $playing ]] && (($(now) - playing > 3000000000)) && break
      sleep 0.005
    done
    child=$(pgrep -P "$pid" || true)
    [[ -n $child ]] && kill -INT "$child" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [[ $run == warm ]] && continue
    ms() { [[ -n $1 ]] && echo "$(((($1 - start)) / 1000000)) ms" || echo "-"; }
    printf '%6d entries: first playing %s, every length %s, %s\n' "$n" "$(ms "$playing")" "$(ms "$parsed")" \
      "$(grep peak_kib "$work/time$n")"
  done
  rm -rf "$lib"
done
