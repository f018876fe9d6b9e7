# A hostile machine: the setup runs as administrator over folders that others can
# write, and others have been busy. In every staging folder of the Windows
# temporary folder there are entries whose names list, by the ANSI listing's best
# fit, as paths that lead out of the folder ("..＼..＼..＼..＼..＼keep＼victimdir"
# lists as "..\..\..\..\..\keep\victimdir"), and a hard link to a read-only file
# elsewhere; in the setup log folder another such name; where the application
# folder goes, a folder symbolic link to someone else's folder (Wine cannot remove
# one); and an editor holds the options file and the codec settings index open
# for writing. A failed install (which rolls back), an install and an uninstall
# later, nothing outside the folders they name has changed, and the held files
# were read.

KEEP='C:\keep'
STAGING='C:\windows\temp\HD Audio\QEVHDAud'
SETUP_LOG='C:\Program Files (x86)\QEV\Setup'
APP_ROOT='C:\Program Files (x86)\QEV\QEVudioi'
HELD_OPTIONS="$PACKAGE\\qevudio.ini"
HELD_INDEX="$MODULE_DIR\\Present\\IniFiles\\DrvCaps.ini"

# Everything outside the Windows folder's own files, and the two folders of it
# that the library works in.
OUTSIDE_TREES=('files:C:\keep' 'files:C:\Program Files' 'files:C:\Program Files (x86)' 'files:C:\ProgramData'
  'files:C:\users' 'files:C:\windows\temp' 'files:C:\windows\inf')

# A name on disk in a folder of the prefix (UTF-8 on the Linux side, as Wine stores it).
hostile_path() { printf '%s/%s' "$(unix_path "$1")" "$2"; }

prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'
  windows_audio_state
  bus_driver 6.0.6002.18005
  tool_setting PkgStage64 UpDrvErr 0

  echo 'victim' | put_file "$KEEP\\victim.txt"
  echo 'precious' | put_file "$KEEP\\victimdir\\precious.txt"
  make_readonly "$KEEP\\victimdir\\precious.txt"
  echo 'a system file' | put_file "$KEEP\\readonly.sys"
  make_readonly "$KEEP\\readonly.sys"
  put_program HTarn.exe "$KEEP\\app\\HDATarn\\HTarn.exe"

  local folder
  for folder in HDBusDrv Legacy Present; do
    local staging="$STAGING\\$folder"
    echo 'staged' | put_file "$staging\\staged.txt"
    mkdir -p "$(hostile_path "$staging" '..＼..＼..＼..＼..＼keep＼victimdir')"
    echo 'x' >"$(hostile_path "$staging" '..＼..＼..＼..＼..＼keep＼victimdir')/inside.txt"
    echo 'x' >"$(hostile_path "$staging" '..＼..＼..＼..＼..＼keep＼victim.txt')"
    mkdir -p "$(hostile_path "$staging" '..∕..∕..∕..∕..∕keep∕victimdir')"
    mkdir -p "$(hostile_path "$staging" '．．')"
  done
  ln "$(unix_path "$KEEP\\readonly.sys")" "$(hostile_path "$STAGING\\HDBusDrv" 'linked.sys')"
  make_folder "$SETUP_LOG"
  echo 'x' >"$(hostile_path "$SETUP_LOG" '..＼..＼..＼keep＼victim.txt')"
  mkdir -p "$(dirname "$(unix_path "$APP_ROOT")")"
  ln -s "$(unix_path "$KEEP\\app")" "$(unix_path "$APP_ROOT")"
  put_program holder.exe 'C:\e2e\holder.exe'
}

snapshot_outside() {
  run_wine 'C:\e2e\snapshot.exe' "C:\\e2e\\$1" "${OUTSIDE_TREES[@]}" >/dev/null
  LC_ALL=C sort -o "$(unix_path "C:\\e2e\\$1")" "$(unix_path "C:\\e2e\\$1")"
}

# The files below C:\keep with their content, as the Linux side sees them.
keep_fingerprint() { (cd "$(unix_path "$KEEP")" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }

# Every line in which two snapshots differ lies in a folder below one of the given ones.
expect_changes_only_below() {
  local before after line folder allowed inside
  before=$(unix_path "C:\\e2e\\$1")
  after=$(unix_path "C:\\e2e\\$2")
  shift 2
  E2E_CHECKS=$((E2E_CHECKS + 1))
  local outside=0
  while IFS= read -r line; do
    folder=$(printf '%s' "$line" | cut -f2)
    inside=0
    for allowed in "$@"; do
      [[ ${folder,,} == "${allowed,,}" || ${folder,,} == "${allowed,,}\\"* ]] && inside=1
    done
    if ((!inside)); then
      fail "changed outside the library's folders: $line"
      outside=1
    fi
  done < <(LC_ALL=C comm -3 "$before" "$after" | sed 's/^\t//')
  ((outside)) || echo "  ok    nothing changed outside: $*"
}

play() {
  echo "starting the holder of $HELD_OPTIONS and $HELD_INDEX"
  (cd "$WINEPREFIX/drive_c" && { wine 'C:\e2e\holder.exe' "$HELD_OPTIONS" "$HELD_INDEX" >/dev/null 2>&1 || true; } &)
  wait_for_log "held|holder.exe|$HELD_INDEX" || fail "holder.exe held nothing"
  expect <<EOF
log|held|holder.exe|$HELD_OPTIONS
log|held|holder.exe|$HELD_INDEX
EOF
  local keep_before
  keep_before=$(keep_fingerprint)
  snapshot_outside before.txt

  # The installer tool reports a failure: the rollback empties the setup log folder, but for
  # what does not name itself.
  call_export InstallAudio
  expect <<'EOF'
host|call|InstallAudio|-1|stack balanced
EOF
  E2E_CHECKS=$((E2E_CHECKS + 1))
  if [[ -f $(hostile_path "$SETUP_LOG" '..＼..＼..＼keep＼victim.txt') ]]; then
    echo "  ok    the setup log folder's entry that does not name itself stays"
  else
    fail "the rollback deleted an entry that does not name itself"
  fi
  tool_setting PkgStage64 UpDrvErr 1
  call_export InstallAudio
  expect <<'EOF'
host|call|InstallAudio|0|stack balanced
host|message boxes|0
# The held index file was read: the board's codec settings are in place.
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|CodecCaps|REG_DWORD|0x00000001
# The held options file was read: the board's section deployed the applet and kept the tool's copy.
path|C:\windows\system32\qevhdcpl.cpl|file
dir|C:\Program Files (x86)\QEV\HDASetup|PkgStage64.exe
# Nothing went through the link where the application folder goes, and no shortcut
# or start-up value starts a program from it.
dir|C:\keep\app\HDATarn|HTarn.exe
lnk|C:\ProgramData\Microsoft\Windows\Start Menu\Programs\HD ATarn.lnk|absent
lnk|C:\users\Public\Desktop\HD ATarn.lnk|absent
values32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|
# The staging folders kept what does not name itself; what does is gone.
path|C:\windows\temp\HD Audio\QEVHDAud\HDBusDrv\staged.txt|absent
path|C:\windows\temp\HD Audio\QEVHDAud\Present\staged.txt|absent
path|C:\windows\temp\HD Audio\QEVHDAud\HDBusDrv\linked.sys|file+readonly
# The victims, and the read-only file that the hard link names, as they were.
path|C:\keep\victimdir\precious.txt|file+readonly
path|C:\keep\readonly.sys|file+readonly
path|C:\keep\victim.txt|file
EOF

  call_export UnInstallAudio
  expect <<'EOF'
host|call|UnInstallAudio|0|stack balanced
dir|C:\keep\app\HDATarn|HTarn.exe
path|C:\keep\readonly.sys|file+readonly
EOF

  snapshot_outside after.txt
  expect_changes_only_below before.txt after.txt "$STAGING\\HDBusDrv" "$STAGING\\Legacy" "$STAGING\\Present" \
    'C:\Program Files (x86)\QEV' 'C:\windows\inf'
  E2E_CHECKS=$((E2E_CHECKS + 1))
  if [[ $(keep_fingerprint) == "$keep_before" ]]; then
    echo "  ok    every file below $KEEP as it was"
  else
    fail "the files below $KEEP changed"
  fi
}
