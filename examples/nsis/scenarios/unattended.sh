# The setup program as a deployment system runs it, unattended, on a machine
# that has only another maker's codec and an earlier install: the requirement
# rule says "not applicable" and the silent install ends at once with the
# no-device code, without calling the library (whose message would wait for a
# user), leaving nothing behind. Then the requirement rule on devices that the
# library's own check does and does not take (the cases of tests/device_test.cpp
# that a prefix can hold: Wine lists every device of its registry as present).

source "$(dirname "${BASH_SOURCE[0]}")/../setup-helpers.sh"

OTHER_CLASS='{4d36e97d-e325-11ce-bfc1-08002be10318}'

prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_10EC&DEV_0269&SUBSYS_17AA2233&REV_1002'
  windows_audio_state
  earlier_install
  stage_installer
}

play() {
  # A log folder that does not exist, the option quoted whole.
  run_check 4 '/LOG=C:\logs\my logs\setup.log'
  expect_line 'C:\e2e\setup-output.txt' 'not applicable'
  expect_line 'C:\logs\my logs\setup.log' 'device check: no HD audio device [* UTC, setup '"$NSIS_VERSION"', account *, command line "C:\Downloads\QEVHDAudioSetup.exe" /CHECK "/LOG=C:\logs\my logs\setup.log"]'

  # Were the library called, its message would keep the run open until the
  # time limit; and it would have cleared the earlier install first.
  PROGRAM_TIMEOUT=60 run_setup 4 '"C:\Downloads\QEVHDAudioSetup.exe" /S /LOG="C:\logs\my logs\setup.log"'
  expect_line 'C:\logs\my logs\setup.log' 'InstallAudio not called: no HD audio device (silent run) [*'
  expect <<'EOF2'
key64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|present
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV High Definition Audio Driver|present
value64|HKLM\SYSTEM\CurrentControlSet\Services\AudioSrv|Start|REG_DWORD|0x00000003
path|C:\windows\system32\Tessel64.dll|file+readonly
path|C:\Program Files (x86)\QEV\HD Audio Package|absent
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package|absent
!log|start|*
EOF2

  # The requirement rule on each kind of device, one at a time.
  # The library reads the list into 260 bytes: an ID of 258 characters fits
  # with the two zeros that end the list, one of 259 does not.
  local id_258 id_259 padding
  padding=$(printf 'A%.0s' {1..250})
  id_258=${CODEC_DEVICE}${padding}
  id_258=${id_258:0:258}
  id_259=${CODEC_DEVICE}${padding}
  id_259=${id_259:0:259}
  local -a rows=(
    # wanted exit | key below Enum | class | hardware IDs
    "0|HDAUDIO\\CODEC|$E2E_CLASS_MEDIA|$CODEC_DEVICE|HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262"
    "0|HDAUDIO\\LOWER|$E2E_CLASS_MEDIA|hdaudio\\func_01&ven_7a3c&dev_0262&subsys_1a2b3c4d"
    "0|ROOT\\OTHERCLASS|$OTHER_CLASS|HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0269"
    "4|HDAUDIO\\SECOND|$E2E_CLASS_MEDIA|HDAUDIO\\FUNC_01&VEN_10EC&DEV_0888|HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262"
    "4|HDAUDIO\\VENDOR|$E2E_CLASS_MEDIA|HDAUDIO\\FUNC_01&VEN_7A3D&DEV_0262"
    "4|HDAUDIO\\FUNCTION|$E2E_CLASS_MEDIA|HDAUDIO\\FUNC_02&VEN_7A3C&DEV_0262"
    "0|HDAUDIO\\FITS|$E2E_CLASS_MEDIA|$id_258"
    "4|HDAUDIO\\ONEOVER|$E2E_CLASS_MEDIA|$id_259"
    "4|HDAUDIO\\LONGLIST|$E2E_CLASS_MEDIA|$CODEC_DEVICE|$padding"
  )
  local row wanted key class rest previous=
  local -a ids
  for row in "${rows[@]}"; do
    IFS='|' read -r wanted key class rest <<<"$row"
    IFS='|' read -ra ids <<<"$rest"
    echo "device: $key, class $class, IDs ${ids[*]}"
    [[ -n $previous ]] && reg_delete_key "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\$previous"
    listed_device "$key" "$class" "${ids[@]}"
    previous=$key
    run_check "$wanted" '/LOG=C:\e2e\log.txt'
    if ((wanted == 0)); then
      expect_line 'C:\e2e\setup-output.txt' 'applicable'
      expect_line 'C:\e2e\log.txt' "device check: HD audio device ${ids[0]} [*"
    else
      expect_line 'C:\e2e\setup-output.txt' 'not applicable'
    fi
  done
}
