#!/usr/bin/env bash
# Checks rows of the built package's tables against the rows expected:
#
#   check-tables.sh PACKAGE.msi EXPECTED
#
# EXPECTED has one row a line, "table|first column|other columns...", the
# columns as msiinfo exports them ("" for an empty one); "#" lines are notes.
# Each row must be in the package as written: a row that wixl, or a fix of
# fix-tables.sh, has made otherwise fails with what the package holds. The
# summary's template is checked too (32-bit, "Intel;1033").
set -euo pipefail

msi=${1:?usage: $0 PACKAGE.msi EXPECTED}
expected=${2:?usage: $0 PACKAGE.msi EXPECTED}
failures=0
checks=0

declare -A exported=()
rows_of() {
  if [[ -z ${exported[$1]+set} ]]; then
    exported[$1]=$(msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4 | tr '\t' '|')
  fi
  printf '%s\n' "${exported[$1]}"
}

while IFS= read -r line; do
  [[ -z $line || $line == '#'* ]] && continue
  table=${line%%|*}
  row=${line#*|}
  key=${row%%|*}
  checks=$((checks + 1))
  found=$(rows_of "$table" | awk -F '|' -v key="$key" '$1 == key' | head -n 1)
  if [[ $found == "$row" ]]; then
    echo "ok    $table: $row"
  else
    echo "FAIL  $table: $row"
    echo "        the package has: ${found:-no such row}"
    failures=$((failures + 1))
  fi
done <"$expected"

checks=$((checks + 1))
template=$(msiinfo suminfo "$msi" | sed -n 's/^Template: //p')
if [[ $template == 'Intel;1033' ]]; then
  echo "ok    summary: Template: $template"
else
  echo "FAIL  summary: Template: $template, wanted Intel;1033"
  failures=$((failures + 1))
fi

echo "$((checks - failures)) passed, $failures failed"
((failures == 0))
