# The NSIS installer, silently, on a machine with the codec device of board
# 1A2B3C4D (whose section of the options file switches every step on), then
# its uninstaller. Everything checked here comes from calls of the library that
# worked: Tessel64.dll loaded from the extracted package's QEVHDAud folder,
# both exports found by their names, called stdcall with three arguments.
#
# Run by e2e/run-scenario.sh, whose helpers it uses; NSIS_INSTALLER names the
# built installer. The installer carries its own package, so the copy that the
# runner stages is taken away first: nothing else could be used.

prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'
  tool_setting PkgStage64 UpDrvErr 1
  rm -rf -- "$(unix_path "$PACKAGE")"
  make_folder 'C:\Downloads'
  cp "$NSIS_INSTALLER" "$(unix_path 'C:\Downloads')/QEVHDAudioSetup.exe"
}

# Runs a command line of the prefix as it is written, through a batch file (the
# uninstaller wants its "_?=" option unquoted), and checks its exit code.
run_setup() {
  local wanted=$1 command=$2 status=0
  echo "setup: $command"
  printf '@%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$command" >"$(unix_path 'C:\e2e')/setup.bat"
  run_wine cmd /c 'C:\e2e\setup.bat' || status=$?
  E2E_CHECKS=$((E2E_CHECKS + 1))
  if ((status == wanted)); then
    echo "  ok    exit code $status"
  else
    fail "exit code $status, wanted $wanted"
  fi
}

play() {
  # The outcome lines go to the tools' log, so that their order shows too.
  run_setup 0 '"C:\Downloads\QEVHDAudioSetup.exe" /S /LOG=C:\e2e\log.txt'
  expect <<'EOF'
log|InstallAudio returned 0: done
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

# The installer's own part: the package stays for the uninstall, registered with Windows.
path|C:\Program Files (x86)\QEV\HD Audio Package\Uninstall.exe|file
path|C:\Program Files (x86)\QEV\HD Audio Package\QEVHDAud\Tessel64.dll|file
path|C:\Program Files (x86)\QEV\HD Audio Package\QEVHDAud\Notices\NOTICES.txt|file
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|UninstallString|REG_SZ|"C:\Program Files (x86)\QEV\HD Audio Package\Uninstall.exe"
EOF

  run_setup 0 '"C:\Program Files (x86)\QEV\HD Audio Package\Uninstall.exe" /S /LOG=C:\e2e\log.txt _?=C:\Program Files (x86)\QEV\HD Audio Package'
  expect <<'EOF'
log|UnInstallAudio returned 0: done
log|start|PkgStage64.exe|"C:\Program Files (x86)\QEV\HD Audio Package\QEVHDAud\PkgStage64.exe" 2|C:\Program Files (x86)\QEV\HD Audio Package
log|removal|PkgStage64.exe|codec driver

key64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default|absent
path|C:\windows\system32\qevhdcpl.cpl|absent
path|C:\Program Files (x86)\QEV\QEVudioi|absent
lnk|C:\ProgramData\Microsoft\Windows\Start Menu\Programs\HD ATarn.lnk|absent
lnk|C:\users\Public\Desktop\HD ATarn.lnk|absent
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|QEVJDS|absent
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|HDAudTarn|absent
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce|DelPath|REG_SZ|*

# The package is gone with its entry; the uninstaller ran in place, so it stays.
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|absent
dir|C:\Program Files (x86)\QEV\HD Audio Package|Uninstall.exe
EOF
  expect_log_order 'start|PkgStage64.exe|' 'start|qevaudXP.exe|' 'InstallAudio returned 0' \
    'start|PkgStage64.exe|' 'removal|PkgStage64.exe|' 'UnInstallAudio returned 0'
}
