# Helpers of the Windows Installer package's scenarios (scenarios/), sourced
# by each, beside e2e/run-scenario.sh's helpers and the NSIS scenarios' (whose
# batch-file runs, exit codes and log checks they share). MSI_FILE names the
# built package, MSI_NEXT_FILE the same package as the next version, for a
# major upgrade; MSI_VERSION is the build's version.

source "$(dirname "${BASH_SOURCE[0]}")/../nsis/setup-helpers.sh"

MSI='C:\Downloads\QEVHDAudio.msi'
MSI_NEXT='C:\Downloads\next\QEVHDAudio.msi'
MSI_LOG='C:\e2e\msi.log'

# The machine of most scenarios: the codec device of board 1A2B3C4D and an
# installer tool that reports success.
prepare_machine_with_device() {
  codec_device "$CODEC_DEVICE"
  tool_setting PkgStage64 UpDrvErr 1
  stage_msi
}

# The package carries its own files: the runner's staged copy is taken away.
stage_msi() {
  rm -rf -- "$(unix_path "$PACKAGE")"
  make_folder 'C:\Downloads\next'
  cp "$MSI_FILE" "$(unix_path 'C:\Downloads')/"
  cp "$MSI_NEXT_FILE" "$(unix_path 'C:\Downloads\next')/"
}

# A package's product code, from its Property table.
product_code() {
  msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' '$1 == "ProductCode" { print $2 }'
}

# The Programs entry of a product code, in the registry view that Windows
# Installer writes it to.
programs_entry() {
  printf 'HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s\n' "$1"
}

# Runs msiexec with the options given through a batch file, with a fresh
# verbose log, and checks its whole exit code.
run_msiexec() {
  local wanted=$1
  shift
  rm -f -- "$(unix_path "$MSI_LOG")"
  run_setup "$wanted" "msiexec $* /qn /l*v $MSI_LOG"
}

# Checks that a text file of the prefix has no line like the text given (see expect_line).
expect_no_line() {
  local failures=$E2E_FAILURES checks=$E2E_CHECKS
  expect_line "$1" "$2" >/dev/null
  if ((E2E_FAILURES == failures)); then
    E2E_FAILURES=$((failures + 1))
    echo "  FAIL  $1: a line $2"
  else
    E2E_FAILURES=$failures
    echo "  ok    $1: no line $2"
  fi
  E2E_CHECKS=$((checks + 1))
}

# Runs msiexec with the arguments given, which Wine passes as Unicode (a
# batch file's text would reach it in the ANSI code page), with a fresh
# verbose log. Wine gives Linux only the low 8 bits of the exit code, so the
# code checked is those of the one wanted (1603: 67).
run_msiexec_unicode() {
  local wanted=$1 status=0
  shift
  rm -f -- "$(unix_path "$MSI_LOG")"
  echo "setup: msiexec $* /qn /l*v $MSI_LOG"
  run_wine msiexec "$@" /qn /l\*v "$MSI_LOG" || status=$?
  check_exit_code "$status" $((wanted & 255))
}

# The codec device's hardware ID, made as long as the length given with "A"s.
padded_codec_id() {
  local id
  id=$CODEC_DEVICE$(printf 'A%.0s' $(seq "$1"))
  printf '%s\n' "${id:0:$1}"
}
