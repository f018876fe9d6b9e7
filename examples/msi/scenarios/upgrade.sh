# A major upgrade: the package installed, then its next version, which
# replaces it and runs InstallAudio again; the older version over the newer
# one is refused. The old product's removal in an upgrade must not run
# UnInstallAudio: Windows Installer removes it with UPGRADINGPRODUCTCODE set,
# which Wine's msiexec does not set, so under Wine the old UnInstallAudio runs
# in the upgrade; the condition itself is checked by a removal with the
# property set, as Windows makes it (and on a real Windows, by
# docs/real-windows-checks.md).

source "$(dirname "${BASH_SOURCE[0]}")/../msi-helpers.sh"

prepare() { prepare_machine_with_device; }

play() {
  local old_code new_code old new
  old_code=$(product_code "$MSI_FILE")
  new_code=$(product_code "$MSI_NEXT_FILE")
  old=$(programs_entry "$old_code")
  new=$(programs_entry "$new_code")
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
log|start|PkgStage64.exe|"C:\\Program Files (x86)\\QEV\\HD Audio Package\\QEVHDAud\\PkgStage64.exe" 1|*
path|$DEFAULT_FOLDER\\QEVHDAud\\Tessel64.dll|file
path|C:\\windows\\system32\\qevhdcpl.cpl|file
key64|HKLM\\SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default\\DriverCaps|present
EOF2
  expect_line "$MSI_LOG" 'QEV HD Audio: InstallAudio returned 0: done'
  echo "  skip  no UnInstallAudio in the upgrade: Wine removes the old product without UPGRADINGPRODUCTCODE"

  run_msiexec 1603 "/i $MSI"
  expect <<EOF2
key32|$new|present
key32|$old|absent
EOF2

  # The removal of a product that an upgrade replaces, as Windows runs it.
  : >"$(unix_path 'C:\e2e\log.txt')"
  run_msiexec 0 "/x $new_code UPGRADINGPRODUCTCODE=$old_code"
  expect <<EOF2
!log|start|PkgStage64.exe|*
key32|$new|absent
path|$DEFAULT_FOLDER|absent
key64|HKLM\\SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default\\DriverCaps|present
path|C:\\windows\\system32\\qevhdcpl.cpl|file
EOF2
  expect_no_line "$MSI_LOG" 'QEV HD Audio: UnInstallAudio *'
}
