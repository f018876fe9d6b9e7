#!/usr/bin/env bash
# Runs one end-to-end scenario of the real Tessel64.dll in a fresh 64-bit Wine
# prefix, under a virtual X server so that message boxes are real windows.
#
#   run-scenario.sh --bin DIR --dll FILE --package DIR --work DIR [--template DIR] [--keep] SCENARIO
#
#   --bin       the built e2e programs (host.exe, query.exe, the fake tools, the bus drivers)
#   --dll       the built Tessel64.dll
#   --package   the sample package (examples/package)
#   --work      where the scenario's prefix is made
#   --template  a booted prefix to copy instead of booting a new one
#   --keep      leave the prefix in place at the end (its path is printed)
#
# A scenario is a bash file that defines two functions:
#   prepare   arranges the machine before the first call: the codec device, the
#             bus driver, registry keys and files, the fake tools' settings
#   play      calls the exports through the host and checks what it finds
# The helpers they use are below, in prefix.sh and in machine.sh. The scenario fails when
# one of its expectations is not met; the prefix is removed and its wineserver
# stopped whatever happens.
set -Eeuo pipefail
trap 'echo "run-scenario.sh: line $LINENO: \"$BASH_COMMAND\" failed" >&2' ERR

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=prefix.sh
source "$E2E_DIR/prefix.sh"
# shellcheck source=machine.sh
source "$E2E_DIR/machine.sh"

# Where the package lies in the prefix; the setup program runs from there.
PACKAGE='C:\Setup Files\HDAudio'
MODULE_DIR="$PACKAGE\\QEVHDAud"
PROGRAM_TIMEOUT=180

E2E_FAILURES=0
E2E_CHECKS=0
E2E_HOST_OUTPUT=
E2E_CALLS=0

# --- Helpers for play ---------------------------------------------------------

# Runs a Windows program of the prefix with the scenario's settings applied,
# from C:\ and with a time limit.
run_wine() {
  reg_apply
  (cd "$WINEPREFIX/drive_c" && timeout --kill-after=10 "$PROGRAM_TIMEOUT" wine "$@")
}

# Calls the named exports in order through the host, as the setup program does.
call_export() {
  E2E_CALLS=$((E2E_CALLS + 1))
  local output
  output=$(unix_path 'C:\e2e')/host-$E2E_CALLS.txt
  echo "host: $*"
  local status=0
  run_wine 'C:\e2e\host.exe' "$MODULE_DIR" "$@" | tr -d '\r' >"$output" || status=$?
  sed 's/^/  | /' "$output"
  E2E_HOST_OUTPUT=$output
  if ((status != 0)); then
    fail "host.exe ended with $status"
  fi
}

# Starts the control-panel application and waits until its window is there.
start_htarn() {
  echo "starting $1"
  if [[ ! -f $(unix_path "$1") ]]; then
    fail "no program at $1"
    return 0
  fi
  reg_apply
  # In the background until the library asks it to close, or the scenario's
  # end stops the prefix's wineserver.
  (cd "$WINEPREFIX/drive_c" && { wine "$1" >/dev/null 2>&1 || true; } &)
  wait_for_log 'window|HTarn.exe|' || fail "HTarn.exe showed no window"
}

# Whether the tools' log holds a line that begins with the text.
log_has() {
  local line
  while IFS= read -r line; do
    [[ ${line%$'\r'} == "$1"* ]] && return 0
  done <"$(unix_path 'C:\e2e\log.txt')"
  return 1
}

# Waits up to 20 s for a line of the tools' log that begins with the text, for
# a program that the library starts without waiting for it.
wait_for_log() {
  local tries=0
  until log_has "$1"; do
    tries=$((tries + 1))
    ((tries <= 200)) || return 1
    sleep 0.1
  done
}

fail() {
  E2E_FAILURES=$((E2E_FAILURES + 1))
  echo "  FAIL  $*"
}

# How many leading fields of an expectation make its query; none
# for the lines that are matched against the host's output or the tools' log.
query_fields() {
  case ${1%%|*} in
    key64 | key32 | values64 | values32 | subkeys64 | subkeys32 | path | dir | version | lnk) echo 2 ;;
    value64 | value32) echo 3 ;;
    ini) echo 4 ;;
    host | log) echo 0 ;;
    *) echo -1 ;;
  esac
}

first_fields() {
  local -a fields
  IFS='|' read -ra fields <<<"$1"
  local IFS='|'
  echo "${fields[*]:0:$2}"
}

# Whether a line matches an expectation: the same text, or for an expectation
# that ends in "*", the text before the "*" at its start.
line_matches() {
  if [[ $2 == *'*' ]]; then
    [[ $1 == "${2%'*'}"* ]]
  else
    [[ $1 == "$2" ]]
  fi
}

# Checks the expectations read from standard input, one per line:
#   host|...   a line of the last call's host output
#   log|...    a line of the tools' log (C:\e2e\log.txt)
#   otherwise  an answer of query.exe (see probe/query.cpp): the query and what it finds
# A leading "!" turns an expectation around: no such line, or another answer.
# A trailing "*" matches any rest of the line. Empty lines and lines that
# begin with "#" are passed over.
expect() {
  local -a expectations=()
  local line
  while IFS= read -r line || [[ -n $line ]]; do
    [[ -z $line || $line == '#'* ]] && continue
    expectations+=("$line")
  done

  local -A answers=()
  local -a queries=()
  local fields query
  for line in "${expectations[@]}"; do
    line=${line#!}
    fields=$(query_fields "$line")
    if ((fields > 0)); then
      query=$(first_fields "$line" "$fields")
      if [[ -z ${answers[$query]+set} ]]; then
        answers[$query]=
        queries+=("$query")
      fi
    fi
  done
  if ((${#queries[@]})); then
    local query_file answer
    query_file=$(unix_path 'C:\e2e')/queries.txt
    printf '%s\r\n' "${queries[@]}" >"$query_file"
    local index=0
    while IFS= read -r answer; do
      answers[${queries[$index]}]=$answer
      index=$((index + 1))
    done < <(run_wine 'C:\e2e\query.exe' 'C:\e2e\queries.txt' | tr -d '\r')
  fi

  local log
  log=$(unix_path 'C:\e2e\log.txt')
  for line in "${expectations[@]}"; do
    E2E_CHECKS=$((E2E_CHECKS + 1))
    local wanted=${line#!} negated=0 found=0 seen=
    if [[ $line == '!'* ]]; then
      negated=1
    fi
    fields=$(query_fields "$wanted")
    if ((fields < 0)); then
      fail "unknown expectation: $line"
      continue
    elif ((fields == 0)); then
      local source candidate
      if [[ $wanted == host'|'* ]]; then
        source=${E2E_HOST_OUTPUT:-/dev/null}
      else
        source=$log
      fi
      while IFS= read -r candidate; do
        candidate=${wanted%%|*}'|'$candidate
        if line_matches "$candidate" "$wanted"; then
          found=1
          seen=$candidate
          break
        fi
      done < <(tr -d '\r' <"$source")
    else
      seen=${answers[$(first_fields "$wanted" "$fields")]}
      if line_matches "$seen" "$wanted"; then
        found=1
      fi
    fi
    if ((found != negated)); then
      echo "  ok    $line"
    elif ((negated)); then
      fail "$line"$'\n'"        found: $seen"
    elif ((fields == 0)); then
      fail "$line"$'\n'"        found no such line"
    else
      fail "$line"$'\n'"        found: $seen"
    fi
  done
}

# Checks that the library's diagnostic lines of the last call are exactly the
# texts given, in that order, and no others.
expect_debug_lines() {
  E2E_CHECKS=$((E2E_CHECKS + 1))
  local -a seen=()
  local line
  while IFS= read -r line; do
    [[ $line == 'debug|'* ]] && seen+=("${line#debug|}")
  done < <(tr -d '\r' <"${E2E_HOST_OUTPUT:-/dev/null}")
  if [[ ${#seen[@]} -eq $# && "${seen[*]}" == "$*" ]]; then
    echo "  ok    the diagnostic lines: $#, as expected"
  else
    fail "the diagnostic lines:"$'\n'"$(printf '        wanted: %s\n' "$@")"$'\n'"$(printf '        found:  %s\n' "${seen[@]}")"
  fi
}

# Checks that the tools' log holds lines beginning with each text given, in
# that order (later lines may come between them).
expect_log_order() {
  E2E_CHECKS=$((E2E_CHECKS + 1))
  local -a wanted=("$@")
  local next=0 line
  while IFS= read -r line && ((next < ${#wanted[@]})); do
    if [[ $line == "${wanted[$next]}"* ]]; then
      next=$((next + 1))
    fi
  done < <(tr -d '\r' <"$(unix_path 'C:\e2e\log.txt')")
  if ((next == ${#wanted[@]})); then
    echo "  ok    log in order: $*"
  else
    fail "log in order: $*"$'\n'"        missing from: ${wanted[$next]}"
  fi
}

# --- The run ------------------------------------------------------------------

usage() {
  sed -n '2,/^set -Eeuo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

main() {
  local template='' keep=0 scenario=''
  E2E_BIN='' E2E_DLL='' E2E_PACKAGE_SOURCE='' E2E_WORK=''
  while (($#)); do
    case $1 in
      --bin) E2E_BIN=$(realpath "$2"); shift ;;
      --dll) E2E_DLL=$(realpath "$2"); shift ;;
      --package) E2E_PACKAGE_SOURCE=$(realpath "$2"); shift ;;
      --work) E2E_WORK=$2; shift ;;
      --template) template=$2; shift ;;
      --keep) keep=1 ;;
      -*) usage ;;
      *) scenario=$(realpath "$1") ;;
    esac
    shift
  done
  [[ -n $E2E_BIN && -n $E2E_DLL && -n $E2E_PACKAGE_SOURCE && -n $E2E_WORK && -n $scenario ]] || usage

  local name
  name=$(basename "$scenario" .sh)
  mkdir -p "$E2E_WORK"
  local prefix
  # A name of its own; the prefix script makes the folder.
  prefix=$(mktemp -d "$(realpath "$E2E_WORK")/$name.XXXXXX")
  rmdir -- "$prefix"
  wine_env "$prefix"
  # shellcheck disable=SC2064  # the paths are fixed now
  if ((keep)); then
    trap "prefix_stop '$prefix'; echo 'prefix kept: $prefix'" EXIT
  else
    trap "prefix_remove '$prefix'" EXIT
  fi

  if [[ -n $template && -d $template/drive_c ]]; then
    echo "prefix: copy of $template"
    prefix_copy "$template" "$prefix"
  else
    echo "prefix: booting $prefix"
    prefix_boot "$prefix"
  fi
  # One wineserver for the whole scenario, started apart from any pipe that a
  # later call reads (a server started inside one would hold it open).
  wineserver -p30 </dev/null >/dev/null 2>&1
  stage_runner_programs "$E2E_BIN"
  stage_package "$E2E_PACKAGE_SOURCE" "$E2E_BIN" "$E2E_DLL" "$PACKAGE"

  # shellcheck source=/dev/null
  source "$scenario"
  echo "scenario $name"
  prepare
  reg_apply
  play

  echo "scenario $name: $((E2E_CHECKS - E2E_FAILURES)) of $E2E_CHECKS expectations met, $E2E_FAILURES failures"
  if ((E2E_FAILURES > 0)); then
    exit 1
  fi
}

# Everything, the cleanup included, runs inside one virtual X server: Wine's
# desktop process belongs to the first program of a prefix and keeps the
# display it found.
if [[ -z ${E2E_UNDER_XVFB:-} ]]; then
  E2E_UNDER_XVFB=1 exec xvfb-run -a -s '-screen 0 1024x768x24' bash "${BASH_SOURCE[0]}" "$@"
fi
main "$@"
