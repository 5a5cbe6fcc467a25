#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A large playlist in quelda-play and in the window: a .ppl of 10,000 and
# 100,000 plain entries (hard links to one short WAVE file, no stored title
# or length), page cache warm. Prints, per program and size, milliseconds
# from start to the first "state playing" line (quelda-play) or to the window
# shown with the list (quelda, offscreen), to every entry having its length
# (quelda-play runs in Expand to RAM, whose track changes do not race a loaded
# machine the way a gapless preload can),
# and the peak resident memory. Never decides whether CI passes.
# Usage: bench/logic/large_playlist.sh [BIN_DIR] [COUNTS...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${1:-$root/build/release/bin}"
shift || true
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(10000 100000)
[[ -x "$bin/quelda-play" ]] || { echo "no quelda-play in $bin" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Config, the window's single-instance socket and its settings stay in here.
export XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/none" TMPDIR="$work" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME"
sox -R -r 44100 -c 2 -n -b 16 "$work/one.wav" synth 0.05 sine 440 vol 0.1
now() { date +%s%N; }

# run NAME READY_PATTERN COMMAND...: times to READY_PATTERN and to the
# "every length" line in the program's output (standard output and error).
run() {
  local name=$1 ready=$2
  shift 2
  local out="$work/out" start shown="" parsed="" child lengths=no
  grep -qa 'lengths read\|every entry has its length' "$1" && lengths=yes
  # Emptied first: the shell opens the redirection only once the job runs,
  # and the loop below must not see the previous run's lines.
  : >"$out"
  start=$(now)
  /usr/bin/time -f '%M' -o "$work/peak" "$@" >"$out" 2>&1 &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    [[ -z $shown ]] && grep -q "$ready" "$out" && shown=$(now)
    [[ -z $parsed ]] && grep -q 'lengths read\|every entry has its length' "$out" && parsed=$(now)
    [[ -n $shown && -n $parsed ]] && break
    # A program that reads every file before it starts prints no such line.
    [[ -n $shown && $lengths == no ]] && break
    sleep 0.005
  done
  child=$(pgrep -P "$pid" || true)
  [[ -n $child ]] && kill -INT "$child" 2>/dev/null || true
  sleep 0.5
  [[ -n $child ]] && kill -KILL "$child" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  ms() { [[ -n $1 ]] && echo "$((($1 - start) / 1000000)) ms" || echo "-"; }
  printf '%-12s %6d entries: ready %s, every length %s, peak %d KiB\n' "$name" "$n" "$(ms "$shown")" \
    "$(ms "$parsed")" "$(tail -n1 "$work/peak" 2>/dev/null || echo 0)"
}

for n in "${counts[@]}"; do
  list="$work/list$n.ppl"
  python3 - "$work" "$n" "$list" <<'PY'
import os, shutil, sys
work, n, listing = sys.argv[1], int(sys.argv[2]), sys.argv[3]
lib = os.path.join(work, "lib%d" % n)
os.makedirs(lib)
with open(listing, "w", newline="") as out:
    for i in range(n):
        path = os.path.join(lib, "track%06d.wav" % i)
        # A file takes at most 65,000 links: a fresh copy every 50,000.
        source = os.path.join(lib, "source%d.wav" % (i // 50000))
        if i % 50000 == 0:
            shutil.copyfile(os.path.join(work, "one.wav"), source)
        os.link(source, path)
        out.write('"%s","","",0\r\n' % path)
PY
  cat "$list" >/dev/null
  for pass in warm measured; do
    if [[ $pass == warm ]]; then
      "$bin/quelda-play" --device "Quelda Virtual Driver" "$list" >/dev/null 2>&1 &
      sleep 2
      kill -INT $! 2>/dev/null || true
      wait $! 2>/dev/null || true
      continue
    fi
    run quelda-play '^state playing' "$bin/quelda-play" --debug --ram 64 --device "Quelda Virtual Driver" "$list"
    if [[ -x "$bin/quelda" ]]; then
      run quelda 'window shown' "$bin/quelda" --debug "$list"
    fi
  done
  rm -rf "$work/lib$n"
done
