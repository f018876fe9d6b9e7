#!/usr/bin/env bash
# An installer built from a package without its programs stops makensis with
# a message that names the missing file; the package's data alone builds nothing.
#
#   package-check.sh MAKENSIS SETUP_NSI PACKAGE_WITHOUT_PROGRAMS WORK_DIR
set -uo pipefail
makensis=$1 script=$2 package=$3 work=$4
rm -rf -- "$work"
mkdir -p "$work"
output=$("$makensis" -WX -V2 -DPACKAGE_DIR="$package" -DOUTFILE="$work/QEVHDAudioSetup.exe" "$script" 2>&1)
status=$?
echo "$output"
failures=0
if ((status == 0)); then
  echo "FAIL  makensis succeeded"
  failures=1
fi
if [[ -e $work/QEVHDAudioSetup.exe ]]; then
  echo "FAIL  an installer was written"
  failures=1
fi
if [[ $output != *"has no QEVHDAud\\Tessel64.dll (the setup library)"* ]]; then
  echo "FAIL  the message does not name the missing library"
  failures=1
fi
rm -rf -- "$work"
((failures == 0)) && echo "ok    makensis stopped: $package has no programs"
exit "$failures"
