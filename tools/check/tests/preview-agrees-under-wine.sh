#!/usr/bin/env bash
# A table of broken copies of the sample package, saved as Windows editors and hurried builders
# leave their files, chosen so that every reader of the package meets one: the options file (the
# search for the board and the profile reader), the codec index and value files, the mixer names,
# the settings overlays and the application's settings file (the profile writer). For each copy,
# the real Tessel64.dll installs it under Wine as the demo does (e2e/demo.sh), and tessel64-check
# previews the same package on the same board: the result and the changes must be the same.
#
#   preview-agrees-under-wine.sh --bin DIR --dll FILE --check PROGRAM --package DIR --work DIR
#                                [--template PREFIX] [--keep]
#
#   --bin       the built e2e programs (host.exe, snapshot.exe, the package's tools as fakes)
#   --dll       the built Tessel64.dll
#   --check     the built tessel64-check.exe, run under Wine on the package as the prefix holds it
#   --package   the sample package (examples/package)
#   --work      where the prefix and the reports are made
#   --template  a booted prefix at rest to copy (e2e.template.make's); without it one is booted
#   --keep      leave the prefix and the reports (their paths are printed)
#
# One prefix serves the whole table. It is made the demo's machine once, with the sample staged;
# after each copy its registry files are put back, and the files of drive C: that the install
# added, changed or removed are put back from a copy (the system folders, which the install only
# adds to, are listed, not copied). The programs that the package's fakes stand in for leave
# their own files (the driver file, the setup log folder): the preview does not show them, and
# they are left out of the comparison. Shortcut files are compared by name, as Wine's and
# winsim's shell links differ in their bytes.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../../.." && pwd)
# shellcheck source=../../../e2e/demo.sh
source "$repo/e2e/demo.sh"
set +eE
trap - ERR

OVERLAP="$here/demo-overlap.sh"
# What the fakes of the package's tools write, which the library does not.
export TOOL_GROUPS='c:\program files (x86)\qev\setup
c:\program files (x86)\qev\setup\backup
c:\windows\system32\drivers'
# Wine's own besides the demo's list: the display adapters' class key, whose driver date Wine
# writes anew each time the prefix's display starts again; and the service control manager's
# start count, which Wine's services.exe raised once during an install on a busy two-core machine
# (4 to 5). The library writes neither; the comparison is exact, so either would fail a copy.
E2E_IGNORE+=$'\n''HKLM\SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318}'
E2E_IGNORE+=$'\n''HKLM\SYSTEM\CurrentControlSet\Control\ServiceCurrent'

# ---- How a copy is broken: each takes a path below the package root.

# As UTF-16 with its byte-order mark, as Notepad saves "Unicode".
utf16() { { printf '\xff\xfe'; iconv -f WINDOWS-1252 -t UTF-16LE "$1"; } >"$1.new" && mv "$1.new" "$1"; }
# With a UTF-8 byte-order mark, as Notepad saves "UTF-8 with BOM".
utf8_mark() { { printf '\xef\xbb\xbf'; cat "$1"; } >"$1.new" && mv "$1.new" "$1"; }
# With the UTF-8 mark right before the first section header (the comments above it dropped).
utf8_mark_at_header() { { printf '\xef\xbb\xbf'; sed -n '/^\[/,$p' "$1"; } >"$1.new" && mv "$1.new" "$1"; }
# With lines ended by a carriage return alone, as old Mac editors save them.
cr_only() { tr -d '\n' <"$1" >"$1.new" && mv "$1.new" "$1"; }
# The first line that is FROM replaced by TO (CR LF kept).
replace_line() { FROM=$2 TO=$3 awk '!done && $0 == ENVIRON["FROM"] "\r" { print ENVIRON["TO"] "\r"; done = 1; next } 1' \
  "$1" >"$1.new" && mv "$1.new" "$1"; }
# TEXT (with \r\n) added at the end.
append() { printf '%b' "$2" >>"$1"; }

OPTIONS=qevudio.ini
SETTINGS=QEVHDAud/Present/HDATarn/HTarn.ini
OVERLAY=QEVHDAud/Present/HDATarn/HTarnIni/1A2B3C4D.ini
INIFILES=QEVHDAud/Present/IniFiles

# label|the breaking command, run in the copy's root
ROWS=(
  "options saved as UTF-16|utf16 $OPTIONS"
  "options with a UTF-8 mark right before the board's section|utf8_mark_at_header $OPTIONS"
  "options with CR line ends|cr_only $OPTIONS"
  "options: the board's section header made a comment|replace_line $OPTIONS '[Install1A2B3C4D]' '; for 1A2B3C4D'"
  "options: blanks, letter case and quotes around an option|replace_line $OPTIONS 'RunAudioTarn=1' ' runaudiotarn = \"1\" '"
  "options: the board's section twice, the second switching all off|append $OPTIONS '[Install1A2B3C4D]\r\nInstallAudioTarnOnNonVistaOS=0\r\n'"
  "settings file saved as UTF-16|utf16 $SETTINGS"
  "settings file with a UTF-8 mark|utf8_mark $SETTINGS"
  "settings file with CR line ends|cr_only $SETTINGS"
  "board overlay saved as UTF-16|utf16 $OVERLAY"
  "codec index with CR line ends|cr_only $INIFILES/DrvCaps.ini"
  "board's value file saved as UTF-16|utf16 $INIFILES/Cap3C4D.ini"
  "mixer names with CR line ends|cr_only $INIFILES/MixNamMd.ini"
)

# ---- The state every copy is installed on, and putting it back.

wineserver_stopped() {
  if [[ ${1-} == --kill ]]; then wineserver -k 2>/dev/null; fi
  wineserver -w 2>/dev/null
  true
}

# drive C:, one line per entry: type, size, time, path (folders without size and time: a folder
# changes with its entries, which are listed themselves).
listing() {
  (cd "$WINEPREFIX/drive_c" && find . -mindepth 1 \( -type d -printf 'd\t-\t-\t%p\n' \) -o \
    \( ! -type d -printf '%y\t%s\t%T@\t%p\n' \)) | LC_ALL=C sort -t $'\t' -k4
}

save_state() {
  wineserver_stopped
  mkdir -p "$STATE"
  cp "$WINEPREFIX"/*.reg "$STATE/"
  listing >"$STATE/listing"
  (cd "$WINEPREFIX/drive_c" && tar cf "$STATE/drive_c.tar" --exclude=./windows/system32 \
    --exclude=./windows/syswow64 --exclude=./windows/winsxs .)
}

restore_state() {
  wineserver_stopped --kill
  cp "$STATE"/*.reg "$WINEPREFIX/"
  local plan
  plan=$(listing | awk -F '\t' -v saved="$STATE/listing" '
    BEGIN { while ((getline line < saved) > 0) { split(line, f, "\t"); was[f[4]] = line; type[f[4]] = f[1] } }
    { seen[$4] = 1
      if (!($4 in was)) print "remove\t" $4
      else if (was[$4] != $0) print (type[$4] == "d" ? "folder" : "restore") "\t" $4 }
    END { for (p in was) if (!(p in seen)) print (type[p] == "d" ? "folder" : "restore") "\t" p }')
  local action path failed=0
  local -a restore=()
  while IFS=$'\t' read -r action path; do
    case $action in
      remove) rm -rf -- "$WINEPREFIX/drive_c/$path" ;;
      folder) mkdir -p -- "$WINEPREFIX/drive_c/$path" ;;
      restore)
        if [[ $path == ./windows/system32/* || $path == ./windows/syswow64/* || $path == ./windows/winsxs/* ]]; then
          echo "FAIL  the install changed $path, which the saved state does not hold"
          failed=1
        else
          restore+=("$path")
        fi
        ;;
    esac
  done <<<"$plan"
  if ((${#restore[@]})); then
    (cd "$WINEPREFIX/drive_c" && printf '%s\n' "${restore[@]}" | tar xf "$STATE/drive_c.tar" --verbatim-files-from -T -) ||
      failed=1
  fi
  return "$failed"
}

# ---- One copy: the install under Wine, the preview, and the comparison.

# The report's changes as lines of demo-overlap.sh, without the fakes' files, shortcuts by name.
wine_changes() {
  bash "$OVERLAP" --list | awk '
    BEGIN { n = split(ENVIRON["TOOL_GROUPS"], t, "\n"); for (i = 1; i <= n; i++) skip[t[i]] = 1 }
    { split($0, f, "|"); if ((tolower(f[1])) in skip) next }
    /\.lnk  [^|]*$/ { sub(/\.lnk  .*$/, ".lnk *") }
    { print }'
}

install_result() { sed -n '/==> InstallAudio/,/==> UnInstallAudio/{s/^  result: \(-\{0,1\}[0-9]*\).*/\1/p}' | head -n 1; }

check_row() {
  local number=$1 label=$2 command=$3
  local base="$REPORTS/$number"
  (cd "$STAGED" && eval "$command") || { echo "FAIL  $label: the copy could not be broken ($command)"; return 1; }
  # the preview reads the package and writes nothing of the machine: it runs beside the install
  run_wine "$CHECK" "$STAGED_ON_Z" --hardware-id "$DEVICE" 2>&1 | tr -d '\r' >"$base-preview.txt" &
  local preview=$!
  demo_call InstallAudio before.txt after.txt >"$base-wine.txt" 2>&1
  wait "$preview"
  wine_changes <"$base-wine.txt" >"$base-expected.txt"
  local wine_result preview_result failures=0
  wine_result=$(install_result <"$base-wine.txt")
  preview_result=$(install_result <"$base-preview.txt")
  if [[ -z $wine_result || $wine_result != "$preview_result" ]]; then
    echo "FAIL  $label: InstallAudio gives ${wine_result:-nothing} under Wine, ${preview_result:-nothing} in the preview"
    failures=1
  fi
  local compared
  if compared=$(bash "$OVERLAP" --exact "$base-expected.txt" <"$base-preview.txt"); then
    echo "ok    $label: result $wine_result, ${compared#ok    }"
  else
    echo "FAIL  $label (Wine: $base-wine.txt, preview: $base-preview.txt)"
    sed 's/^/      /' <<<"$compared"
    failures=1
  fi
  return "$failures"
}

usage() {
  sed -n '2,/^set -uo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

agreement_main() {
  local keep=0 work='' package='' template=''
  E2E_BIN='' E2E_DLL='' CHECK=''
  while (($#)); do
    case $1 in
      --bin) E2E_BIN=$(realpath "$2"); shift ;;
      --dll) E2E_DLL=$(realpath "$2"); shift ;;
      --check) CHECK=$(realpath "$2"); shift ;;
      --package) package=$(realpath "$2"); shift ;;
      --work) work=$2; shift ;;
      --template) template=$(realpath "$2"); shift ;;
      --keep) keep=1 ;;
      *) usage ;;
    esac
    shift
  done
  [[ -n $E2E_BIN && -n $E2E_DLL && -n $CHECK && -n $package && -n $work ]] || usage

  mkdir -p "$work"
  local folder prefix
  folder=$(mktemp -d "$(realpath "$work")/preview-agreement.XXXXXX")
  prefix=$folder/prefix
  STATE=$folder/state REPORTS=$folder/reports
  mkdir -p "$REPORTS"
  wine_env "$prefix"
  # shellcheck disable=SC2064  # the paths are fixed now
  if ((keep)); then
    trap "prefix_stop '$prefix'; echo 'kept: $folder'" EXIT
  else
    trap "prefix_remove '$prefix'; rm -rf -- '$folder'" EXIT
  fi

  local start=$SECONDS
  if [[ -n $template ]]; then prefix_copy "$template" "$prefix"; else prefix_boot "$prefix"; fi
  stage_runner_programs "$E2E_BIN"
  stage_package "$package" "$E2E_BIN" "$E2E_DLL" "$PACKAGE"
  STAGED=$(unix_path "$PACKAGE")
  STAGED_ON_Z="Z:${STAGED//\//\\}"
  demo_machine >/dev/null
  reg_apply
  # the first window of a prefix sets up its display: before the snapshot, as the demo does
  run_wine 'C:\e2e\host.exe' "$PACKAGE\\QEVHDAud" >/dev/null
  snapshot before.txt
  save_state
  local ready=$SECONDS
  echo "the prefix, the demo's machine and the sample: $((ready - start)) s"

  local failures=0 number=0 row
  for row in "${ROWS[@]}"; do
    number=$((number + 1))
    if ((number > 1)); then restore_state || failures=$((failures + 1)); fi
    local row_start=$SECONDS
    check_row "$number" "${row%%|*}" "${row#*|}" || failures=$((failures + 1))
    echo "      ($((SECONDS - row_start)) s)"
  done
  wineserver_stopped --kill
  echo "${#ROWS[@]} packages in $((SECONDS - ready)) s after $((ready - start)) s of preparation; $failures failed"
  ((failures == 0))
}

# Message boxes need a display: one virtual X server for the whole table, as the demo has.
if [[ -z ${E2E_UNDER_XVFB:-} ]]; then
  E2E_UNDER_XVFB=1 exec xvfb-run -a -s '-screen 0 1024x768x24' bash "${BASH_SOURCE[0]}" "$@"
fi
agreement_main "$@"
