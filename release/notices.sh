#!/usr/bin/env bash
# Writes the notices of the third-party code linked into Tessel64.dll:
#
#   notices.sh MAP BUILD_DIR SOURCE_DIR NOTICES_DIR
#
# MAP is the DLL's link map. Every input that the link took code from (archive
# members, start-up objects) and that lies outside BUILD_DIR and SOURCE_DIR
# belongs to the toolchain: dpkg says which package installed it, and that
# package's copyright file is copied into NOTICES_DIR, named after the folder
# that holds it (packages built from one source share one). NOTICES.txt says
# which files of which package, at which version, the DLL contains. An input
# that no package owns stops it: its licence would be unknown.
set -euo pipefail

if [[ $# -ne 4 ]]; then
    echo "usage: $0 MAP BUILD_DIR SOURCE_DIR NOTICES_DIR" >&2
    exit 2
fi
map=$1
build=$(realpath "$2")
source=$(realpath "$3")
notices=$4

# "archive(member)" lines of the map's first section, and the objects it loaded whole.
inputs=$(awk '
    /^Archive member included/ { members = 1; next }
    members && /^(Allocating common symbols|Discarded input sections|Memory Configuration)/ { members = 0 }
    members && /^[^ ]/ { if (match($0, /^[^(]+\(/)) print substr($0, 1, RLENGTH - 1) }
    /^LOAD / && /\.o(bj)?$/ { print substr($0, 6) }' "$map" | sort -u)
[[ -n $inputs ]] || { echo "$0: no inputs found in the map $map" >&2; exit 1; }

declare -A files_of_package=()
while IFS= read -r input; do
    [[ $input == /* ]] || input=$build/$input
    path=$(realpath -- "$input")
    [[ $path == "$build"/* || $path == "$source"/* ]] && continue
    owner=$(dpkg -S -- "$path" 2>/dev/null | awk -F': ' 'NR==1 {print $1}') || true
    if [[ -z $owner || $owner == *,* ]]; then
        echo "$0: $path is linked into the DLL, but ${owner:+more than one package owns it ($owner)}${owner:-no package owns it}" >&2
        exit 1
    fi
    owner=${owner%%:*}
    files_of_package[$owner]+=" $(basename -- "$path")"
done <<<"$inputs"

rm -rf -- "$notices"
mkdir -p -- "$notices"
index=$notices/NOTICES.txt.part
{
    echo "Third-party code in Tessel64.dll"
    echo
    echo "Tessel64.dll contains code of these libraries of its toolchain, linked into it"
    echo "statically. Their copyright notices and licences are in the files named below,"
    echo "the copyright files of the Debian packages that provide them."
} >"$index"

declare -A packages_of_notice=()
for package in $(printf '%s\n' "${!files_of_package[@]}" | sort); do
    copyright=$(realpath -- "/usr/share/doc/$package/copyright")
    [[ -f $copyright ]] || { echo "$0: $package has no copyright file" >&2; exit 1; }
    notice=$(basename -- "$(dirname -- "$copyright")").txt
    cp -- "$copyright" "$notices/$notice"
    line=$(dpkg-query -W -f='${Package} ${Version} (${binary:Summary}):' -- "$package")
    files=$(tr ' ' '\n' <<<"${files_of_package[$package]}" | sed '/^$/d' | sort -u | paste -sd' ')
    packages_of_notice[$notice]+="  $line"$'\n'"    $files"$'\n'
done
for notice in $(printf '%s\n' "${!packages_of_notice[@]}" | sort); do
    printf '\n%s\n%s' "$notice" "${packages_of_notice[$notice]}" >>"$index"
done
mv -- "$index" "$notices/NOTICES.txt"
