#!/usr/bin/env bash
# Builds Tessel64.dll twice as two people would who take the same commit, and
# compares the bytes of the DLL and of its debug file:
#
#   check-reproducible.sh SOURCE WORK SOURCE_DATE_EPOCH
#
# The first build is of SOURCE into a folder of WORK; the second of a copy of
# SOURCE at another path of WORK, into a build folder inside the copy (as
# build/win32 lies in a clone), and at a later second of the clock. Both are
# configured like the win32 preset with the given SOURCE_DATE_EPOCH (may be
# empty) and unsigned, and build the DLL target alone. Neither file may hold
# the path of its source or build folder. WORK is removed at the end.
set -euo pipefail

if [[ $# -ne 3 ]]; then
    echo "usage: $0 SOURCE WORK SOURCE_DATE_EPOCH" >&2
    exit 2
fi
source=$(realpath "$1")
work=$2
epoch=$3
rm -rf -- "$work"
mkdir -p -- "$work"
work=$(realpath "$work")
trap 'rm -rf -- "$work"' EXIT

copy=$work/another/clone/of/tessel64
mkdir -p -- "$copy"
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -

build() {
    local from=$1 into=$2
    echo "building $into from $from at $(date -u '+%H:%M:%S')"
    (cd "$from" && cmake --preset win32 -B "$into" -DTESSEL_SOURCE_DATE_EPOCH="$epoch" -DTESSEL_SIGN=OFF >/dev/null)
    cmake --build "$into" --target tessel64 >/dev/null
}

started=$(date +%s)
build "$source" "$work/first"
while (($(date +%s) == started)); do sleep 0.2; done
build "$copy" "$copy/build/win32"

failures=0
check_path_free() {
    local file=$1 folder
    for folder in "$source" "$work"; do
        if grep -qF -- "$folder" "$file"; then
            echo "FAIL: $file holds the path $folder"
            failures=$((failures + 1))
        fi
    done
}
for file in Tessel64.dll Tessel64.dll.debug; do
    first=$work/first/$file
    second=$copy/build/win32/$file
    sha256sum -- "$first" "$second" | sed "s|$work/||"
    if cmp -- "$first" "$second"; then
        echo "ok: $file the same in both builds ($(stat -c %s "$first") bytes)"
    else
        failures=$((failures + 1))
    fi
    check_path_free "$first"
    check_path_free "$second"
done
if ((failures)); then
    echo "$failures check(s) failed: the builds differ"
    exit 1
fi
echo "the two builds are the same, byte for byte"
