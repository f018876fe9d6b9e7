# The installer run again and again, as a deployment system retries: into a
# folder named by a quoted /D=, then without /D= into the same folder; a second
# setup while the first is still running steps back with 1618 and touches
# nothing; a folder whose path the ANSI code page cannot hold is refused before
# the library's call; an install into another folder moves the package; and a
# reinstall that fails keeps it.

source "$(dirname "${BASH_SOURCE[0]}")/../setup-helpers.sh"

prepare() {
  codec_device "$CODEC_DEVICE"
  tool_setting PkgStage64 UpDrvErr 1
  stage_installer
}

play() {
  run_setup 0 '"C:\Downloads\QEVHDAudioSetup.exe" /S /LOG=C:\e2e\log.txt /D="C:\QEV Audio\"'
  expect <<'EOF2'
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|InstallLocation|REG_SZ|C:\QEV Audio
path|C:\QEV Audio\QEVHDAud\Tessel64.dll|file
log|start|PkgStage64.exe|"C:\QEV Audio\QEVHDAud\PkgStage64.exe" 1|C:\QEV Audio
EOF2

  # Again without /D=, and held in the installer tool while a second
  # installer and the uninstaller start: both step back at once.
  tool_setting PkgStage64 Hold 1
  start_setup '"C:\Downloads\QEVHDAudioSetup.exe" /S /LOG=C:\e2e\log.txt'
  # up to 40 s: the library pauses 3 s before it starts the tool, and Wine is slow on a busy machine
  wait_for_log 'held|PkgStage64.exe|' || wait_for_log 'held|PkgStage64.exe|' ||
    fail "the first installer's tool did not start"
  run_setup 1618 '"C:\Downloads\QEVHDAudioSetup.exe" /S /LOG=C:\e2e\log.txt /D=C:\Second'
  run_setup 1618 '"C:\QEV Audio\Uninstall.exe" /S /LOG=C:\e2e\log.txt _?=C:\QEV Audio'
  expect <<'EOF2'
log|not started: another setup of the QEV HD Audio Package is running [*
path|C:\Second|absent
path|C:\QEV Audio\Uninstall.exe|file
EOF2
  expect_line 'C:\e2e\log.txt' 'not started: another setup of the QEV HD Audio Package is running [*"C:\QEV Audio\Uninstall.exe" /S /LOG=C:\e2e\log.txt _?=C:\QEV Audio]'
  : >"$(unix_path 'C:\e2e')/release"
  wait_setup 0
  tool_setting PkgStage64 Hold 0
  expect <<'EOF2'
log|start|PkgStage64.exe|"C:\QEV Audio\QEVHDAud\PkgStage64.exe" 1|C:\QEV Audio
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|InstallLocation|REG_SZ|C:\QEV Audio
path|C:\Program Files (x86)\QEV\HD Audio Package|absent
EOF2
  expect_log_order 'held|PkgStage64.exe|' 'not started: another setup' 'not started: another setup' \
    'result|PkgStage64.exe|' 'InstallAudio returned 0'

  # The library would fail on a package path that its ANSI paths cannot
  # name, after it had cleared the install: refused before the call.
  run_installer 6 /S '/LOG=C:\e2e\log.txt' '/D=C:\Pkg\日本語'
  expect <<'EOF2'
log|InstallAudio not called: the package folder C:\Pkg\??? cannot be held by the ANSI code page [*
path|C:\Pkg|absent
key64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|present
EOF2

  # A folder of the ANSI code page (1252 here), quoted whole: the package
  # moves there, and the earlier folder goes.
  run_installer 0 /S '/LOG=C:\e2e\log.txt' '/D=C:\Café Audio'
  expect <<'EOF2'
log|removed the earlier package folder C:\QEV Audio [*
path|C:\QEV Audio|absent
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|InstallLocation|REG_SZ|C:\Caf*
EOF2
  expect_installed_in_cafe

  # A reinstall that fails keeps the installed package and its entry, for
  # the uninstall.
  tool_setting PkgStage64 UpDrvErr 0
  run_setup 3 '"C:\Downloads\QEVHDAudioSetup.exe" /S /LOG=C:\e2e\log.txt'
  expect <<'EOF2'
log|InstallAudio returned -1: a step failed; *
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|InstallLocation|REG_SZ|C:\Caf*
EOF2
  expect_installed_in_cafe
}

# The query file holds ANSI text, so the folder with its "é" is looked at from Linux.
expect_installed_in_cafe() {
  E2E_CHECKS=$((E2E_CHECKS + 1))
  if [[ -f $(unix_path 'C:\Café Audio\QEVHDAud\Tessel64.dll') && -f $(unix_path 'C:\Café Audio\Uninstall.exe') ]]; then
    echo "  ok    the package is in C:\\Café Audio"
  else
    fail "no package in C:\\Café Audio"
  fi
}
