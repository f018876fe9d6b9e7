#!/usr/bin/env bash
# The install demo: the real Tessel64.dll installs the sample package and then
# uninstalls it, in a fresh 64-bit Wine prefix with a simulated codec device,
# called by the setup host as the package's setup program calls it. The report
# shows each export's result, its message boxes, the library's diagnostic lines,
# the package's tools it started, and what it changed in the registry and the files.
#
#   demo.sh --bin DIR --dll FILE --package DIR --work DIR [--keep]
#
#   --bin      the built e2e programs (host.exe, snapshot.exe, the fake tools)
#   --dll      the built Tessel64.dll
#   --package  the sample package (examples/package)
#   --work     where the prefix is made (about 1.3 GB while the demo runs)
#   --keep     leave the prefix in place at the end (its path is printed)
set -Eeuo pipefail
trap 'echo "demo.sh: line $LINENO: \"$BASH_COMMAND\" failed" >&2' ERR

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=prefix.sh
source "$E2E_DIR/prefix.sh"
# shellcheck source=machine.sh
source "$E2E_DIR/machine.sh"

PACKAGE='C:\Setup Files\HDAudio'
DEVICE='HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'
PROGRAM_TIMEOUT=300

# What a snapshot holds: both registry views of SYSTEM (shared on 64-bit
# Windows, so a change shows in both), SOFTWARE in the 64-bit view, which
# holds the 32-bit view as SOFTWARE\Wow6432Node, the user's keys, and the
# folders a driver package touches (system32 is the 64-bit folder).
SNAPSHOT_TREES=('reg64:HKLM\SYSTEM' 'reg32:HKLM\SYSTEM' 'reg64:HKLM\SOFTWARE' 'reg64:HKCU'
  'files:C:\windows' 'files:C:\Program Files' 'files:C:\Program Files (x86)' 'files:C:\ProgramData'
  'files:C:\users\Public')
export E2E_BOTH_VIEWS='HKLM\SYSTEM'

# Wine's own housekeeping, left out of the report: the display driver key that
# Wine adds for each program that opens a window, and the device keys, whose
# "ClassGUID" Wine's SetupAPI writes anew in upper case when it lists devices.
export E2E_IGNORE='HKLM\SYSTEM\CurrentControlSet\Control\Video
HKLM\SYSTEM\CurrentControlSet\Enum'

stage() { printf '\n==> %s\n' "$*"; }

run_wine() {
  reg_apply
  (cd "$WINEPREFIX/drive_c" && timeout --kill-after=10 "$PROGRAM_TIMEOUT" wine "$@")
}

snapshot() {
  run_wine 'C:\e2e\snapshot.exe' "C:\\e2e\\$1" "${SNAPSHOT_TREES[@]}"
  LC_ALL=C sort -o "$WINEPREFIX/drive_c/e2e/$1" "$WINEPREFIX/drive_c/e2e/$1"
}

# What changed between two snapshots, grouped by key and by folder.
report_changes() {
  bash "$E2E_DIR/changes.sh" "$WINEPREFIX/drive_c/e2e/$1" "$WINEPREFIX/drive_c/e2e/$2"
}

result_meaning() {
  case $1 in
    0) echo 'done' ;;
    -1) echo 'a step that the sequence depends on failed' ;;
    -2) echo 'no HD audio device of the codec maker' ;;
    *) echo 'not a result the library gives' ;;
  esac
}

# Prints the host's lines of one call, and the tools' log lines that it added.
report_call() {
  local output=$1 log_start=$2 line
  local -a fields
  local boxes=0
  local -a diagnostics=()
  while IFS= read -r line; do
    IFS='|' read -ra fields <<<"$line"
    case ${fields[0]} in
      debug) diagnostics+=("${line#debug|}") ;;
      call)
        if [[ ${fields[2]} == 'not resolved' ]]; then
          echo "  result: the export is missing from the DLL"
        else
          echo "  result: ${fields[2]} ($(result_meaning "${fields[2]}")), ${fields[3]}"
        fi
        ;;
      'message box')
        echo "  message box: caption \"${fields[1]}\", text \"${fields[2]}\" (closed with OK)"
        boxes=$((boxes + 1))
        ;;
    esac
  done <"$output"
  ((boxes > 0)) || echo "  message boxes: none"
  # The library's diagnostic channel: its debug output, which the host reads as a viewer does.
  echo "  the library's diagnostic lines:"
  if ((${#diagnostics[@]} == 0)); then
    echo "    none"
  fi
  for line in "${diagnostics[@]}"; do
    echo "    $line"
  done
  echo "  the package's tools:"
  local log
  log=$(unix_path 'C:\e2e\log.txt')
  if [[ $(tail -n +"$log_start" "$log" | wc -l) -eq 0 ]]; then
    echo "    none started"
  fi
  tail -n +"$log_start" "$log" | tr -d '\r' | while IFS= read -r line; do
    IFS='|' read -ra fields <<<"$line"
    case ${fields[0]} in
      start) echo "    ${fields[1]} started: ${fields[2]}" ;;
      *) echo "    ${fields[1]}: ${fields[0]} ${fields[*]:2}" ;;
    esac
  done
}

# Calls one export through the host and reports it with what it changed.
demo_call() {
  local name=$1 before=$2 after=$3
  local output log_start
  output=$(unix_path 'C:\e2e')/$name.txt
  log_start=$(($(wc -l <"$(unix_path 'C:\e2e\log.txt')") + 1))
  stage "$name: the setup host calls it with its window"
  local status=0
  run_wine 'C:\e2e\host.exe' "$PACKAGE\\QEVHDAud" "$name" | tr -d '\r' >"$output" || status=$?
  if ((status != 0)); then
    sed 's/^/  host: /' "$output"
    echo "  the host ended with $status"
  fi
  report_call "$output" "$log_start"
  echo "  taking a snapshot of the registry and the files"
  snapshot "$after"
  echo "  what $name changed:"
  report_changes "$before" "$after"
}

usage() {
  sed -n '2,/^set -Eeuo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

main() {
  local keep=0 work='' package=''
  E2E_BIN='' E2E_DLL=''
  while (($#)); do
    case $1 in
      --bin) E2E_BIN=$(realpath "$2"); shift ;;
      --dll) E2E_DLL=$(realpath "$2"); shift ;;
      --package) package=$(realpath "$2"); shift ;;
      --work) work=$2; shift ;;
      --keep) keep=1 ;;
      *) usage ;;
    esac
    shift
  done
  [[ -n $E2E_BIN && -n $E2E_DLL && -n $package && -n $work ]] || usage

  mkdir -p "$work"
  local prefix
  prefix=$(mktemp -d "$(realpath "$work")/demo-prefix.XXXXXX")
  rmdir -- "$prefix"
  wine_env "$prefix"
  # shellcheck disable=SC2064  # the path is fixed now
  if ((keep)); then
    trap "prefix_stop '$prefix'; echo; echo 'prefix kept: $prefix (WINEPREFIX=$prefix WINEARCH=win64)'" EXIT
  else
    trap "stage 'Removing the prefix'; prefix_remove '$prefix'" EXIT
  fi

  stage "Making a fresh 64-bit Wine prefix in $prefix (wineboot, about 10 s)"
  prefix_boot "$prefix"
  # One wineserver for the whole demo, apart from the pipes of later calls.
  wineserver -p30 </dev/null >/dev/null 2>&1

  stage "Placing the sample package at $PACKAGE, with the built DLL and tools"
  stage_runner_programs "$E2E_BIN"
  stage_package "$package" "$E2E_BIN" "$E2E_DLL" "$PACKAGE"

  stage "Preparing the machine"
  demo_machine
  reg_apply

  # The first window of a prefix also has Wine set up its display; this one
  # comes before the first snapshot, so that the report leaves that out.
  stage "The setup host loads Tessel64.dll from the package and looks up its exports"
  run_wine 'C:\e2e\host.exe' "$PACKAGE\\QEVHDAud" | tr -d '\r' | sed -n 's/^loaded|/  loaded: /p; s/^export|\(.*\)|/  export \1: /p'

  echo "  taking a snapshot of the registry and the files"
  snapshot before.txt
  demo_call InstallAudio before.txt installed.txt
  demo_call UnInstallAudio installed.txt uninstalled.txt
}

# The machine the demo installs on (and tessel64-check's preview simulates), in the prefix of
# $WINEPREFIX; the registry part goes in with the next reg_apply.
demo_machine() {
  echo "  the codec's HD audio function device, as SetupAPI lists it: $DEVICE"
  codec_device "$DEVICE"
  echo "  Windows audio: the audio service (on demand), DirectSound, the tray and wave-format keys, mixer lines"
  windows_audio_state
  echo "  per-device audio settings of the media class (SensPresent in 0000, 0001, 0003)"
  media_class_settings
  echo "  the HD audio bus driver at 5.10.1.5012, the version the package updates"
  bus_driver 5.10.1.5012
  echo "  the OEM INF files that Windows made for the codec driver before: oem3, other\\oem12, and oem9 and"
  echo "  oem21 in UTF-16, of which the device's driver key names oem9; one of another maker (oem4);"
  echo "  Windows' precompiled audio INF"
  oem_inf_files "$DEVICE"
  echo "  the installer tool will report success (UpDrvErr 1)"
  tool_setting PkgStage64 UpDrvErr 1
}

# Sourced (by tools/check/tests/preview-agrees-under-wine.sh), it only defines the functions.
[[ ${BASH_SOURCE[0]} == "$0" ]] || return 0
# Message boxes need a display: everything runs inside one virtual X server,
# which Wine's desktop process of the prefix keeps for all its programs.
if [[ -z ${E2E_UNDER_XVFB:-} ]]; then
  E2E_UNDER_XVFB=1 exec xvfb-run -a -s '-screen 0 1024x768x24' bash "${BASH_SOURCE[0]}" "$@"
fi
main "$@"
