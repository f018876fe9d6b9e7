# The package where it must not install, or fails: no device (the launch
# condition, nothing installed), the installer tool reporting failure (the
# library rolls back and the package's files go), a package folder that the
# ANSI code page cannot hold, and a machine with the NSIS setup program's
# package. Each ends with 1603 and says why in the installer's log.

source "$(dirname "${BASH_SOURCE[0]}")/../msi-helpers.sh"

prepare() {
  tool_setting PkgStage64 UpDrvErr 1
  stage_msi
}

expect_nothing_installed() {
  expect <<EOF2
key32|$(programs_entry "$(product_code "$MSI_FILE")")|absent
path|$1|absent
path|C:\\windows\\system32\\qevhdcpl.cpl|absent
EOF2
}

play() {
  run_msiexec 1603 "/i $MSI"
  expect_line "$MSI_LOG" 'QEV HD Audio: device check: no HD audio device: not installed'
  expect <<EOF2
!log|start|PkgStage64.exe|*
EOF2
  expect_nothing_installed "$DEFAULT_FOLDER"

  # The installer tool fails: the library rolls its install back, and so does
  # Windows Installer with the package's files.
  codec_device "$CODEC_DEVICE"
  tool_setting PkgStage64 UpDrvErr 0
  run_msiexec 1603 "/i $MSI"
  expect_line "$MSI_LOG" 'QEV HD Audio: library: Tessel64: * UpdaterSucceeded *rolled back*'
  expect_line "$MSI_LOG" "QEV HD Audio: InstallAudio returned -1: a step failed; the installer tool's log is C:\\Program Files (x86)\\QEV\\Setup\\QEVSETUP.LOG"
  expect <<EOF2
log|result|PkgStage64.exe|UpDrvErr=0
key64|HKLM\\SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default|absent
path|C:\\Program Files (x86)\\QEV\\Setup\\QEVSETUP.LOG|file
EOF2
  expect_nothing_installed "$DEFAULT_FOLDER"
  tool_setting PkgStage64 UpDrvErr 1

  # A folder whose name the ANSI code page (1252 here) cannot hold: refused
  # before anything is installed.
  run_msiexec_unicode 1603 /i "$MSI" 'PACKAGEDIR=C:\Pkg\日本語'
  expect_line "$MSI_LOG" 'QEV HD Audio: InstallAudio not called: the package folder C:\Pkg\??? cannot be held by the ANSI code page'
  expect <<EOF2
!log|start|PkgStage64.exe|"C:\\Pkg*
EOF2
  expect_nothing_installed 'C:\Pkg'

  # The device check on devices that the library's own check does and does
  # not take (rows of the NSIS program's requirement rule): an install into
  # a folder that the next check refuses, so that nothing else runs.
  # The library reads the list into 260 bytes: an ID of 258 characters fits
  # with the two zeros that end the list, one of 259 does not.
  local id_258 id_259
  id_258=$(padded_codec_id 258)
  id_259=$(padded_codec_id 259)
  local -a rows=(
    # the ID the check finds, or "" | key below Enum | hardware IDs
    "hdaudio\\func_01&ven_7a3c&dev_0262&subsys_1a2b3c4d|HDAUDIO\\LOWER|hdaudio\\func_01&ven_7a3c&dev_0262&subsys_1a2b3c4d"
    "|HDAUDIO\\SECOND|HDAUDIO\\FUNC_01&VEN_10EC&DEV_0888|HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262"
    "$id_258|HDAUDIO\\FITS|$id_258"
    "|HDAUDIO\\ONEOVER|$id_259"
  )
  local row found key rest previous="$CODEC_DEVICE"
  local -a ids
  for row in "${rows[@]}"; do
    IFS='|' read -r found key rest <<<"$row"
    IFS='|' read -ra ids <<<"$rest"
    echo "device: $key, IDs ${ids[*]}"
    reg_delete_key "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\$previous"
    listed_device "$key" "$E2E_CLASS_MEDIA" "${ids[@]}"
    previous=$key
    run_msiexec_unicode 1603 /i "$MSI" 'PACKAGEDIR=C:\Pkg\日本語'
    if [[ -n $found ]]; then
      expect_line "$MSI_LOG" "QEV HD Audio: device check: HD audio device $found"
    else
      expect_line "$MSI_LOG" 'QEV HD Audio: device check: no HD audio device: not installed'
    fi
  done
  reg_delete_key "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\$previous"
  codec_device "$CODEC_DEVICE"

  # The NSIS setup program's package is installed: refused, nothing touched.
  # Its folder's name holds what the log would read as a property and a
  # group: the line shows it as it is.
  reg_key 'HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package'
  reg_sz DisplayName 'QEV HD Audio Package'
  reg_sz InstallLocation 'C:\QEV [ProductName] {Audio} [\[]'
  run_msiexec 1603 "/i $MSI"
  expect_line "$MSI_LOG" 'QEV HD Audio: not installed: the setup program QEVHDAudioSetup.exe has installed the package in C:\QEV [ProductName] {Audio} [\[]; uninstall it first'
  expect_nothing_installed "$DEFAULT_FOLDER"
}
