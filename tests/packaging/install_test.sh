#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# usage: install_test.sh BUILD_DIR STAGING_DIR
# Installs the build into STAGING_DIR and plays a generated file with the
# installed quelda-play on the virtual device, far from the build tree.
set -euo pipefail
build=$1
stage=$2
rm -rf "$stage"
mkdir -p "$stage"
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr > "$stage/install.log"
bin="$stage/root/usr/bin"
lib="$stage/root/usr/lib/quelda"
for f in OutputEngine.so DecoderHost.so plugin/WaveSource.so plugin/AiffSource.so plugin/AlacSource.so \
         plugin/DsdiffSource.so plugin/DsfSource.so plugin/FlacSource.so plugin/Mp3Source.so; do
  [ -f "$lib/$f" ] || fail "$lib/$f not installed"
done
for p in quelda-play quelda-probe; do
  [ -L "$bin/$p" ] || fail "$bin/$p is not a link"
  [ "$(readlink -f "$bin/$p")" = "$(readlink -f "$lib/$p")" ] || fail "$bin/$p points elsewhere"
done
share="$stage/root/usr/share"
# Every installed program has its manual page, and groff formats it without a warning.
for p in $(cd "$lib" && ls quelda quelda-play quelda-probe quelda-daemon 2>/dev/null); do
  page="$share/man/man1/$p.1.gz"
  [ -f "$page" ] || fail "$page not installed"
  warnings=$(zcat "$page" | groff -ww -man -z 2>&1) || fail "groff failed on $page: $warnings"
  [ -z "$warnings" ] || fail "$page: $warnings"
done
# The daemon's user units start the installed program.
if [ -f "$lib/quelda-daemon" ]; then
  unit="$stage/root/usr/lib/systemd/user/quelda-daemon.service"
  grep -q "^ExecStart=/usr/bin/quelda-daemon$" "$unit" || fail "$unit does not start /usr/bin/quelda-daemon"
  grep -q '^ListenStream=%t/quelda/socket$' "${unit%.service}.socket" || fail "quelda-daemon.socket missing"
fi
grep -q '^Exec=quelda ' "$share/applications/quelda.desktop" || fail "desktop file missing"
[ -f "$share/icons/hicolor/256x256/apps/quelda.png" ] || fail "icon missing"
for package in quelda quelda-cli; do
  grep -q '^License: GPL-3.0-or-later' "$share/doc/$package/copyright" || fail "$package: copyright file missing"
  zcat "$share/doc/$package/changelog.gz" | grep -q '^quelda (' || fail "$package: changelog missing"
done

# A private configuration; the working folder holds no modules.
export XDG_CONFIG_HOME="$stage/config"
mkdir -p "$XDG_CONFIG_HOME/Orvane Corporation/Quelda"
printf '[Quelda Virtual Driver]\n' > "$XDG_CONFIG_HOME/Orvane Corporation/Quelda/drivers.ini"
cd "$stage"
sox -n -r 96000 -c 2 -b 24 tone.wav synth 1.5 sine 1000 vol 0.5
sox -n -r 44100 -c 2 -b 16 tone.flac synth 1 sine 440 vol 0.5

"$bin/quelda-probe" info tone.flac > probe.txt || fail "quelda-probe info: $(cat probe.txt)"
grep -qx 'sampleRate=44100' probe.txt || fail "probe: $(cat probe.txt)"
grep -qx 'channels=2' probe.txt || fail "probe: $(cat probe.txt)"

# By bare name on PATH, as a user runs it: the modules are found beside the real file.
PATH="$bin:$PATH" quelda-play --fast --capture "$stage/capture" tone.wav tone.flac > play.txt 2>&1 ||
  fail "quelda-play: $(cat play.txt)"
grep -q 'end of playlist' play.txt || fail "no end of playlist: $(cat play.txt)"
grep -q 'error' play.txt && fail "errors while playing: $(cat play.txt)"
[ -f capture/capture-0001.wav ] || fail "nothing reached the virtual device"
# The 96 kHz file opened the device at its own rate: the capture says so.
[ "$(soxi -r capture/capture-0001.wav)" = 96000 ] || fail "capture rate $(soxi -r capture/capture-0001.wav)"
echo "installed programs ran: $(ls capture | tr '\n' ' ')"
