#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# First scan and unchanged rescan of a generated music tree: quelda-daemon's
# library against Debian's mpd (its own config, simple database, null output),
# in the same run on the same tree.
# Usage: bench/library/scan_bench.sh BIN_DIR [FILES]   (FILES: default 2000,
# half 1 s FLAC 44.1/16 with tags, half 1 s MP3 128k, ten to a folder)
set -euo pipefail
BIN=$(realpath "$1")
FILES=${2:-2000}
ROOT=$(mktemp -d /tmp/quelda-scan-bench.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$ROOT"
}
trap cleanup EXIT

MUSIC=$ROOT/music
mkdir -p "$MUSIC" "$ROOT/seed"
sox -n -r 44100 -b 16 -c 2 "$ROOT/seed/t.wav" synth 1 sine 440 vol 0.3
flac -s -T ARTIST=Bench -T ALBUM=Generated -T TITLE=Tone -T TRACKNUMBER=1 "$ROOT/seed/t.wav" -o "$ROOT/seed/t.flac"
lame --quiet -b 128 --ta Bench --tl Generated --tt Tone "$ROOT/seed/t.wav" "$ROOT/seed/t.mp3"
for ((i = 0; i < FILES; i++)); do
  folder=$MUSIC/a$((i / 100))/f$((i / 10))
  [ -d "$folder" ] || mkdir -p "$folder"
  if ((i % 2 == 0)); then cp "$ROOT/seed/t.flac" "$folder/$i.flac"; else cp "$ROOT/seed/t.mp3" "$folder/$i.mp3"; fi
done
SIZE=$(du -sh "$MUSIC" | cut -f1)

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
now() { date +%s.%N; }
# Waits until the server on port $1 answers, has no update under way and lists $2 songs.
wait_scanned() {
  until mpc -p "$1" stats >/dev/null 2>&1; do sleep 0.01; done
  while :; do
    local status songs
    status=$(mpc -p "$1" status 2>/dev/null || true)
    songs=$(mpc -p "$1" stats 2>/dev/null | awk '/^Songs:/ {print $2}')
    if [[ $status != *Updating* && $songs == "$2" ]]; then break; fi
    sleep 0.02
  done
}
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }

# Ours: the daemon scans its music folder from the start.
QPORT=$(free_port)
mkdir -p "$ROOT/q/config/Orvane Corporation/Quelda" "$ROOT/q/data" "$ROOT/q/run"
chmod 700 "$ROOT/q/run"
T0=$(now)
XDG_CONFIG_HOME=$ROOT/q/config XDG_DATA_HOME=$ROOT/q/data XDG_RUNTIME_DIR=$ROOT/q/run XDG_CONFIG_DIRS=$ROOT/none \
  "$BIN/quelda-daemon" --port "$QPORT" --socket "" --music-folder "$MUSIC" 2>"$ROOT/q/log" &
QPID=$!
PIDS+=("$QPID")
wait_scanned "$QPORT" "$FILES"
Q_FIRST=$(echo "$(now) - $T0" | bc)
T0=$(now)
mpc -p "$QPORT" update --wait >/dev/null
Q_RESCAN=$(echo "$(now) - $T0" | bc)
Q_RSS=$(rss "$QPID")
Q_DB=$(du -k "$ROOT/q/data/Orvane Corporation/Quelda/library.db" | cut -f1)

# Debian's mpd: no database yet, so it scans at start.
MPORT=$(free_port)
mkdir -p "$ROOT/m"
cat >"$ROOT/m/mpd.conf" <<EOF
music_directory "$MUSIC"
db_file "$ROOT/m/mpd.db"
log_file "$ROOT/m/mpd.log"
state_file "$ROOT/m/state"
bind_to_address "127.0.0.1"
port "$MPORT"
audio_output {
  type "null"
  name "null"
}
EOF
T0=$(now)
mpd --no-daemon "$ROOT/m/mpd.conf" 2>/dev/null &
MPID=$!
PIDS+=("$MPID")
wait_scanned "$MPORT" "$FILES"
M_FIRST=$(echo "$(now) - $T0" | bc)
T0=$(now)
mpc -p "$MPORT" update --wait >/dev/null
M_RESCAN=$(echo "$(now) - $T0" | bc)
M_RSS=$(rss "$MPID")

echo "tree: $FILES files ($((FILES / 2)) FLAC, $((FILES - FILES / 2)) MP3, $((FILES / 10)) folders), $SIZE"
printf '%-22s %12s %12s\n' "" "quelda" "mpd"
printf '%-22s %12.2f %12.2f\n' "first scan (s)" "$Q_FIRST" "$M_FIRST"
printf '%-22s %12.0f %12.0f\n' "first scan (files/s)" "$(echo "$FILES / $Q_FIRST" | bc -l)" \
  "$(echo "$FILES / $M_FIRST" | bc -l)"
printf '%-22s %12.3f %12.3f\n' "unchanged rescan (s)" "$Q_RESCAN" "$M_RESCAN"
printf '%-22s %12s %12s\n' "RSS after (KiB)" "$Q_RSS" "$M_RSS"
echo "database: ${Q_DB} KiB"
printf 'ratio first scan (mpd time / ours): %.2f\n' "$(echo "$M_FIRST / $Q_FIRST" | bc -l)"
