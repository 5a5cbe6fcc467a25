#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs quelda-cli alone with apt into a fresh minimal Debian 12 made by
# debootstrap, plays an Opus and an AAC file as an ordinary user on the
# virtual device, and checks that the capture holds ffmpeg's decode of each
# (float, made 24-bit by the player's rounding rule) bit for bit, and that no
# Qt package came along. Needs root and the Debian mirror; not part of CI.
# Usage: packaging/fresh-debian-check.sh [DIR] (DIR: a debootstrap root,
# made when it does not hold one yet). The packages are taken from
# build/package (`cmake --preset package && cmake --build --preset package &&
# cpack` there), built first when missing, or QUELDA_CLI_DEB names one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-$(mktemp -d /tmp/quelda-fresh.XXXXXX)}"
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap and chroot)" >&2; exit 2; }
for tool in debootstrap ffmpeg sox python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done

build="$root/build/package"
deb="${QUELDA_CLI_DEB:-$(ls "$build"/quelda-cli_*.deb 2>/dev/null | tail -1 || true)}"
if [ -z "$deb" ]; then
  (cd "$root" && cmake --preset package >/dev/null && cmake --build --preset package >/dev/null)
  (cd "$build" && cpack -G DEB >/dev/null)
  deb="$(ls "$build"/quelda-cli_*.deb | tail -1)"
fi
echo "package: $(basename "$deb")"

[ -x "$target/usr/bin/apt-get" ] || debootstrap --variant=minbase bookworm "$target" http://deb.debian.org/debian >/dev/null
cleanup() { umount -R "$target/proc" "$target/dev" "$target/sys" 2>/dev/null || true; }
trap cleanup EXIT
mount -t proc proc "$target/proc"
mount --rbind /dev "$target/dev"
mount --rbind /sys "$target/sys"
cp /etc/resolv.conf "$target/etc/"
cp "$deb" "$target/root/quelda-cli.deb"
before="$(chroot "$target" dpkg-query -W -f '${Package}\n' | sort)"
chroot "$target" bash -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /root/quelda-cli.deb >/dev/null'
chroot "$target" dpkg -s quelda-cli | grep -E '^(Status|Version|Depends)'
added="$(comm -13 <(echo "$before") <(chroot "$target" dpkg-query -W -f '${Package}\n' | sort))"
echo "packages added: $(wc -l <<< "$added")"
qt="$(grep -iE '^(libqt|qt[56])' <<< "$added" || true)"
[ -z "$qt" ] || { echo "FAIL: Qt came with quelda-cli: $qt" >&2; exit 1; }
echo "no Qt package among them"

home="$target/home/listener"
chroot "$target" bash -c 'id listener >/dev/null 2>&1 || useradd -m listener'
sox -n -r 48000 -b 16 -c 2 "$home/tone.wav" synth 3 sine 300-3000 vol 0.5
ffmpeg -v error -y -i "$home/tone.wav" -c:a libopus -b:a 128k "$home/tone.opus"
ffmpeg -v error -y -i "$home/tone.wav" -c:a aac -b:a 192k "$home/tone.m4a"
status=0
for file in tone.opus tone.m4a; do
  ffmpeg -v error -y -i "$home/$file" -f f32le "$home/$file.f32"
  chroot "$target" chown -R listener /home/listener
  chroot "$target" su listener -c "cd ~ && rm -rf cap && mkdir -p \"\$HOME/.config/Orvane Corporation/Quelda\" &&
    printf '[Quelda Virtual Driver]\n' > \"\$HOME/.config/Orvane Corporation/Quelda/drivers.ini\" &&
    quelda-play -q --capture cap $file"
  python3 - "$file" "$home/$file.f32" "$home/cap/capture-0001.wav" <<'PY' || status=1
import struct, sys
def data(path):
    b = open(path, 'rb').read(); i = 12
    while i < len(b):
        cid, size = b[i:i + 4], struct.unpack('<I', b[i + 4:i + 8])[0]
        if cid == b'data': return b[i + 8:i + 8 + size]
        i += 8 + size + (size & 1)
floats = open(sys.argv[2], 'rb').read()
# The player's rule: each sample times 2^23, rounded to nearest (ties to even), clamped.
wide = bytearray()
for (x,) in struct.iter_unpack('<f', floats):
    v = max(-(1 << 23), min((1 << 23) - 1, round(x * (1 << 23))))
    wide += b'\0' + struct.pack('<i', v)[:3]
cap = data(sys.argv[3])
at = cap.find(bytes(wide[:4096]))
if at < 0:
    print(f"{sys.argv[1]}: ffmpeg's decode is not in the capture"); sys.exit(1)
# ffmpeg keeps a lossy stream's end padding that the player trims: compare
# everything the device got up to where it went silent for good.
played = len(cap[at:].rstrip(b'\0'))
played += (-played) % 8
same = cap[at:at + played] == bytes(wide[:played])
frames, reference = played // 8, len(wide) // 8
print(f"{sys.argv[1]}: {frames} of ffmpeg's {reference} frames played at byte {at} of the capture: "
      f"{'bit-exact' if same and reference - frames < 2048 else 'DIFFERENT'}")
sys.exit(0 if same and reference - frames < 2048 else 1)
PY
done
exit $status
