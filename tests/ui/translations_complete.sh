#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every text the window shows has its translation: the sources are read
# again into copies of the .ts files, and any text new to them or left
# unfinished is listed and fails the test.
# Usage: translations_complete.sh LUPDATE GENERATOR PROJECT_CMAKE TS_FILE...
# (GENERATOR turns the project that configure wrote into lupdate's JSON;
# the build writes that JSON only when it refreshes the sources' .ts files.)
set -euo pipefail
lupdate=$1
generator=$2
project_cmake=$3
shift 3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
project="$work/project.json"
cmake -DIN_FILE="$project_cmake" -DOUT_FILE="$project" -P "$generator" >/dev/null
status=0
for ts in "$@"; do
  copy="$work/$(basename "$ts")"
  cp "$ts" "$copy"
  "$lupdate" -project "$project" -no-obsolete -locations none -silent -ts "$copy" >"$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
  missing=$(python3 - "$copy" <<'PY'
import sys, xml.etree.ElementTree as ET
for context in ET.parse(sys.argv[1]).getroot().iter("context"):
    for m in context.iter("message"):
        t = m.find("translation")
        if t is None or t.get("type") == "unfinished" or not (t.text or "").strip():
            print("  %s: %s" % (context.findtext("name"), m.findtext("source")))
PY
)
  if [[ -n $missing ]]; then
    echo "$(basename "$ts"): texts without a translation"
    echo "$missing"
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "every text translated in: $*"
exit $status
