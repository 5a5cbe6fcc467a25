#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test preset. A failure fails the run. Only in the release preset,
# and only for a test named in tests/known-intermittent.txt, is a failed test
# run once more on its own; under the sanitizers nothing is rerun, since a race
# they report once is a race.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
preset="$1"
shift
if ctest --preset "$preset" "$@"; then exit 0; fi
[ "$preset" = release ] || exit 1
failed="build/$preset/Testing/Temporary/LastTestsFailed.log"
[ -s "$failed" ] || exit 1
# Lines of LastTestsFailed.log read "<number>:<test name>".
known="tests/known-intermittent.txt"
names=()
while IFS= read -r line; do
  name="${line#*:}"
  if ! awk -v n="$name" '$1 == n { found = 1 } END { exit !found }' "$known" 2>/dev/null; then
    echo "== $preset: $name failed and is not a known intermittent test"
    exit 1
  fi
  names+=("$name")
done <"$failed"
echo "== $preset: known intermittent tests failed; running them once more: ${names[*]}"
ctest --preset "$preset" --rerun-failed "$@"
