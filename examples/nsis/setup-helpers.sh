# Helpers of the NSIS scenarios (scenarios/), sourced by each: the installer
# as a fleet's deployment system runs it. Besides e2e/run-scenario.sh's own
# helpers; NSIS_INSTALLER names the built installer, NSIS_CHECK_SCRIPT the
# requirement script beside it, NSIS_VERSION the build's version.

INSTALLER='C:\Downloads\QEVHDAudioSetup.exe'
DEFAULT_FOLDER='C:\Program Files (x86)\QEV\HD Audio Package'
PROGRAMS_KEY='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package'
CODEC_DEVICE='HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'

# The installer carries its own package, so the copy that the runner stages is
# taken away: nothing else could be used. The installer and the requirement
# script lie side by side, as they are shipped.
stage_installer() {
  rm -rf -- "$(unix_path "$PACKAGE")"
  make_folder 'C:\Downloads'
  cp "$NSIS_INSTALLER" "$NSIS_CHECK_SCRIPT" "$(unix_path 'C:\Downloads')/"
}

# A batch file that runs a command line as it is written (the uninstaller
# wants its "_?=" option unquoted) and notes its exit code in full: Wine hands
# Linux only the low 8 bits (1618 would read 82).
write_setup_batch() {
  printf '@%s\r\n@>"C:\\e2e\\%s.code" echo %%ERRORLEVEL%%\r\n' "$1" "$2" >"$(unix_path 'C:\e2e')/$2.bat"
  rm -f -- "$(unix_path 'C:\e2e')/$2.code"
}

# The exit code that a batch of write_setup_batch noted, or the status of the
# Wine call when it noted none (a time-out).
setup_exit_code() {
  local code
  code=$(tr -d '\r ' <"$(unix_path 'C:\e2e')/$1.code" 2>/dev/null) || code=$2
  printf '%s\n' "${code:-$2}"
}

# Runs a command line through a batch file and checks its exit code. The
# batch's output goes to C:\e2e\setup-output.txt.
run_setup() {
  local wanted=$1 command=$2 status=0
  echo "setup: $command"
  write_setup_batch "$command" setup
  run_wine cmd /c 'C:\e2e\setup.bat' >"$(unix_path 'C:\e2e')/setup-output.txt" || status=$?
  check_exit_code "$(setup_exit_code setup "$status")" "$wanted"
}

# Runs the requirement script beside the installer with the arguments given;
# its output goes to C:\e2e\setup-output.txt.
run_check() {
  local wanted=$1 status=0
  shift
  echo "check: QEVHDAudioCheck.cmd $*"
  run_wine cmd /c 'C:\Downloads\QEVHDAudioCheck.cmd' "$@" >"$(unix_path 'C:\e2e')/setup-output.txt" || status=$?
  check_exit_code "$status" "$wanted"
}

# Runs the installer with the arguments given, which Wine passes as Unicode
# (exit codes below 256 only: Wine hands Linux the low 8 bits).
run_installer() {
  local wanted=$1 status=0
  shift
  echo "setup: $INSTALLER $*"
  run_wine "$INSTALLER" "$@" || status=$?
  check_exit_code "$status" "$wanted"
}

check_exit_code() {
  E2E_CHECKS=$((E2E_CHECKS + 1))
  if (($1 == $2)); then
    echo "  ok    exit code $1"
  else
    fail "exit code $1, wanted $2"
  fi
}

# Starts a command line as run_setup does, in the background; wait_setup
# checks its exit code once it has ended.
start_setup() {
  echo "setup, in the background: $1"
  write_setup_batch "$1" background
  (run_wine cmd /c 'C:\e2e\background.bat' >/dev/null) &
  E2E_BACKGROUND_SETUP=$!
}

wait_setup() {
  local status=0
  wait "$E2E_BACKGROUND_SETUP" || status=$?
  check_exit_code "$(setup_exit_code background "$status")" "$1"
}

# The answer of query.exe to one query (see e2e/probe/query.cpp), without the query.
query_answer() {
  printf '%s\r\n' "$1" >"$(unix_path 'C:\e2e')/queries.txt"
  local answer
  answer=$(run_wine 'C:\e2e\query.exe' 'C:\e2e\queries.txt' | tr -d '\r')
  printf '%s\n' "${answer#"$1|"}"
}

# The quiet uninstall command that the install registered, as Windows keeps it.
registered_quiet_uninstall() {
  local answer
  answer=$(query_answer "value32|$PROGRAMS_KEY|QuietUninstallString")
  printf '%s\n' "${answer#REG_SZ|}"
}

# Waits up to 20 s for a path of the prefix to be gone: the uninstaller's copy
# removes the uninstaller once its process has ended.
expect_gone() {
  local tries=0
  E2E_CHECKS=$((E2E_CHECKS + 1))
  while [[ -e $(unix_path "$1") ]]; do
    tries=$((tries + 1))
    if ((tries > 200)); then
      fail "$1 is still there"
      return 0
    fi
    sleep 0.1
  done
  echo "  ok    $1 is gone"
}

# Checks that a text file of the prefix has a line like the text given, where
# "*" stands for any text (the setup log's lines end in their time, account
# and command line).
expect_line() {
  local file=$1 pattern=$2 line glob
  glob=${pattern//\\/\\\\}
  glob=${glob//\[/\\[}
  glob=${glob//\]/\\]}
  glob=${glob//\?/\\?}
  E2E_CHECKS=$((E2E_CHECKS + 1))
  if [[ -f $(unix_path "$file") ]]; then
    while IFS= read -r line; do
      # shellcheck disable=SC2053  # the pattern is a glob on purpose
      if [[ ${line%$'\r'} == $glob ]]; then
        echo "  ok    $file: $pattern"
        return 0
      fi
    done <"$(unix_path "$file")"
  fi
  fail "$file: no line $pattern"
}

# A device that SetupAPI lists as present, for the device check: its key below
# Enum, its class GUID and its hardware IDs, first one first.
listed_device() {
  local key=$1 class=$2
  shift 2
  reg_key "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\$key\\0000"
  reg_multi HardwareID "$@"
  reg_sz ClassGUID "$class"
  reg_sz Driver "$class\\0000"
}
