#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and starts the player: the window where
# there is a display and it has been built; otherwise quelda-play on the
# virtual device with a generated demo playlist (a sweep split into a gapless
# pair of WAVE files, FLAC 24/96, MP3 and a DSD64 track).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/bootstrap.sh" release
bin="${QUELDA_RUN_BIN:-$root/build/release/bin}"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x "$bin/quelda" ]]; then
  exec "$bin/quelda"
fi
demo="$(mktemp -d)"
trap 'rm -rf "$demo"' EXIT
sox -n -r 44100 -b 16 -c 2 "$demo/sweep.wav" synth 2 sine 200-2000 vol 0.4
sox "$demo/sweep.wav" "$demo/1-sweep-a.wav" trim 0 1
sox "$demo/sweep.wav" "$demo/2-sweep-b.wav" trim 1
sox -n -r 96000 -b 24 -c 2 "$demo/3-tone.flac" synth 1 sine 1000 vol 0.4
sox -n -r 44100 -b 16 -c 2 "$demo/pluck.wav" synth 1 pluck C4
lame --quiet "$demo/pluck.wav" "$demo/4-pluck.mp3"
# One second of DSD64 idle pattern as a plain DSF file (no encoder needed).
python3 - "$demo/5-idle.dsf" <<'PY'
import struct, sys
blocks = 86
size = blocks * 4096 * 2
data = b"\x69" * size
fmt = b"fmt " + struct.pack("<QIIIIIIQII", 52, 1, 0, 2, 2, 2822400, 1, blocks * 4096 * 8, 4096, 0)
body = fmt + b"data" + struct.pack("<Q", 12 + size) + data
head = b"DSD " + struct.pack("<QQQ", 28, 28 + len(body), 0)
open(sys.argv[1], "wb").write(head + body)
PY
for f in 1-sweep-a.wav 2-sweep-b.wav 3-tone.flac 4-pluck.mp3 5-idle.dsf; do
  printf '"%s","%s","Quelda demo",0.000000\r\n' "$demo/$f" "$f"
done >"$demo/demo.ppl"
"$bin/quelda-play" --device "Quelda Virtual Driver" --dsd native "$demo/demo.ppl"
