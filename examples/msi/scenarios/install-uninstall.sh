# The Windows Installer package as a deployment system runs it, on a machine
# with the codec device of board 1A2B3C4D: a silent install, then the
# uninstall by product code, first without the device (refused, nothing
# removed), then with it. The library's own lines and the custom actions'
# lines are in the installer's log.

source "$(dirname "${BASH_SOURCE[0]}")/../msi-helpers.sh"

prepare() { prepare_machine_with_device; }

play() {
  local code entry
  code=$(product_code "$MSI_FILE")
  entry=$(programs_entry "$code")

  run_msiexec 0 "/i $MSI"
  expect <<EOF2
log|start|PkgStage64.exe|"C:\\Program Files (x86)\\QEV\\HD Audio Package\\QEVHDAud\\PkgStage64.exe" 1|C:\\Program Files (x86)\\QEV\\HD Audio Package
log|start|qevaudXP.exe|*
path|$DEFAULT_FOLDER\\qevudio.ini|file
path|$DEFAULT_FOLDER\\QEVHDAud\\Tessel64.dll|file
path|$DEFAULT_FOLDER\\QEVHDAud\\Notices\\NOTICES.txt|file
version|$DEFAULT_FOLDER\\QEVHDAud\\Tessel64.dll|$MSI_VERSION.0
values64|HKLM\\SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default\\DriverCaps|CodecCaps,DualHeadphone,JackMask,MicBoost,PowerSave
path|C:\\windows\\system32\\qevhdcpl.cpl|file
value32|$entry|DisplayName|REG_SZ|QEV HD Audio Package
value32|$entry|DisplayVersion|REG_SZ|$MSI_VERSION
value32|$entry|InstallLocation|*
value32|$entry|NoModify|REG_DWORD|0x00000001
EOF2
  expect_line "$MSI_LOG" 'QEV HD Audio: device check: HD audio device HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'
  expect_line "$MSI_LOG" "QEV HD Audio: InstallAudio called: $DEFAULT_FOLDER\\QEVHDAud\\Tessel64.dll, HD audio device *"
  expect_line "$MSI_LOG" 'QEV HD Audio: library: Tessel64: *'
  expect_line "$MSI_LOG" 'QEV HD Audio: InstallAudio returned 0: done'

  # The device has gone: the library is not called (its message would wait
  # for a user), and everything stays for a later uninstall.
  reg_delete_key "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\$CODEC_DEVICE"
  run_msiexec 1603 "/x $code"
  expect_line "$MSI_LOG" 'QEV HD Audio: UnInstallAudio not called: no HD audio device: nothing is removed'
  expect <<EOF2
!log|start|PkgStage64.exe|"C:\\Program Files (x86)\\QEV\\HD Audio Package\\QEVHDAud\\PkgStage64.exe" 2|*
key32|$entry|present
path|$DEFAULT_FOLDER\\QEVHDAud\\Tessel64.dll|file
path|C:\\windows\\system32\\qevhdcpl.cpl|file
EOF2

  codec_device "$CODEC_DEVICE"
  run_msiexec 0 "/x $code"
  expect <<EOF2
log|removal|PkgStage64.exe|codec driver
key64|HKLM\\SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default|absent
path|C:\\windows\\system32\\qevhdcpl.cpl|absent
path|C:\\Program Files (x86)\\QEV\\QEVudioi|absent
path|$DEFAULT_FOLDER|absent
key32|$entry|absent
key64|$entry|absent
EOF2
  expect_line "$MSI_LOG" 'QEV HD Audio: UnInstallAudio called: *'
  expect_line "$MSI_LOG" 'QEV HD Audio: UnInstallAudio returned 0: done'
  expect_log_order 'start|PkgStage64.exe|' 'removal|PkgStage64.exe|'
}
