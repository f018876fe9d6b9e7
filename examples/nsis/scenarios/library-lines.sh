# The library's diagnostic lines in the setup program's log, with their time,
# for an install, a rollback and an uninstall, through TesselCaller.dll; and
# the same lines still seen by debug-output viewers: one that reads as
# DebugView does (viewer/viewer.cpp: it gets a line only when the process's
# own handlers let it through), and Wine's +debugstr channel (which prints a
# line before any handler sees it, so only the first viewer shows that the
# capture passes the lines on). Then the setup program on a machine that
# others share: a COMCTL32.DLL planted beside the installer is not loaded, and
# a default log that someone set up in advance as a second name of another
# file is refused and that file stays as it was.

source "$(dirname "${BASH_SOURCE[0]}")/../setup-helpers.sh"

SETUP_LOG='C:\e2e\setup.log'
VIEWER_OUTPUT=

prepare() {
  codec_device "$CODEC_DEVICE"
  tool_setting PkgStage64 UpDrvErr 1
  stage_installer
  # Wine prefers its own COMCTL32 to one beside a program; Windows has no
  # such preference, so the scenario's runs search as Windows does.
  cp "$NSIS_PLANTED_COMCTL32" "$(unix_path 'C:\Downloads')/COMCTL32.DLL"
  cp "$NSIS_VIEWER" "$(unix_path 'C:\e2e')/viewer.exe"
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;comctl32=n,b"
  VIEWER_OUTPUT=$(mktemp)
}

# Runs a command line as run_setup does, with the viewer listening and Wine's
# debug-output channel on; what the channel prints goes to VIEWER_OUTPUT.
run_setup_watched() {
  local folder job tries=0
  folder=$(unix_path 'C:\e2e')
  rm -f -- "$folder/viewer.txt" "$folder/viewer.stop"
  (run_wine 'C:\e2e\viewer.exe' 'C:\e2e\viewer.txt' 'C:\e2e\viewer.stop' >/dev/null 2>&1 || true) &
  job=$!
  until [[ -e $folder/viewer.txt ]] || ((++tries > 200)); do sleep 0.1; done
  WINEDEBUG=-all,+debugstr run_setup "$1" "$2" 2>"$VIEWER_OUTPUT"
  touch "$folder/viewer.stop"
  wait "$job"
}

# Each text of a file (a line each) is in the setup log with its time after
# it, and the log holds as many of the library's lines as the file.
expect_texts_in_log() {
  local what=$1 texts=$2 text seen=0 missing=0 library=0 logged
  while IFS= read -r text; do
    text=${text%$'\r'}
    [[ -n $text ]] || continue
    seen=$((seen + 1))
    [[ $text == 'Tessel64: '* ]] && library=$((library + 1))
    if ! grep -qF -- "$text [" "$(unix_path "$SETUP_LOG")"; then
      missing=$((missing + 1))
      echo "        not in the log: $text"
    fi
  done <"$texts"
  logged=$(grep -c '^Tessel64: ' "$(unix_path "$SETUP_LOG")" || true)
  E2E_CHECKS=$((E2E_CHECKS + 1))
  if ((seen > 0 && missing == 0 && library == logged)); then
    echo "  ok    $what saw $seen lines, each in the log, which has $logged of the library's"
  else
    fail "$what saw $seen lines, $missing of them not in the log; $library of the library's, the log $logged"
  fi
}

# What the viewer and Wine's channel saw, each in the log. The channel prints
# a line as ...:OutputDebugStringA "Tessel64: ...\n", backslashes and quotes
# escaped; a line it cut short ends in "..." and is passed over.
expect_viewer_lines_in_log() {
  expect_texts_in_log "the viewer" "$(unix_path 'C:\e2e')/viewer.txt"
  local line text channel
  channel=$(mktemp)
  while IFS= read -r line; do
    [[ $line == *':debugstr:OutputDebugStringA "'*'"' ]] || continue
    text=${line#*:debugstr:OutputDebugStringA \"}
    text=${text%\"}
    text=${text%\\n}
    perl -pe 's/\\(["\\])/$1/g' <<<"$text" >>"$channel"
  done <"$VIEWER_OUTPUT"
  expect_texts_in_log "Wine's +debugstr channel" "$channel"
  rm -f -- "$channel"
}

show_log() {
  sed 's/^/  | /' "$(unix_path "$SETUP_LOG")"
}

# Each of the library's lines in the log ends in its time, to the millisecond.
expect_stamped_library_lines() {
  local line count=0 unstamped=0
  local stamp=' \[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} UTC\]$'
  while IFS= read -r line; do
    line=${line%$'\r'}
    [[ $line == 'Tessel64: '* ]] || continue
    count=$((count + 1))
    [[ $line =~ $stamp ]] || unstamped=$((unstamped + 1))
  done <"$(unix_path "$SETUP_LOG")"
  E2E_CHECKS=$((E2E_CHECKS + 1))
  if ((count > 0 && unstamped == 0)); then
    echo "  ok    $count lines of the library, each with its time"
  else
    fail "$count lines of the library, $unstamped of them without their time"
  fi
}

play() {
  # An install: the library's lines between the setup program's own, each with its time.
  run_setup_watched 0 "\"C:\\Downloads\\QEVHDAudioSetup.exe\" /S /LOG=$SETUP_LOG"
  show_log
  expect_line "$SETUP_LOG" 'InstallAudio called [*'
  # (a fresh prefix has no audio service key)
  expect_line "$SETUP_LOG" 'Tessel64: step-failed SetAudioServiceAutoStart * [*]'
  expect_line "$SETUP_LOG" 'InstallAudio returned 0: done [*'
  expect_viewer_lines_in_log
  expect_stamped_library_lines
  expect <<'EOF2'
!log|planted|COMCTL32.DLL|loaded
EOF2

  # A rollback: the installer tool reports failure.
  tool_setting PkgStage64 UpDrvErr 0
  : >"$(unix_path "$SETUP_LOG")"
  run_setup_watched 3 "\"C:\\Downloads\\QEVHDAudioSetup.exe\" /S /LOG=$SETUP_LOG"
  tool_setting PkgStage64 UpDrvErr 1
  show_log
  expect_line "$SETUP_LOG" 'Tessel64: installer-tool-failed UpdaterSucceeded * [*]'
  expect_line "$SETUP_LOG" 'InstallAudio returned -1: a step failed*'
  expect_viewer_lines_in_log
  expect_stamped_library_lines

  # An uninstall, after a fresh install.
  run_setup 0 "\"C:\\Downloads\\QEVHDAudioSetup.exe\" /S /LOG=$SETUP_LOG"
  : >"$(unix_path "$SETUP_LOG")"
  local command
  command=$(registered_quiet_uninstall)
  run_setup_watched 0 "${command/ \/S / /LOG=$SETUP_LOG /S }"
  show_log
  expect_line "$SETUP_LOG" 'UnInstallAudio called [*'
  expect_line "$SETUP_LOG" 'Tessel64: step-failed ReenumerateDevices * [*]'
  expect_line "$SETUP_LOG" 'UnInstallAudio returned 0: done [*'
  expect_viewer_lines_in_log
  expect_stamped_library_lines

  # The default log, named in advance as a second name of a file elsewhere:
  # nothing is written into that file.
  local temp
  temp=$(run_wine cmd /c echo '%TEMP%' | tr -d '\r')
  make_folder 'C:\keep'
  printf 'victim\n' >"$(unix_path 'C:\keep')/victim.txt"
  ln -f "$(unix_path 'C:\keep\victim.txt')" "$(unix_path "$temp")/QEVHDAudioSetup.log"
  run_setup 0 '"C:\Downloads\QEVHDAudioSetup.exe" /CHECK'
  E2E_CHECKS=$((E2E_CHECKS + 1))
  if [[ $(cat "$(unix_path 'C:\keep\victim.txt')") == victim ]]; then
    echo "  ok    C:\\keep\\victim.txt is as it was"
  else
    fail "C:\\keep\\victim.txt was written through the log's second name"
  fi
  rm -f -- "$VIEWER_OUTPUT"
}
