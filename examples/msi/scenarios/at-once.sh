# Two setups of the package at once: while the package's install is held in
# the installer tool, the NSIS setup program ends with 1618 (the setup mutex
# that InstallAudio's action holds) and a second install of the package ends
# too, both touching nothing. On Windows the second install gets 1618 from
# Windows Installer itself, before any action; Wine's msiexec has no such
# rule, and the package's own check of the mutex ends it with 1603 and a
# line. So does the package's install while the NSIS program installs:
# Windows Installer gives a custom action no way to ask for 1618.

source "$(dirname "${BASH_SOURCE[0]}")/../msi-helpers.sh"

prepare() {
  prepare_machine_with_device
  if [[ -n ${NSIS_INSTALLER:-} ]]; then
    cp "$NSIS_INSTALLER" "$(unix_path 'C:\Downloads')/"
  fi
}

# Waits for the installer tool that the first setup started to hold; up to
# 40 s, as the NSIS scenarios wait (the library pauses before it starts the
# tool, and Wine is slow on a busy machine).
wait_for_held_tool() {
  wait_for_log 'held|PkgStage64.exe|' || wait_for_log 'held|PkgStage64.exe|' || fail "the first setup's tool did not start"
}

release_tool() {
  : >"$(unix_path 'C:\e2e')/release"
}

play() {
  local entry
  entry=$(programs_entry "$(product_code "$MSI_FILE")")
  tool_setting PkgStage64 Hold 1
  start_setup "msiexec /i $MSI /qn /l*v C:\\e2e\\first.log"
  wait_for_held_tool
  run_msiexec 1603 "/i $MSI_NEXT"
  expect_line "$MSI_LOG" 'QEV HD Audio: not started: another setup of the QEV HD Audio Package is running'
  echo "  skip  1618 for the second install: Wine's msiexec does not refuse a second install itself"
  if [[ -n ${NSIS_INSTALLER:-} ]]; then
    run_setup 1618 '"C:\Downloads\QEVHDAudioSetup.exe" /S /LOG=C:\e2e\nsis.log /D=C:\Second'
    expect_line 'C:\e2e\nsis.log' 'not started: another setup of the QEV HD Audio Package is running [*'
  else
    echo "  skip  the NSIS setup program at the same time: it was not built"
  fi
  expect <<EOF2
path|C:\\Second|absent
key32|$(programs_entry "$(product_code "$MSI_NEXT_FILE")")|absent
EOF2
  release_tool
  wait_setup 0
  expect <<EOF2
key32|$entry|present
EOF2
  run_msiexec 0 "/x $(product_code "$MSI_FILE")"

  if [[ -z ${NSIS_INSTALLER:-} ]]; then
    echo "  skip  the package's install while the NSIS setup program runs: it was not built"
    return 0
  fi
  rm -f -- "$(unix_path 'C:\e2e')/release"
  start_setup '"C:\Downloads\QEVHDAudioSetup.exe" /S /LOG=C:\e2e\nsis.log'
  wait_for_held_tool
  run_msiexec 1603 "/i $MSI"
  expect_line "$MSI_LOG" 'QEV HD Audio: not started: another setup of the QEV HD Audio Package is running'
  expect <<EOF2
key32|$entry|absent
EOF2
  release_tool
  wait_setup 0
}
