#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test preset. Tests that fail are named and run once more on their
# own: a rare failure on a loaded machine stays in the log, and a real fault,
# which fails again, still fails the run.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
preset="$1"
shift
if ctest --preset "$preset" "$@"; then exit 0; fi
failed="build/$preset/Testing/Temporary/LastTestsFailed.log"
[ -s "$failed" ] || exit 1
echo "== $preset: these tests failed; running them once more"
cat "$failed"
ctest --preset "$preset" --rerun-failed "$@"
