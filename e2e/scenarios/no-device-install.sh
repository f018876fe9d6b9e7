# No HD audio device of the codec maker: only another maker's codec is
# present. The install shows its one message box, answers -2 and does not
# start the installer tool; the cleanup before the device check is done.

prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_10EC&DEV_0269&SUBSYS_17AA2233&REV_1002'
  windows_audio_state
  media_class_settings
  earlier_install
}

play() {
  start_htarn 'C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe'
  call_export InstallAudio
  expect <<'EOF'
host|call|InstallAudio|-2|stack balanced
host|message box|Error|We can't find HD audio device
host|message boxes|1
# the library's diagnostic channel says why
host|debug|Tessel64: no-device FindCodecDevice HDAUDIO\FUNC_01&VEN_7A3C: no present device whose first hardware ID begins with it (status 0xE202F004); *
log|command|HTarn.exe|0x8003
!log|start|PkgStage64.exe|*

# Done before the device check.
key64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default|absent
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV High Definition Audio Driver|absent
value64|HKLM\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0000\GlobalSettings|SensPresent|absent
path|C:\windows\system32\Tessel64.dll|absent
value64|HKLM\SYSTEM\CurrentControlSet\Services\AudioSrv|Start|REG_DWORD|0x00000002

# Nothing after it.
path|C:\Program Files (x86)\QEV\QEVudioi\HDATarn\OldSkin.bmp|file
path|C:\Program Files (x86)\QEV\HDASetup|absent
path|C:\Program Files (x86)\QEV\Setup|absent
EOF
  # and what the bus holds, so that another maker's codec reads apart from no device (how many
  # devices Wine lists besides it is Wine's own)
  E2E_CHECKS=$((E2E_CHECKS + 1))
  local bus=' devices listed, 1 on the HD audio bus: HDAUDIO\FUNC_01&VEN_10EC&DEV_0269&SUBSYS_17AA2233&REV_1002: the message box follows'
  if tr -d '\r' <"$E2E_HOST_OUTPUT" | grep -q '^debug|Tessel64: no-device .*'"$(sed 's/[][\.*^$]/\\&/g' <<<"$bus")"'$'; then
    echo "  ok    the no-device line names the other maker's codec"
  else
    fail "the no-device line names the other maker's codec:$bus"
  fi
}
