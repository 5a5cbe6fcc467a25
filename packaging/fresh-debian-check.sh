#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb, installs it with apt into a fresh minimal Debian 12 made by
# debootstrap, and plays a file as an ordinary user on the virtual device:
# the capture must hold the file's samples bit for bit. Needs root and the
# Debian mirror; not part of CI. Usage: packaging/fresh-debian-check.sh [DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-$(mktemp -d /tmp/quelda-fresh.XXXXXX)}"
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap and chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || apt-get install -y --no-install-recommends debootstrap
command -v sox >/dev/null || apt-get install -y --no-install-recommends sox

cmake --build "$root/build/release" >/dev/null
(cd "$root/build/release" && cpack -G DEB >/dev/null)
deb="$(ls "$root"/build/release/quelda_*_amd64.deb | tail -1)"

[ -x "$target/usr/bin/apt-get" ] || debootstrap --variant=minbase bookworm "$target" http://deb.debian.org/debian
cleanup() { umount -R "$target/proc" "$target/dev" "$target/sys" 2>/dev/null || true; }
trap cleanup EXIT
mount -t proc proc "$target/proc"
mount --rbind /dev "$target/dev"
mount --rbind /sys "$target/sys"
cp /etc/resolv.conf "$target/etc/"
cp "$deb" "$target/root/quelda.deb"
chroot "$target" bash -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /root/quelda.deb >/dev/null'
chroot "$target" dpkg -s quelda | grep '^Status'

home="$target/home/listener"
chroot "$target" bash -c 'id listener >/dev/null 2>&1 || useradd -m listener'
sox -n -r 96000 -b 24 -c 2 "$home/tone.wav" synth 3 sine 1000 vol 0.5
chroot "$target" chown listener /home/listener/tone.wav
chroot "$target" su listener -c 'cd ~ && rm -rf cap && mkdir -p "$HOME/.config/Orvane Corporation/Quelda" &&
  printf "[Quelda Virtual Driver]\n" > "$HOME/.config/Orvane Corporation/Quelda/drivers.ini" &&
  quelda-play --capture cap tone.wav'
cat "$home/cap/capture-0001.json"

python3 - "$home/tone.wav" "$home/cap/capture-0001.wav" <<'PY'
import struct, sys
def data(path):
    b = open(path, 'rb').read(); i = 12
    while i < len(b):
        cid, size = b[i:i + 4], struct.unpack('<I', b[i + 4:i + 8])[0]
        if cid == b'data': return b[i + 8:i + 8 + size]
        i += 8 + size + (size & 1)
src, cap = data(sys.argv[1]), data(sys.argv[2])
wide = b''.join(b'\0' + src[k:k + 3] for k in range(0, len(src), 3))
at = cap.find(wide[:4096])
exact = at >= 0 and cap[at:at + len(wide)] == wide
silent = at >= 0 and not cap[:at].strip(b'\0') and not cap[at + len(wide):].strip(b'\0')
print(f"{len(src) // 6} frames played at byte {at} of the capture: "
      f"{'bit-exact' if exact else 'DIFFERENT'}, {'silence around it' if silent else 'NOISE around it'}")
sys.exit(0 if exact and silent else 1)
PY
