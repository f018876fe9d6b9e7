#!/usr/bin/env bash
# tessel64-check on the sample package, previewing board 1A2B3C4D: no finding, the exit code 0,
# and a preview that holds exactly the changes of demo-overlap.txt, which the demo's report of the
# same install holds too; and an uninstall that takes the codec's packages out of the driver store.
# The native program, or the Windows one under Wine:
#
#   sample-preview.sh PACKAGE PROGRAM [PROGRAM'S ARGUMENTS...]
#   sample-preview.sh examples/package build/native/tools/check/tessel64-check
#   sample-preview.sh 'Z:\...\examples\package' cmake/wine-run.sh PREFIX tessel64-check.exe
set -uo pipefail
(($# >= 2)) || { echo "usage: sample-preview.sh PACKAGE PROGRAM [ARGUMENTS...]" >&2; exit 2; }
package=$1
shift
here=$(dirname "${BASH_SOURCE[0]}")

report=$("$@" "$package" --data-only --hardware-id 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001' |
  tr -d '\r')
status=${PIPESTATUS[0]}
echo "$report"
failures=0
if ((status != 0)); then
  echo "FAIL  exit code $status, not 0"
  failures=1
fi
if ! grep -qx 'Findings: none' <<<"$report"; then
  echo "FAIL  the sample package has findings"
  failures=1
fi
# the uninstall removes the codec's OEM INF files through SetupAPI: their store folders go too
uninstall=$(sed -n '/what UnInstallAudio changed:/,$p' <<<"$report")
for package_folder in qevhdaud.inf qevhdau2.inf; do
  if ! grep -Eq "^      C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\${package_folder}_amd64_[0-9a-f]{16}   \(folder removed\)\$" <<<"$uninstall"; then
    echo "FAIL  the uninstall's report does not show the package $package_folder leave the driver store"
    failures=1
  fi
done
bash "$here/demo-overlap.sh" --exact "$here/demo-overlap.txt" <<<"$report" || failures=1
exit "$failures"
