#!/usr/bin/env bash
# Installs the release layout of a win32 build into WORK and checks it:
#
#   check-layout.sh BUILD_DIR WORK VERSION
#
# Its files, exactly; the DLL and its debug file as built; the README's
# version; and the notices: the runtime libraries that the DLL links statically
# are named in NOTICES.txt, each under a notice file that is the copyright file
# of the package named with it. WORK is removed at the end.
set -euo pipefail

if [[ $# -ne 3 ]]; then
    echo "usage: $0 BUILD_DIR WORK VERSION" >&2
    exit 2
fi
build=$1
work=$2
version=$3
rm -rf -- "$work"
trap 'rm -rf -- "$work"' EXIT
cmake --install "$build" --component release --prefix "$work" >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

notices=$work/QEVHDAud/Notices
expected=$(sort <<EOF
README.txt
QEVHDAud/Tessel64.dll
symbols/Tessel64.dll.debug
include/tessel64.h
docs/integration.md
docs/deployment.md
docs/troubleshooting.md
docs/security.md
$(cd "$build/Notices" && find . -type f | sed 's|^\./|QEVHDAud/Notices/|')
EOF
)
found=$(cd "$work" && find . -type f | sed 's|^\./||' | sort)
if [[ "$found" == "$expected" ]]; then
    pass "the layout holds: $(paste -sd' ' <<<"$found")"
else
    fail "the layout differs from the expected files:"$'\n'"$(diff <(echo "$expected") <(echo "$found") || true)"
fi

for pair in "QEVHDAud/Tessel64.dll=Tessel64.dll" "symbols/Tessel64.dll.debug=Tessel64.dll.debug"; do
    cmp -s -- "$work/${pair%%=*}" "$build/${pair#*=}" && pass "${pair%%=*} is the built ${pair#*=}" \
        || fail "${pair%%=*} is not the built ${pair#*=}"
done
grep -q "^Tessel64 $version: " "$work/README.txt" && pass "README.txt names version $version" \
    || fail "README.txt does not name version $version"

# NOTICES.txt: a notice file's name on a line of its own, then for each package
# a line "  package version (summary):" and a line of the files taken from it.
index=$notices/NOTICES.txt
for library in libstdc++.a libgcc.a libpthread.a; do
    entry=$(awk -v library="$library" '
        /^[^ ]+\.txt$/ { notice = $0 }
        /^  [^ ]/ { package = $1 }
        /^    / { for (i = 1; i <= NF; i++) if ($i == library) { print notice, package; exit } }' "$index" 2>/dev/null || true)
    notice=${entry% *}
    package=${entry#* }
    if [[ -z "$entry" ]]; then
        fail "NOTICES.txt does not name $library"
    elif cmp -s -- "$notices/$notice" "/usr/share/doc/$package/copyright"; then
        pass "$library: from $package, its copyright file in $notice"
    else
        fail "$library: $notice is not the copyright file of $package"
    fi
done

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all layout checks passed"
