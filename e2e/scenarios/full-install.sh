# A full install on board 1A2B3C4D, whose section of the options file switches
# every step on, over what an earlier install left: an old bus driver, the
# control-panel application running, stale keys and files.

prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'
  windows_audio_state
  media_class_settings
  earlier_install
  # Written by a 64-bit program: the library's lookup, in the 32-bit view, leaves it.
  reg_key 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV High Definition Audio Driver'
  reg_sz DisplayName 'QEV High Definition Audio Driver'
  bus_driver 5.10.1.5012
  tool_setting PkgStage64 UpDrvErr 1
}

play() {
  start_htarn 'C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe'
  call_export InstallAudio
  # The tray program is started without a wait.
  wait_for_log 'start|systray.exe|' || true
  expect <<'EOF'
host|call|InstallAudio|0|stack balanced
host|message boxes|0

# The old bus driver was updated, the running application closed, and the
# installer tool and the post-install tool ran from the package.
log|start|Pelmet64.exe|"C:\Setup Files\HDAudio\QEVHDAud\HDBusDrv\Pelmet64.exe"|C:\Setup Files\HDAudio
log|command|HTarn.exe|0x8003
log|start|PkgStage64.exe|"C:\Setup Files\HDAudio\QEVHDAud\PkgStage64.exe" 1|C:\Setup Files\HDAudio
log|result|PkgStage64.exe|UpDrvErr=1
log|start|qevaudXP.exe|"C:\Setup Files\HDAudio\QEVHDAud\Present\HDATarn\qevaudXP.exe"|C:\Setup Files\HDAudio

# The codec service key was made anew: the old settings are gone, the tool's
# result was cleared, the codec settings of the board are in place.
subkeys64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default|DriverCaps,InitVerbs
values64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default|Sys32CPLFile
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default|Sys32CPLFile|REG_SZ|C:\Program Files (x86)\QEV\QEVudioi\HDATarn
values64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|CodecCaps,DualHeadphone,JackMask,MicBoost,PowerSave
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|CodecCaps|REG_DWORD|0x00000001
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|JackMask|REG_BINARY|00 0f ff 00
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|PowerSave|REG_DWORD|0x00000000
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|MicBoost|REG_DWORD|0x00000002
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|DualHeadphone|REG_DWORD|0x00000001
values64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\InitVerbs|Pin14,Pin15,Pin18,Pin1B
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\InitVerbs|Pin14|REG_DWORD|0x01014010
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\InitVerbs|Pin18|REG_DWORD|0x01a19040
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\InitVerbs|Pin1B|REG_DWORD|0x0221401f

# Stale entries: the uninstall key of the 32-bit view, the per-device values
# up to the first missing instance, the library copy in the 64-bit system folder.
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV High Definition Audio Driver|absent
key64|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV High Definition Audio Driver|present
value64|HKLM\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0000\GlobalSettings|SensPresent|absent
value64|HKLM\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0001\GlobalSettings|SensPresent|absent
value64|HKLM\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0003\GlobalSettings|SensPresent|REG_DWORD|0x00000001
path|C:\windows\system32\Tessel64.dll|absent
path|C:\windows\syswow64\Tessel64.dll|file

# Windows audio settings, and the tray program started for the volume icon.
log|start|systray.exe|C:\windows\system32\systray.exe|C:\Setup Files\HDAudio
value64|HKLM\SYSTEM\CurrentControlSet\Services\AudioSrv|Start|REG_DWORD|0x00000002
value64|HKCU\Software\Microsoft\Windows\CurrentVersion\Applets\SysTray|Services|REG_DWORD|0x00000007
value64|HKLM\SYSTEM\CurrentControlSet\Control\MediaResources\DirectSound\Mixer Defaults|Acceleration|REG_DWORD|0x00000000
value64|HKLM\SYSTEM\CurrentControlSet\Control\MediaResources\DirectSound\Device Presence|WDM|REG_DWORD|0x00000001
value64|HKLM\SYSTEM\CurrentControlSet\Control\MediaResources\DirectSound\Device Presence|Emulated|REG_DWORD|0x00000001
value64|HKLM\SYSTEM\CurrentControlSet\Control\MediaResources\DirectSound\Device Presence|VxD|REG_DWORD|0x00000000
value64|HKCU\Software\Microsoft\Multimedia\Audio|DefaultFormat|REG_SZ|CD Quality
value64|HKLM\SYSTEM\CurrentControlSet\Control\MediaCategories\{24DBC0C4-2C50-4DBA-9C71-38D2A37F7C10}|Name|REG_SZ|Front Mic In
value64|HKLM\SYSTEM\CurrentControlSet\Control\MediaCategories\{DFF21BE2-F70F-11D0-B917-00A0C9223196}|Name|REG_SZ|Rear Line In
value64|HKLM\SYSTEM\CurrentControlSet\Control\MediaCategories\{DFF21BE1-F70F-11D0-B917-00A0C9223196}|Name|REG_SZ|Microphone

# The applet, in the 64-bit system folder only.
path|C:\windows\system32\qevhdcpl.cpl|file
path|C:\windows\syswow64\qevhdcpl.cpl|absent

# The application: a fresh copy of the package's files, the board's settings
# merged in (the vendor's overlay first, the board's last), the mixer names.
dir|C:\Program Files (x86)\QEV\QEVudioi|HDATarn\
dir|C:\Program Files (x86)\QEV\QEVudioi\HDATarn|Back.bmp,HTarn.exe,HTarn.ico,HTarn.ini,HTarnRes.lib,Logo.bmp,MixNamMd.ini,QEVJDS.exe,Skin.ini,St.wav
ini|C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.ini|General|Language|0409
ini|C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.ini|General|Skin|Board3C4D
ini|C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.ini|Jack|Detect|0
ini|C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.ini|Speaker|Config|6
lnk|C:\ProgramData\Microsoft\Windows\Start Menu\Programs\HD ATarn.lnk|target=C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe|dir=C:\Program Files (x86)\QEV\QEVudioi\HDATarn|desc=HD ATarn|args=
lnk|C:\users\Public\Desktop\HD ATarn.lnk|target=C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe|dir=C:\Program Files (x86)\QEV\QEVudioi\HDATarn|desc=HD ATarn|args=
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|QEVJDS|REG_SZ|"C:\Program Files (x86)\QEV\QEVudioi\HDATarn\QEVJDS.exe"
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|HDAudTarn|REG_SZ|"C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe" 1
value64|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|HDAudTarn|absent

# The installer tool's copy for the uninstall, its logs, and no staging folders.
dir|C:\Program Files (x86)\QEV\HDASetup|PkgStage64.exe
dir|C:\Program Files (x86)\QEV\Setup|Backup\,DrvInst.dat,DrvInst.tmp,QEVSETUP.LOG
dir|C:\windows\Temp\HD Audio\QEVHDAud|
EOF
  expect_log_order 'start|Pelmet64.exe|' 'command|HTarn.exe|' 'start|PkgStage64.exe|' 'start|qevaudXP.exe|'
  # the call's first and last lines alone: nothing of the package passed over, no step failed
  expect_debug_lines \
    'Tessel64: call-start InstallAudio C:\Setup Files\HDAudio\QEVHDAud\Tessel64.dll: version 1.0.0' \
    'Tessel64: call-end InstallAudio C:\Setup Files\HDAudio\QEVHDAud\Tessel64.dll: version 1.0.0, result 0 (done)'
}
