#!/usr/bin/env bash
# Installs what is missing, builds, and runs the newest end-to-end tool on a
# generated demo file: one second of a 24-bit/96 kHz stereo sweep, decoded
# by the WAVE plug-in exactly as the player would feed a 32-bit device.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/bootstrap.sh" release
bin="$root/build/release/bin"
demo="$(mktemp -d)"
trap 'rm -rf "$demo"' EXIT
sox -n -r 96000 -b 24 -c 2 "$demo/demo.wav" synth 1 sine 100-20000 vol 0.5
"$bin/quelda-probe" info "$demo/demo.wav"
"$bin/quelda-probe" decode "$demo/demo.wav" -o "$demo/demo.raw" --bits 32
ffmpeg -v error -i "$demo/demo.wav" -f s32le -acodec pcm_s32le "$demo/reference.raw"
if cmp -s "$demo/demo.raw" "$demo/reference.raw"; then
  echo "demo: decoded $(stat -c %s "$demo/demo.raw") bytes, bit-identical to the reference decode"
else
  echo "demo: decode differs from the reference" >&2
  exit 1
fi
