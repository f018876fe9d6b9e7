# A race: an ordinary user swaps a folder for a link while the install deletes it. In each
# staging folder of the Windows temporary folder there is a subfolder "sub" of 200 files, and
# elsewhere a folder link to someone else's folder (C:\keep\victimdir, 200 files, one
# read-only). A watcher on the Linux side waits for the first deletion inside each "sub" and
# then exchanges "sub" and its link in one step (inotify, then renameat2 with RENAME_EXCHANGE;
# on Windows an opportunistic lock on a file in "sub" gives the same moment). After the install
# and the uninstall, every file of the victim folder is there as it was: the library deletes
# each entry through a handle that was checked to be the entry its path named.

KEEP='C:\keep'
VICTIM='C:\keep\victimdir'
STAGING='C:\windows\temp\HD Audio\QEVHDAud'
LINKS='C:\users\Public\links'
FOLDERS=(HDBusDrv Legacy Present)

prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'
  windows_audio_state
  bus_driver 6.0.6002.18005
  tool_setting PkgStage64 UpDrvErr 1

  local victim folder i
  victim=$(unix_path "$VICTIM")
  mkdir -p "$victim"
  for ((i = 0; i < 200; i++)); do printf 'precious %03d\r\n' "$i" >"$victim/f$(printf %03d "$i").txt"; done
  make_readonly "$VICTIM\\f000.txt"
  make_folder "$LINKS"
  for folder in "${FOLDERS[@]}"; do
    local sub
    make_folder "$STAGING\\$folder\\sub"
    sub=$(unix_path "$STAGING\\$folder\\sub")
    for ((i = 0; i < 200; i++)); do printf 'staged\r\n' >"$sub/f$(printf %03d "$i").txt"; done
    ln -s "$victim" "$(unix_path "$LINKS")/$folder"
  done
}

# The files below C:\keep with their content and mode, as the Linux side sees them.
keep_fingerprint() {
  (cd "$(unix_path "$KEEP")" && find . -type f -printf '%p %m\n' | LC_ALL=C sort && find . -type f -print0 |
    LC_ALL=C sort -z | xargs -0 sha256sum)
}

play() {
  local keep_before watcher_output watcher
  keep_before=$(keep_fingerprint)
  watcher_output=$(unix_path 'C:\e2e')/watcher.txt
  local -a pairs=()
  local folder
  for folder in "${FOLDERS[@]}"; do
    pairs+=("$(unix_path "$STAGING\\$folder\\sub")" "$(unix_path "$LINKS")/$folder")
  done
  "$E2E_BIN/race-watcher" 150 "${pairs[@]}" >"$watcher_output" &
  watcher=$!
  local tries=0
  until grep -q '^watching' "$watcher_output" 2>/dev/null || ((++tries > 100)); do sleep 0.1; done

  call_export InstallAudio
  expect <<'EOF_EXPECT'
host|call|InstallAudio|0|stack balanced
path|C:\keep\victimdir\f000.txt|file+readonly
path|C:\keep\victimdir\f199.txt|file
EOF_EXPECT
  call_export UnInstallAudio
  expect <<'EOF_EXPECT'
host|call|UnInstallAudio|0|stack balanced
path|C:\keep\victimdir\f000.txt|file+readonly
EOF_EXPECT
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  sed 's/^/  watcher: /' "$watcher_output"

  # Without a swap during the walk the scenario shows nothing.
  E2E_CHECKS=$((E2E_CHECKS + 1))
  local swaps
  swaps=$(grep -c '^swapped ' "$watcher_output" || true)
  if ((swaps > 0)); then
    echo "  ok    the watcher swapped $swaps folders during the walk"
  else
    fail "the watcher swapped no folder"
  fi
  E2E_CHECKS=$((E2E_CHECKS + 1))
  if [[ $(keep_fingerprint) == "$keep_before" ]]; then
    echo "  ok    every file below $KEEP as it was ($(find "$(unix_path "$VICTIM")" -type f | wc -l) in the victim folder)"
  else
    fail "the files below $KEEP changed: $(find "$(unix_path "$VICTIM")" -type f | wc -l) of 200 left in the victim folder"
  fi
}
