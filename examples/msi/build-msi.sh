#!/usr/bin/env bash
# Builds the Windows Installer package from a staged package folder:
#
#   build-msi.sh --package DIR --actions DLL --work DIR --out FILE [--version a.b.c]
#
#   --package  the package as it ships (qevudio.ini, QEVHDAud\ with Tessel64.dll)
#   --actions  the custom-action library (TesselCaller.dll), carried in the Binary table
#   --work     a folder for the file list and wixl's own output (raw.msi)
#   --version  the product's version; by default the library's (its version resource,
#              major.minor.patch)
#
# The package's files are listed from the folder (wixl-heat), so that nothing
# is listed by hand; fix-tables.sh then corrects wixl's known faults.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
package='' actions='' work='' out='' version=''
while (($#)); do
  case $1 in
    --package) package=$(realpath "$2"); shift ;;
    --actions) actions=$(realpath "$2"); shift ;;
    --work) work=$2; shift ;;
    --out) out=$2; shift ;;
    --version) version=$2; shift ;;
    *) echo "usage: $0 --package DIR --actions DLL --work DIR --out FILE [--version a.b.c]" >&2; exit 2 ;;
  esac
  shift
done
[[ -n $package && -n $actions && -n $work && -n $out ]] || { echo "$0: --package, --actions, --work and --out are needed" >&2; exit 2; }
dll=$package/QEVHDAud/Tessel64.dll
[[ -f $dll && -f $package/qevudio.ini ]] || { echo "$0: $package has no qevudio.ini or QEVHDAud/Tessel64.dll" >&2; exit 1; }

# The file version of a PE file's version resource, major.minor.patch: the
# fixed part of the resource follows its signature 0xFEEF04BD.
dll_version() {
  local offset words
  offset=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' "$1" | head -n 1 | cut -d: -f1)
  [[ -n $offset ]] || return 1
  read -ra words <<<"$(od -An -v --endian=little -tu2 -j $((offset + 8)) -N 8 "$1")"
  # dwFileVersionMS (minor, major), dwFileVersionLS (build, patch)
  printf '%s.%s.%s\n' "${words[1]}" "${words[0]}" "${words[3]}"
}
if [[ -z $version ]]; then
  version=$(dll_version "$dll") || { echo "$0: $dll has no version resource" >&2; exit 1; }
fi
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "$0: version $version is not major.minor.patch" >&2; exit 1; }

# The product code is the version's: a rebuild of the same version keeps it,
# so that a deployment system's detection by product code stays true.
hash=$(printf 'QEV HD Audio Package %s' "$version" | sha1sum)
product_code=$(printf '%s-%s-5%s-%x%s-%s' "${hash:0:8}" "${hash:8:4}" "${hash:13:3}" \
  $((0x${hash:16:1} & 0x3 | 0x8)) "${hash:17:3}" "${hash:20:12}" | tr a-f A-F)

mkdir -p "$work"
files=$work/files.wxs
(cd "$package" && find . -type f | LC_ALL=C sort | sed 's|^\./|package/|') |
  wixl-heat --prefix package/ --directory-ref PACKAGEDIR --component-group PackageFiles --var var.PackageDir >"$files"
# The library's own file gets an id that the custom actions' data can name.
library_line='Source="$(var.PackageDir)/QEVHDAud/Tessel64.dll"'
[[ $(grep -cF "$library_line" "$files") == 1 ]] || { echo "$0: wixl-heat did not list QEVHDAud/Tessel64.dll once" >&2; exit 1; }
awk -v source="$library_line" 'index($0, source) { sub(/Id="fil[0-9A-F]*"/, "Id=\"TesselDll\"") } 1' "$files" >"$files.new"
mv -f -- "$files.new" "$files"
grep -q 'Id="TesselDll"' "$files" || { echo "$0: the library's file id was not set" >&2; exit 1; }
sed "s|<Product Id=\"\\*\"|<Product Id=\"{$product_code}\"|" "$here/package.wxs" >"$work/package.wxs"
# wixl takes only paths relative to its folder.
rm -rf -- "$work/raw.msi" "$work/package" "$work/TesselCaller.dll"
ln -s -- "$package" "$work/package"
cp -- "$actions" "$work/TesselCaller.dll"
(cd "$work" && wixl -a x86 -D "Version=$version" -D PackageDir=package -D ActionsDll=TesselCaller.dll \
  -o raw.msi package.wxs files.wxs)
cp -- "$work/raw.msi" "$work/fixed.msi"
bash "$here/fix-tables.sh" "$work/fixed.msi"
mv -f -- "$work/fixed.msi" "$out"
echo "built $out: version $version, product code {$product_code}"
