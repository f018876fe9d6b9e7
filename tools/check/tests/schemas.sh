#!/usr/bin/env bash
# The check's JSON document and its SARIF log hold to their schemas (docs/package-check.schema.json
# and the SARIF 2.1.0 schema beside this script), for the sample package and for a copy of it with
# findings of every severity, one of them overridden; so does the --diff document of the two
# (docs/package-diff.schema.json); and the validator refuses a document that breaks its schema.
#
#   schemas.sh PACKAGE PROGRAM
set -uo pipefail
(($# == 2)) || { echo "usage: schemas.sh PACKAGE PROGRAM" >&2; exit 2; }
package=$1 program=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
schema=$here/../../../docs/package-check.schema.json
diff_schema=$here/../../../docs/package-diff.schema.json
sarif_schema=$here/sarif-2.1.0-rtm.5.json
# Debian's python3-jsonschema serves /usr/bin/python3; a python3 of its own earlier on the PATH may lack it
python=python3
python3 -c 'import jsonschema' 2>/dev/null || python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

cp -r "$package" "$work/broken"
ini=$work/broken/qevudio.ini
sed -i 's/^RunAudioTarn=1/RunAudioTran=1/; s/^RecordingQuality=1/RecordingQuality=1 ;on/' "$ini"
printf 'RegKey$Odd=7 1\r\n' >>"$work/broken/QEVHDAud/Present/IniFiles/Cap3C4D.ini"
printf '# accepted\nvalue-type-unknown QEVHDAud/Present/IniFiles/Cap3C4D.ini:4: the driver ignores it\n' >"$work/overrides"

failures=0
run() {  # OUTPUT ARGUMENTS...: the check's report into OUTPUT; exit codes 0 and 1 are reports
  local output=$1
  shift
  "$program" "$@" >"$output"
  local status=$?
  if ((status > 1)); then
    echo "FAIL  $program $*: exit code $status"
    failures=$((failures + 1))
  fi
}
run "$work/sample.json" "$package" --data-only --json
run "$work/sample.sarif" "$package" --data-only --sarif
run "$work/broken.json" "$work/broken" --data-only --json --overrides "$work/overrides" \
  --hardware-id 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'
run "$work/broken.sarif" "$work/broken" --data-only --sarif --overrides "$work/overrides"
run "$work/diff.json" --diff "$package" "$work/broken" --data-only --json
for level in error warning note; do
  grep -q "\"level\": \"$level\"" "$work/broken.sarif" || { echo "FAIL  no result of level $level"; failures=$((failures + 1)); }
done
grep -q '"suppressions"' "$work/broken.sarif" || { echo "FAIL  the overridden finding is not suppressed"; failures=$((failures + 1)); }

"$python" "$here/validate-json.py" "$schema" "$work/sample.json" "$work/broken.json" || failures=$((failures + 1))
"$python" "$here/validate-json.py" "$sarif_schema" "$work/sample.sarif" "$work/broken.sarif" || failures=$((failures + 1))
"$python" "$here/validate-json.py" "$diff_schema" "$work/diff.json" || failures=$((failures + 1))

# the validator itself: a level SARIF does not know, a severity the schema does not know
sed 's/"level": "warning"/"level": "loud"/' "$work/broken.sarif" >"$work/wrong.sarif"
sed 's/"severity": "warning"/"severity": "loud"/' "$work/broken.json" >"$work/wrong.json"
if "$python" "$here/validate-json.py" "$sarif_schema" "$work/wrong.sarif" >/dev/null ||
   "$python" "$here/validate-json.py" "$schema" "$work/wrong.json" >/dev/null; then
  echo "FAIL  the validator takes a document that breaks its schema"
  failures=$((failures + 1))
fi
((failures == 0)) && echo "schemas: all documents valid"
((failures == 0))
