# No HD audio device of the codec maker at uninstall: one message box, -2,
# and everything installed stays where it is.

prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_10EC&DEV_0269&SUBSYS_17AA2233&REV_1002'
  earlier_install
  installed_codec_files
  oem_inf_files 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'
  reg_key 'HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Run'
  reg_sz HDAudTarn '"C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe" 1'
}

play() {
  start_htarn 'C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe'
  call_export UnInstallAudio
  expect <<'EOF'
host|call|UnInstallAudio|-2|stack balanced
host|message box|Error|We can't find HD audio device
host|message boxes|1
log|command|HTarn.exe|0x8003
!log|start|PkgStage64.exe|*
path|C:\windows\system32\drivers\qevhduaa.sys|file+readonly
path|C:\windows\system32\qevhdcpl.cpl|file
key64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|present
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV High Definition Audio Driver|present
path|C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe|file
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|HDAudTarn|REG_SZ|*
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce|DelPath|absent
path|C:\windows\inf\oem3.inf|file
path|C:\windows\inf\oem9.inf|file
path|C:\windows\inf\wdmaudio.pnf|file
EOF
}
