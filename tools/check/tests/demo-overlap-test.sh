#!/usr/bin/env bash
# Checks demo-overlap.sh on two small reports: one that holds every expected change, with one
# more that only --exact refuses, and one that lacks a change; a report without the install's
# change report fails too.
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

cat >"$work/expected" <<'LINES'
# a comment, and a blank line

HKLM\SYSTEM\A|(key added)
HKLM\SYSTEM\A|+ Start = REG_DWORD 0x00000002
C:\Program Files (x86)\App|+ HTarn.exe *
LINES
report() {
  cat <<REPORT
==> InstallAudio: the setup host calls it with its window
  result: 0 (done), stack balanced
  what InstallAudio changed:
    Registry:
      HKLM\\SYSTEM\\A   (key added)
        + Start = REG_DWORD 0x00000002
$1    Files:
      C:\\program files (x86)\\App
        + HTarn.exe  253952 bytes

==> UnInstallAudio: the setup host calls it with its window
  what UnInstallAudio changed:
    Registry:
      HKLM\\SYSTEM\\B   (key added)
REPORT
}

failures=0
expect() {
  local want=$1 label=$2
  shift 2
  if "$@" >"$work/out" 2>&1; then got=0; else got=1; fi
  if ((got != want)); then
    echo "FAIL  $label: exit $got"
    sed 's/^/      /' "$work/out"
    failures=$((failures + 1))
  else
    echo "ok    $label"
  fi
}
expect 0 "every expected change is there" bash "$here/demo-overlap.sh" "$work/expected" <<<"$(report '        + Extra = REG_DWORD 0x00000001
')"
expect 1 "--exact refuses a change that is not expected" bash "$here/demo-overlap.sh" --exact "$work/expected" \
  <<<"$(report '        + Extra = REG_DWORD 0x00000001
')"
expect 0 "--exact takes the report that holds just what is expected" bash "$here/demo-overlap.sh" --exact \
  "$work/expected" <<<"$(report '')"
expect 1 "a missing change fails" bash "$here/demo-overlap.sh" "$work/expected" <<<"$(report '' | grep -v 'Start =')"
expect 1 "a report without the install's changes fails" bash "$here/demo-overlap.sh" "$work/expected" <<<"nothing"
((failures == 0))
