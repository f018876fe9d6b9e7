# A major upgrade: the package installed, then the next version of it. The
# old product goes and the new one comes, and the old product's removal does
# not run UnInstallAudio (the driver stays, and the new InstallAudio runs).
# Then a downgrade is refused.

source "$(dirname "${BASH_SOURCE[0]}")/../msi-helpers.sh"

prepare() {
  codec_device "$CODEC_DEVICE"
  tool_setting PkgStage64 UpDrvErr 1
  stage_msi
}

play() {
  local old new
  old=$(programs_entry "$(product_code "$MSI_FILE")")
  new=$(programs_entry "$(product_code "$MSI_NEXT_FILE")")
  run_msiexec 0 "/i $MSI"
  expect <<EOF2
key32|$old|present
EOF2
  : >"$(unix_path 'C:\e2e\log.txt')"

  run_msiexec 0 "/i $MSI_NEXT"
  expect <<EOF2
key32|$old|absent
key32|$new|present
value32|$new|DisplayVersion|REG_SZ|$MSI_NEXT_VERSION
log|start|PkgStage64.exe|*
!log|removal|PkgStage64.exe|*
path|$DEFAULT_FOLDER\\QEVHDAud\\Tessel64.dll|file
path|C:\\windows\\system32\\qevhdcpl.cpl|file
key64|HKLM\\SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default\\DriverCaps|present
EOF2
  expect_line "$MSI_LOG" 'QEV HD Audio: InstallAudio returned 0: done'
  expect_no_line "$MSI_LOG" 'QEV HD Audio: UnInstallAudio *'

  # the older version over the newer one
  run_msiexec 1603 "/i $MSI"
  expect <<EOF2
key32|$new|present
key32|$old|absent
EOF2
}
