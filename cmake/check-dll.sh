#!/usr/bin/env bash
# Checks the shape of the built library: check-dll.sh OBJDUMP STRINGS DLL VERSION
#   PE32 for i386, a DLL;
#   a version resource with the file name and VERSION (major.minor.patch);
#   exports exactly InstallAudio and UnInstallAudio, by undecorated name;
#   imports Windows system DLLs only (no mingw runtime DLLs);
#   each export returns with "ret $0xc" (stdcall: the callee removes 12 bytes).
set -euo pipefail

if [[ $# -ne 4 ]]; then
    echo "usage: $0 OBJDUMP STRINGS DLL VERSION" >&2
    exit 2
fi
objdump=$1
strings=$2
dll=$3
version=$4
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

headers=$("$objdump" -f "$dll")
private=$("$objdump" -p "$dll")

grep -q 'file format pei-i386' <<<"$headers" && grep -q '^architecture: i386,' <<<"$headers" \
    && pass "PE for i386" || fail "not a PE for i386: $(head -3 <<<"$headers" | tr '\n' ' ')"
grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' <<<"$private" && pass "PE32" || fail "not PE32"
awk '/^Characteristics/{f=1;next} f&&/^$/{exit} f&&$1=="DLL"{found=1} END{exit !found}' <<<"$private" \
    && pass "a DLL" || fail "not marked as a DLL"

# The version resource: type 16 in the resource directory, and its texts (UTF-16).
grep -Eq '^[0-9a-f]+ +Entry: ID: 0x000010,' <<<"$private" && pass "a version resource" || fail "no version resource"
texts=$("$strings" -el "$dll")
for pair in "OriginalFilename=Tessel64.dll" "InternalName=Tessel64" "FileVersion=$version.0" "ProductVersion=$version.0"; do
    key=${pair%%=*}
    value=${pair#*=}
    found=$(awk -v key="$key" 'previous==key{print; exit} {previous=$0}' <<<"$texts")
    [[ "$found" == "$value" ]] && pass "version resource $key \"$value\"" \
        || fail "version resource $key is \"$found\", expected \"$value\""
done

# Exports: "[Ordinal/Name Pointer] Table" lists "[index] name"; the index is
# the entry of "Export Address Table" that holds the code's RVA.
names=$(awk '/^\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^$/{exit} f{print $NF}' <<<"$private" | sort)
expected=$'InstallAudio\nUnInstallAudio'
[[ "$names" == "$expected" ]] && pass "exports by name: $(paste -sd' ' <<<"$names")" \
    || fail "exports by name are [$(paste -sd' ' <<<"$names")], expected [InstallAudio UnInstallAudio]"
entries=$(awk '/^Export Address Table -- Ordinal Base/{f=1;next} f&&/^$/{exit} f&&/Export RVA/{n++} END{print n+0}' <<<"$private")
[[ "$entries" == 2 ]] && pass "2 entries in the export address table" \
    || fail "$entries entries in the export address table, expected 2"

# Imports: an allow-list, so a runtime DLL of any name is caught.
system_dlls=" kernel32.dll advapi32.dll user32.dll shell32.dll shlwapi.dll ole32.dll oleaut32.dll setupapi.dll
    cfgmgr32.dll version.dll msvcrt.dll gdi32.dll ntdll.dll "
imports=$(awk '/DLL Name:/{print $3}' <<<"$private")
[[ -n "$imports" ]] || fail "no imports found"
for import in $imports; do
    lower=${import,,}
    [[ "$system_dlls" == *" $lower "* ]] && pass "imports $import" || fail "imports $import, not a Windows system DLL"
done

# The code of each export, from its address to the next symbol: every return pops 12 bytes.
image_base=$(awk '$1=="ImageBase"{print $2}' <<<"$private")
for name in InstallAudio UnInstallAudio; do
    index=$(awk -v name="$name" '/^\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^$/{exit}
        f&&$NF==name{s=$0; sub(/^[^[]*\[ */,"",s); sub(/\].*/,"",s); print s; exit}' <<<"$private")
    if [[ -z "$index" ]]; then fail "$name: not exported"; continue; fi
    rva=$(awk -v i="$index" '/^Export Address Table -- Ordinal Base/{f=1;next} f&&/^$/{exit}
        f{s=$0; sub(/^[^[]*\[ */,"",s); sub(/\].*/,"",s); if (s==i) {print $(NF-2); exit}}' <<<"$private")
    start=$(printf '0x%x' $((0x$image_base + 0x$rva)))
    stop=$(printf '0x%x' $((start + 0x10000)))
    returns=$("$objdump" -d --no-show-raw-insn --start-address="$start" --stop-address="$stop" "$dll" \
        | awk '/^[0-9a-f]+ <.*>:$/{n++; next} n==1&&$2~/^ret/{$1=""; sub(/^ +/,""); print}')
    if [[ -z "$returns" ]]; then fail "$name at $start: no return found"; continue; fi
    others=$(grep -Ev '^ret +\$0xc$' <<<"$returns" || true)
    [[ -z "$others" ]] && pass "$name at $start returns with ret \$0xc" \
        || fail "$name at $start returns with [$(tr '\n' ';' <<<"$others")], expected ret \$0xc"
done

if ((failures)); then
    echo "$failures check(s) failed for $dll"
    exit 1
fi
echo "all checks passed for $dll"
