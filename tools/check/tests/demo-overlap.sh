#!/usr/bin/env bash
# Compares the change report of an InstallAudio call (the demo's, e2e/demo.sh, or the preview of
# tessel64-check, which words it alike) with the lines that both must show: the registry values
# and files of the install of examples/package on board 1A2B3C4D.
#
#   demo-overlap.sh [--exact] EXPECTED < REPORT
#   demo-overlap.sh --list < REPORT      the report's changes, in the form of EXPECTED
#
# EXPECTED has one line per change, "<key or folder>|<item>", the item as the report shows it
# ("+ Start = REG_DWORD 0x00000002", "(key added)"); a trailing "*" matches any rest of the item.
# Keys and folders are compared without regard to letter case (Wine writes C:\windows).
# Every expected line must be in the report; with --exact, every change of the report must also
# be expected (the preview: nothing of it may go unchecked). The exit code is 0 when they agree.
set -euo pipefail

exact=0 list=0
if [[ ${1-} == --exact ]]; then
  exact=1
  shift
elif [[ ${1-} == --list ]]; then
  list=1
  shift
fi
((list == 1 && $# == 0 || list == 0 && $# == 1)) ||
  { echo "usage: demo-overlap.sh [--exact] EXPECTED < REPORT | --list < REPORT" >&2; exit 2; }
expected=${1-}

# The report's changes of InstallAudio, one "<group>|<item>" a line.
changes() {
  tr -d '\r' | awk '
    /what InstallAudio changed:/ { inside = 1; next }
    inside && !/^    / { inside = 0 }
    !inside { next }
    /^    [A-Z][a-z]+:$/ || /^    nothing changed$/ { next }
    /^      [^ ]/ {
      line = substr($0, 7)
      at = index(line, "   (")
      if (at > 0) {
        group = substr(line, 1, at - 1)
        print group "|" substr(line, at + 3)
      } else {
        group = line
      }
      next
    }
    /^        / { print group "|" substr($0, 9) }
  '
}

report=$(changes)
if [[ -z $report ]]; then
  echo "FAIL  the report holds no change report of InstallAudio"
  exit 1
fi
if ((list)); then
  printf '%s\n' "$report"
  exit 0
fi

awk -v exact="$exact" -v expected="$expected" '
  function matches(pattern, line,    p, l, pg, lg, pi, li) {
    split(pattern, p, "|"); split(line, l, "|")
    pg = tolower(p[1]); lg = tolower(l[1])
    if (pg != lg) return 0
    pi = substr(pattern, length(p[1]) + 2); li = substr(line, length(l[1]) + 2)
    if (substr(pi, length(pi)) == "*") return substr(li, 1, length(pi) - 1) == substr(pi, 1, length(pi) - 1)
    return pi == li
  }
  BEGIN {
    while ((getline line < expected) > 0) {
      if (line == "" || line ~ /^#/) continue
      wanted[++count] = line
    }
  }
  { seen[++lines] = $0 }
  END {
    failures = 0
    for (i = 1; i <= count; i++) {
      found = 0
      for (j = 1; j <= lines && !found; j++) if (matches(wanted[i], seen[j])) found = 1
      if (!found) { print "FAIL  not in the report: " wanted[i]; failures++ }
    }
    if (exact) {
      for (j = 1; j <= lines; j++) {
        found = 0
        for (i = 1; i <= count && !found; i++) if (matches(wanted[i], seen[j])) found = 1
        if (!found) { print "FAIL  not expected: " seen[j]; failures++ }
      }
    }
    if (failures == 0) print "ok    " count " changes of the install agree"
    exit failures > 0
  }
' <<<"$report"
