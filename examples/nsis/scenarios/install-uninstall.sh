# The NSIS installer, silently, on a machine with the codec device of board
# 1A2B3C4D (whose section of the options file switches every step on), then
# its registered quiet uninstall as a deployment system runs it: it waits for
# the uninstall and passes its outcome on, and it can be run again. Then the
# install twice more before the next logon, failing and succeeding. Everything checked here comes from
# calls of the library that worked: Tessel64.dll loaded from the extracted
# package's QEVHDAud folder, both exports found by their names, called stdcall
# with three arguments.

source "$(dirname "${BASH_SOURCE[0]}")/../setup-helpers.sh"

TOOL_COPY='C:\Program Files (x86)\QEV\HDASetup\PkgStage64.exe'

prepare() {
  codec_device "$CODEC_DEVICE"
  tool_setting PkgStage64 UpDrvErr 1
  stage_installer
}

# The registered quiet uninstall, with the scenario's log named before its options.
run_quiet_uninstall() {
  local command
  command=$(registered_quiet_uninstall)
  run_setup "$1" "${command/ \/S / /LOG=C:\\e2e\\log.txt /S }"
}

play() {
  # The outcome lines go to the tools' log, so that their order shows too.
  run_setup 0 '"C:\Downloads\QEVHDAudioSetup.exe" /S /LOG=C:\e2e\log.txt'
  expect <<'EOF2'
log|InstallAudio called [*
log|InstallAudio returned 0: done [*
log|start|PkgStage64.exe|"C:\Program Files (x86)\QEV\HD Audio Package\QEVHDAud\PkgStage64.exe" 1|C:\Program Files (x86)\QEV\HD Audio Package
log|start|qevaudXP.exe|"C:\Program Files (x86)\QEV\HD Audio Package\QEVHDAud\Present\HDATarn\qevaudXP.exe"|*

# The board's codec settings, from the package's Present\IniFiles.
values64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|CodecCaps,DualHeadphone,JackMask,MicBoost,PowerSave
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|JackMask|REG_BINARY|00 0f ff 00
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|MicBoost|REG_DWORD|0x00000002
values64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\InitVerbs|Pin14,Pin15,Pin18,Pin1B
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\InitVerbs|Pin1B|REG_DWORD|0x0221401f
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default|Sys32CPLFile|REG_SZ|C:\Program Files (x86)\QEV\QEVudioi\HDATarn

# The control-panel application: applet, program folder, shortcuts, start-up values.
path|C:\windows\system32\qevhdcpl.cpl|file
dir|C:\Program Files (x86)\QEV\QEVudioi\HDATarn|Back.bmp,HTarn.exe,HTarn.ico,HTarn.ini,HTarnRes.lib,Logo.bmp,MixNamMd.ini,QEVJDS.exe,Skin.ini,St.wav
ini|C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.ini|General|Skin|Board3C4D
lnk|C:\ProgramData\Microsoft\Windows\Start Menu\Programs\HD ATarn.lnk|target=C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe|*
lnk|C:\users\Public\Desktop\HD ATarn.lnk|target=C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe|*
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|QEVJDS|REG_SZ|"C:\Program Files (x86)\QEV\QEVudioi\HDATarn\QEVJDS.exe"
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|HDAudTarn|REG_SZ|"C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe" 1
dir|C:\Program Files (x86)\QEV\HDASetup|PkgStage64.exe

# The installer's own part: the package stays for the uninstall, registered
# with Windows under one name, with the library's version.
path|C:\Program Files (x86)\QEV\HD Audio Package\Uninstall.exe|file
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|DisplayName|REG_SZ|QEV HD Audio Package
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|InstallLocation|REG_SZ|C:\Program Files (x86)\QEV\HD Audio Package
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|UninstallString|REG_SZ|"C:\Program Files (x86)\QEV\HD Audio Package\Uninstall.exe" _?=C:\Program Files (x86)\QEV\HD Audio Package
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|QuietUninstallString|REG_SZ|"C:\Program Files (x86)\QEV\HD Audio Package\Uninstall.exe" /S _?=C:\Program Files (x86)\QEV\HD Audio Package
EOF2
  expect <<EOF2
value32|$PROGRAMS_KEY|DisplayVersion|REG_SZ|$NSIS_VERSION
version|$DEFAULT_FOLDER\\QEVHDAud\\Tessel64.dll|$NSIS_VERSION.0
EOF2
  expect_line 'C:\e2e\log.txt' "InstallAudio called [* UTC, setup $NSIS_VERSION, account *, command line \"C:\\Downloads\\QEVHDAudioSetup.exe\" /S /LOG=C:\\e2e\\log.txt]"
  expect_log_order 'start|PkgStage64.exe|' 'start|qevaudXP.exe|' 'InstallAudio returned 0'

  # A copy of the uninstaller, for running it again once the package is gone.
  cp "$(unix_path "$DEFAULT_FOLDER\\Uninstall.exe")" "$(unix_path 'C:\e2e')/Uninstall-copy.exe"

  # The device has gone: a silent uninstall does not call the library (its
  # message would wait), and everything stays for a later one.
  reg_delete_key "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\$CODEC_DEVICE"
  PROGRAM_TIMEOUT=60 run_quiet_uninstall 4
  expect <<'EOF2'
log|UnInstallAudio not called: no HD audio device (silent run) [*
!log|start|PkgStage64.exe|"C:\Program Files (x86)\QEV\HD Audio Package\QEVHDAud\PkgStage64.exe" 2|*
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|present
path|C:\Program Files (x86)\QEV\HD Audio Package\Uninstall.exe|file
path|C:\windows\system32\qevhdcpl.cpl|file
EOF2

  # Neither copy of the installer tool starts: -1 comes through as 3, and the
  # package and its entry stay.
  codec_device "$CODEC_DEVICE"
  remove_file "$DEFAULT_FOLDER\\QEVHDAud\\PkgStage64.exe"
  remove_file "$TOOL_COPY"
  run_quiet_uninstall 3
  expect <<'EOF2'
log|UnInstallAudio called [*
log|UnInstallAudio returned -1: neither copy of the installer tool could be started [*
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|present
path|C:\Program Files (x86)\QEV\HD Audio Package\QEVHDAud\Tessel64.dll|file
path|C:\Program Files (x86)\QEV\HD Audio Package\QEVHDAud\Notices\NOTICES.txt|file
path|C:\Program Files (x86)\QEV\HD Audio Package\Uninstall.exe|file
EOF2

  # With the tool back, the uninstall runs to its end before the command
  # returns: the lines of the whole uninstall are in the log by then.
  put_program PkgStage64.exe "$DEFAULT_FOLDER\\QEVHDAud\\PkgStage64.exe"
  run_quiet_uninstall 0
  expect <<'EOF2'
log|UnInstallAudio returned 0: done [*
log|start|PkgStage64.exe|"C:\Program Files (x86)\QEV\HD Audio Package\QEVHDAud\PkgStage64.exe" 2|C:\Program Files (x86)\QEV\HD Audio Package
log|removal|PkgStage64.exe|codec driver

key64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default|absent
path|C:\windows\system32\qevhdcpl.cpl|absent
path|C:\Program Files (x86)\QEV\QEVudioi|absent
lnk|C:\ProgramData\Microsoft\Windows\Start Menu\Programs\HD ATarn.lnk|absent
lnk|C:\users\Public\Desktop\HD ATarn.lnk|absent
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|QEVJDS|absent
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|HDAudTarn|absent
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce|DelPath|REG_SZ|c:\windows\system32\cmd.exe /c del "C:\Program Files (x86)\QEV\HDASetup\PkgStage64.exe"
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|absent
EOF2
  expect_log_order 'UnInstallAudio called' 'start|PkgStage64.exe|' 'removal|PkgStage64.exe|' 'UnInstallAudio returned 0'
  # The uninstaller ran in place; its copy removes it and the folder once it has ended.
  expect_gone "$DEFAULT_FOLDER"
  wait_for_log "removed $DEFAULT_FOLDER\\Uninstall.exe" || fail "the uninstaller's removal was not logged"

  # Nothing is installed any more: an uninstaller run again says so and exits
  # 0, from elsewhere and in place (where it removes itself too).
  run_setup 0 '"C:\e2e\Uninstall-copy.exe" /S /LOG=C:\e2e\log.txt _?=C:\Program Files (x86)\QEV\HD Audio Package'
  expect <<'EOF2'
log|UnInstallAudio not called: nothing is installed in C:\Program Files (x86)\QEV\HD Audio Package [*
EOF2
  make_folder 'C:\Leftover'
  cp "$(unix_path 'C:\e2e')/Uninstall-copy.exe" "$(unix_path 'C:\Leftover')/Uninstall.exe"
  run_setup 0 '"C:\Leftover\Uninstall.exe" /S /LOG=C:\e2e\log.txt _?=C:\Leftover'
  expect <<'EOF2'
log|UnInstallAudio not called: nothing is installed in C:\Leftover [*
EOF2
  expect_gone 'C:\Leftover'

  # An install before the next logon whose installer tool fails: the run-once
  # deletion is pending again, the fresh package goes, and the line names the
  # tool's log.
  tool_setting PkgStage64 UpDrvErr 0
  run_setup 3 '"C:\Downloads\QEVHDAudioSetup.exe" /S /LOG=C:\e2e\log.txt'
  tool_setting PkgStage64 UpDrvErr 1
  expect <<'EOF2'
log|InstallAudio returned -1: a step failed; the installer tool's log is C:\Program Files (x86)\QEV\Setup\QEVSETUP.LOG [*
log|the deletion of C:\Program Files (x86)\QEV\HDASetup\PkgStage64.exe is pending for the next logon again [*
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce|DelPath|REG_SZ|c:\windows\system32\cmd.exe /c del "C:\Program Files (x86)\QEV\HDASetup\PkgStage64.exe"
path|C:\Program Files (x86)\QEV\Setup\QEVSETUP.LOG|file
path|C:\Program Files (x86)\QEV\HD Audio Package|absent
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|absent
EOF2

  # Installed again before the next logon: the run-once deletion of the
  # installer tool's copy is cancelled, and the copy is the fresh install's.
  run_setup 0 '"C:\Downloads\QEVHDAudioSetup.exe" /S /LOG=C:\e2e\log.txt'
  expect <<'EOF2'
log|cancelled the deletion of C:\Program Files (x86)\QEV\HDASetup\PkgStage64.exe pending for the next logon [*
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce|DelPath|absent
dir|C:\Program Files (x86)\QEV\HDASetup|PkgStage64.exe
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|present
EOF2
  expect_log_order 'UnInstallAudio returned 0' 'InstallAudio returned -1' 'cancelled the deletion of' \
    'InstallAudio called' 'InstallAudio returned 0'
}
