#!/usr/bin/env bash
# Checks the shape of the built library: check-dll.sh BINUTILS DLL VERSION TIME_STAMP
#   BINUTILS is the toolchain's binutils prefix (/usr/bin/i686-w64-mingw32-);
#   PE32 for i386, a DLL;
#   a version resource with the file name and VERSION (major.minor.patch);
#   exports exactly InstallAudio and UnInstallAudio, by undecorated name;
#   imports Windows system DLLs only (no mingw runtime DLLs);
#   each export returns with "ret $0xc" (stdcall: the callee removes 12 bytes);
#   the PE time stamps are TIME_STAMP (seconds since 1970);
#   no symbols or debug information; those are in the file that .gnu_debuglink names
#   beside the DLL, which has the checksum recorded there and places each export in
#   its function, in a source file named relative to the sources.
set -euo pipefail

if [[ $# -ne 4 ]]; then
    echo "usage: $0 BINUTILS DLL VERSION TIME_STAMP" >&2
    exit 2
fi
objdump=${1}objdump
strings=${1}strings
objcopy=${1}objcopy
addr2line=${1}addr2line
nm=${1}nm
dll=$2
version=$3
time_stamp=$4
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
system_dlls=" kernel32.dll advapi32.dll user32.dll shell32.dll shlwapi.dll ole32.dll oleaut32.dll "
system_dlls+="setupapi.dll cfgmgr32.dll version.dll msvcrt.dll gdi32.dll ntdll.dll "
imports=$(awk '/DLL Name:/{print $3}' <<<"$private")
[[ -n "$imports" ]] || fail "no imports found"
for import in $imports; do
    lower=${import,,}
    [[ "$system_dlls" == *" $lower "* ]] && pass "imports $import" || fail "imports $import, not a Windows system DLL"
done

little_endian() { od -An -v --endian=little -t"u$2" -j "$3" -N "$2" "$1" | tr -d ' '; }

# Time stamps: the file header's (read from the file) and the export directory's.
pe_header=$(little_endian "$dll" 4 60)
header_time=$(little_endian "$dll" 4 $((pe_header + 8)))
[[ "$header_time" == "$time_stamp" ]] && pass "PE time stamp $header_time" \
    || fail "PE time stamp $header_time, expected $time_stamp"
export_time=$(awk '$1=="Time/Date" && $2=="stamp" {print $NF; exit}' <<<"$private")
[[ "$export_time" =~ ^[0-9a-f]+$ ]] && ((16#$export_time == time_stamp)) \
    && pass "export directory time stamp $time_stamp" \
    || fail "export directory time stamp 0x$export_time, expected $time_stamp"

# Stripped: what a debugger needs is in the file that .gnu_debuglink names.
debug_sections=$("$objdump" -h "$dll" | awk '$2 ~ /^\.debug_/ {print $2}' | paste -sd' ')
[[ -z "$debug_sections" ]] && pass "no debug information" || fail "debug information: $debug_sections"
symbols=$("$objdump" -t "$dll" | awk '/^\[/' | wc -l)
((symbols == 0)) && pass "no symbol table" || fail "$symbols symbols"
echo "shipped size: $(stat -c %s "$dll") bytes"

# The section holds the file name, zeros up to a multiple of 4 bytes, and the CRC-32.
link=$(mktemp)
trap 'rm -f "$link"' EXIT
"$objcopy" --dump-section .gnu_debuglink="$link" "$dll" /dev/null 2>/dev/null || true
debug_name= recorded_crc= debug_file=
size=$(stat -c %s "$link")
if ((size > 4)); then
    debug_name=$(head -c $((size - 4)) "$link" | tr -d '\0')
    recorded_crc=$(little_endian "$link" 4 $((size - 4)))
fi
if [[ -n "$debug_name" && "$debug_name" != */* && -f "$(dirname "$dll")/$debug_name" ]]; then
    debug_file=$(dirname "$dll")/$debug_name
    pass "debug file $debug_name beside the DLL, $(stat -c %s "$debug_file") bytes"
    # gzip's trailer holds the CRC-32 of its input, the checksum that .gnu_debuglink records.
    actual_crc=$(gzip -c "$debug_file" | tail -c 8 | little_endian /dev/stdin 4 0)
    [[ "$actual_crc" == "$recorded_crc" ]] && pass "debug file checksum $(printf '%08x' "$actual_crc") as recorded" \
        || fail "debug file checksum $actual_crc, the DLL records $recorded_crc"
else
    fail "no debug file beside the DLL (.gnu_debuglink names \"$debug_name\")"
fi

# Each export, from its address to the next symbol of the debug file: every
# return pops 12 bytes, and the debug file places it in its function and source.
image_base=$(awk '$1=="ImageBase"{print $2}' <<<"$private")
symbol_addresses=$([[ -n "$debug_file" ]] && "$nm" -n "$debug_file" | awk 'NF==3 {print $1}' || true)
next_symbol() {
    local address
    while read -r address; do
        if ((16#$address > $1)); then printf '0x%s\n' "$address"; return; fi
    done <<<"$symbol_addresses"
}
for name in InstallAudio UnInstallAudio; do
    index=$(awk -v name="$name" '/^\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^$/{exit}
        f&&$NF==name{s=$0; sub(/^[^[]*\[ */,"",s); sub(/\].*/,"",s); print s; exit}' <<<"$private")
    if [[ -z "$index" ]]; then fail "$name: not exported"; continue; fi
    rva=$(awk -v i="$index" '/^Export Address Table -- Ordinal Base/{f=1;next} f&&/^$/{exit}
        f{s=$0; sub(/^[^[]*\[ */,"",s); sub(/\].*/,"",s); if (s==i) {print $(NF-2); exit}}' <<<"$private")
    start=$(printf '0x%x' $((0x$image_base + 0x$rva)))
    stop=$(next_symbol "$start")
    if [[ -z "$stop" ]]; then fail "$name at $start: no symbol of the debug file after it"; continue; fi
    returns=$("$objdump" -d --no-show-raw-insn --start-address="$start" --stop-address="$stop" "$dll" \
        | awk '$2~/^ret/{$1=""; sub(/^ +/,""); print}')
    if [[ -z "$returns" ]]; then fail "$name at $start: no return found"; continue; fi
    others=$(grep -Ev '^ret +\$0xc$' <<<"$returns" || true)
    [[ -z "$others" ]] && pass "$name at $start returns with ret \$0xc" \
        || fail "$name at $start returns with [$(tr '\n' ';' <<<"$others")], expected ret \$0xc"
    place=$("$addr2line" -f -e "$debug_file" "$start" | paste -sd' ')
    [[ "$place" =~ ^_?$name(@12)?\ \./src/[^\ ]+\.cpp:[0-9]+$ ]] && pass "$name at $start is $place" \
        || fail "$name at $start is \"$place\", expected $name in ./src/...cpp"
done

if ((failures)); then
    echo "$failures check(s) failed for $dll"
    exit 1
fi
echo "all checks passed for $dll"
