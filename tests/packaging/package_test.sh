#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# usage: package_test.sh BUILD_DIR OUT_DIR
# Builds the Debian packages with CPack and holds their contents against the
# build tree: every module the programs load is packed, the headless package
# gets no Qt however deep its dependencies go, and every library opened by
# name at run time is declared.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$out" -D "CPACK_DEBIAN_PACKAGE_MAINTAINER=Package Test <test@quelda.invalid>") \
  > "$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; exit 1; }
cli=$(ls "$out"/quelda-cli_*.deb)
window=$(ls "$out"/quelda_*.deb 2>/dev/null || true)

contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\.||'; }
contents "$cli" > "$out/cli.files"
inCli() { grep -qx "$1" "$out/cli.files"; }

# Every module of the build tree, by listing and by what a real run loads.
for so in "$build"/bin/*.so "$build"/bin/plugin/*.so; do
  inCli "/usr/lib/quelda/${so#"$build"/bin/}" || fail "${so#"$build"/} is not in quelda-cli"
done
fixtures="$out/fixtures"
mkdir -p "$fixtures/config/Orvane Corporation/Quelda"
printf '[Quelda Virtual Driver]\n' > "$fixtures/config/Orvane Corporation/Quelda/drivers.ini"
sox -n -r 44100 -c 2 -b 16 "$fixtures/a.wav" synth 0.3 sine 440
sox -n -r 44100 -c 2 -b 16 "$fixtures/b.flac" synth 0.3 sine 440
ffmpeg -v error -i "$fixtures/a.wav" -c:a libopus "$fixtures/c.opus"
ffmpeg -v error -i "$fixtures/a.wav" -c:a aac "$fixtures/d.m4a"
(cd "$fixtures" && XDG_CONFIG_HOME="$fixtures/config" LD_DEBUG=files LD_DEBUG_OUTPUT="$fixtures/ld" \
  "$build/bin/quelda-play" --fast a.wav b.flac c.opus d.m4a > play.txt 2>&1) || fail "quelda-play: $(cat "$fixtures/play.txt")"
loaded=$(cat "$fixtures"/ld.* | grep -o "file=$build/bin/[^ ]*" | sed "s|file=$build/bin/||" | sort -u)
[ -n "$loaded" ] || fail "the run loaded no module"
for module in $loaded; do
  inCli "/usr/lib/quelda/$module" || fail "quelda-play loads $module, which quelda-cli does not hold"
done
grep -q 'AvSource.so' <<< "$loaded" || fail "the Opus and AAC files did not go through AvSource.so"

# Programs, their links and their gzip'd manual pages.
for program in $(cd "$build/bin" && ls quelda-play quelda-probe quelda-daemon 2>/dev/null); do
  for path in /usr/lib/quelda/$program /usr/bin/$program /usr/share/man/man1/$program.1.gz; do
    inCli "$path" || fail "$path is not in quelda-cli"
  done
done
if [ -x "$build/bin/quelda" ]; then
  [ -n "$window" ] || fail "no quelda package although the window was built"
  contents "$window" > "$out/window.files"
  for path in /usr/lib/quelda/quelda /usr/bin/quelda /usr/share/man/man1/quelda.1.gz \
    /usr/share/applications/quelda.desktop /usr/share/metainfo/io.github.quelda.Quelda.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/quelda.svg /usr/share/icons/hicolor/16x16/apps/quelda.png; do
    grep -qx "$path" "$out/window.files" || fail "$path is not in quelda"
  done
  both=$(comm -12 <(grep -v '/$' "$out/cli.files" | sort) <(grep -v '/$' "$out/window.files" | sort))
  [ -z "$both" ] || fail "in both packages: $both"
  grep -qx "/usr/lib/quelda/OutputEngine.so" "$out/window.files" && fail "the window package holds the engine"
  version=$(dpkg-deb -f "$cli" Version)
  dpkg-deb -f "$window" Depends | grep -q "quelda-cli (= $version)" || fail "quelda does not depend on quelda-cli"
fi

# Libraries opened by soname: named in the module, absent from its NEEDED list.
depends=$(dpkg-deb -f "$cli" Depends)
unpacked="$out/cli-tree"
dpkg-deb -x "$cli" "$unpacked"
opened=""
while IFS= read -r elf; do
  needed=$(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  for soname in $(strings "$elf" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u); do
    grep -qx "$soname" <<< "$needed" || opened="$opened $soname"
  done
done < <(find "$unpacked" -type f -name '*.so' -o -type f -perm -u+x)
opened=$(tr ' ' '\n' <<< "$opened" | sort -u)
grep -q libavformat <<< "$opened" || fail "no module names libavformat: the scan is blind"
for soname in $opened; do
  owner=$(dpkg -S "*/$soname" 2>/dev/null | head -1 | cut -d: -f1) || true
  [ -n "$owner" ] || { fail "no installed package holds $soname"; continue; }
  grep -qE "(^|, )$owner( |,|$)" <<< "$depends" || fail "$soname is opened at run time but $owner is not in Depends"
done

# No Qt anywhere in what installing quelda-cli would pull in.
packages=$(sed 's/([^)]*)//g; s/|/,/g' <<< "$depends" | tr ',' '\n' | tr -d ' ' | grep -v '^$')
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
  --no-enhances $packages | grep -v '^ ' | tr -d '<>' | sort -u)
[ "$(wc -l <<< "$closure")" -gt 20 ] || fail "the dependency closure is too small to be real: $closure"
qt=$(grep -iE '^(libqt|qt6|qt5)' <<< "$closure" || true)
[ -z "$qt" ] || fail "quelda-cli pulls in Qt: $qt"

echo "quelda-cli: $(grep -vc '/$' "$out/cli.files") files, Depends: $depends"
echo "loaded by a run: $(tr '\n' ' ' <<< "$loaded")"
echo "opened by soname: $(tr '\n' ' ' <<< "$opened")"
[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "packages hold what the build runs"
