#!/usr/bin/env bash
# Checks the demo's report of changes (changes.sh) on two small snapshots:
# values added, removed and changed; a key added and one removed; a change
# alike in both registry views shown once and one of a single view marked; an
# ignored tree left out with everything below it, but not a sibling whose name
# begins the same; files added, removed and resized, a folder added; and the
# report of two equal snapshots.
set -euo pipefail

changes=$(dirname "${BASH_SOURCE[0]}")/changes.sh
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# Snapshot lines from "kind|field|..." rows: the bars become tabs.
snapshot() { tr '|' '\t' >"$work/$1"; }

snapshot before <<'ROWS'
key|64|HKLM\SYSTEM\A
value|64|HKLM\SYSTEM\A|Start|REG_DWORD\0x00000003
value|64|HKLM\SYSTEM\A|Gone|REG_SZ\old
key|32|HKLM\SYSTEM\A
value|32|HKLM\SYSTEM\A|Start|REG_DWORD\0x00000003
value|32|HKLM\SYSTEM\A|Gone|REG_SZ\old
key|64|HKLM\SOFTWARE\Old
value|64|HKLM\SOFTWARE\Old||REG_SZ\default text
file|C:\windows|a.dll|100
file|C:\windows|b.dll|100
ROWS
snapshot after <<'ROWS'
key|64|HKLM\SYSTEM\A
value|64|HKLM\SYSTEM\A|Start|REG_DWORD\0x00000002
value|64|HKLM\SYSTEM\A|Only64|REG_DWORD\0x00000001
key|32|HKLM\SYSTEM\A
value|32|HKLM\SYSTEM\A|Start|REG_DWORD\0x00000002
key|64|HKLM\SYSTEM\Noise
key|64|HKLM\SYSTEM\Noise\Sub
value|64|HKLM\SYSTEM\Noise\Sub|Count|REG_DWORD\0x00000001
key|64|HKLM\SYSTEM\NoiseLike
file|C:\windows|a.dll|120
folder|C:\windows|New
file|C:\windows\New|c.txt|5
ROWS
# The value data's own bar (type|data) was written as a backslash above.
sed -i 's/\(REG_[A-Z]*\)\\/\1|/' "$work/before" "$work/after"

cat >"$work/expected" <<'REPORT'
    Registry:
      HKLM\SOFTWARE\Old   (key removed)
        - (default) = REG_SZ default text
      HKLM\SYSTEM\A
        - Gone = REG_SZ old
        + Only64 = REG_DWORD 0x00000001   [64-bit view only]
        ~ Start = REG_DWORD 0x00000003  ->  REG_DWORD 0x00000002
      HKLM\SYSTEM\NoiseLike   (key added)   [64-bit view only]
    Files:
      C:\windows
        ~ a.dll  100 -> 120 bytes
        - b.dll  100 bytes
      C:\windows\New   (folder added)
        + c.txt  5 bytes
REPORT

status=0
E2E_IGNORE='hklm\system\noise' E2E_BOTH_VIEWS='HKLM\SYSTEM' bash "$changes" "$work/before" "$work/after" >"$work/found"
if ! diff -u "$work/expected" "$work/found"; then
  echo "FAIL: the report of the changes"
  status=1
fi
if [[ $(bash "$changes" "$work/after" "$work/after") != '    nothing changed' ]]; then
  echo "FAIL: two equal snapshots"
  status=1
fi
((status == 0)) && echo "the report of the changes is as expected"
exit "$status"
