#!/bin/sh
# Runs a Windows program under Wine in a given prefix: wine-run.sh PREFIX PROGRAM [ARGS...]
# The program's exit code is passed on.
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 PREFIX PROGRAM [ARGS...]" >&2
    exit 2
fi
prefix=$1
shift
# Without this check Wine would quietly make a new prefix of the wrong kind.
# (system.reg appears only once the wineserver has written the registry out.)
if [ ! -d "$prefix/drive_c" ]; then
    echo "$0: no Wine prefix at $prefix (make one with cmake/wine-prefix.sh create $prefix)" >&2
    exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "$0: no DISPLAY: windows and message boxes will fail (run the tests under xvfb-run -a)" >&2
fi
# The output goes through a file: the wineserver and the helper processes that
# Wine starts outlive the program and would hold a pipe (and CTest) open. tail
# passes it on as it comes, so a program that hangs still shows how far it got.
output=$(mktemp)
program=
trap 'rm -f "$output"' EXIT
trap '[ -z "$program" ] || kill "$program" 2>/dev/null; exit 143' INT TERM
WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} wine "$@" >"$output" 2>&1 </dev/null &
program=$!
tail -n +1 -s 0.1 -f --pid="$program" "$output" &
follower=$!
status=0
wait "$program" || status=$?
wait "$follower" || true
exit "$status"
