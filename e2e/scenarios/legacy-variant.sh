# The legacy codec (device 0260) on board 1A2B5E6F: the options come from the
# vendor-wide section Install1A2B0000, the codec settings and the application
# from the package's Legacy folder, the post-install tool from Present. The
# bus driver is current, so its tool does not run.

prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0260&SUBSYS_1A2B5E6F&REV_1000'
  windows_audio_state
  bus_driver 6.0.6002.18005
  tool_setting PkgStage64 UpDrvErr 1
}

play() {
  call_export InstallAudio
  expect <<'EOF'
host|call|InstallAudio|0|stack balanced
host|message boxes|0
!log|start|Pelmet64.exe|*
log|start|PkgStage64.exe|"C:\Setup Files\HDAudio\QEVHDAud\PkgStage64.exe" 1|C:\Setup Files\HDAudio
log|start|qevaudXP.exe|"C:\Setup Files\HDAudio\QEVHDAud\Present\HDATarn\qevaudXP.exe"|C:\Setup Files\HDAudio

values64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|CodecCaps,JackMask
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|CodecCaps|REG_DWORD|0x00000100
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|JackMask|REG_BINARY|00 00 0f 00
values64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\InitVerbs|Pin12

# The vendor's section: applet, application with the vendor's overlay,
# Start-menu shortcut and start-up values; no desktop shortcut, no mixer
# names, no recording default.
path|C:\windows\system32\qevhdcpl.cpl|file
dir|C:\Program Files (x86)\QEV\QEVudioi\HDATarn|Back.bmp,HTarn.exe,HTarn.ini,HTarnRes.lib,QEVJDS.exe
ini|C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.ini|General|Skin|Vendor1A2B
lnk|C:\ProgramData\Microsoft\Windows\Start Menu\Programs\HD ATarn.lnk|target=C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe|*
lnk|C:\users\Public\Desktop\HD ATarn.lnk|absent
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|HDAudTarn|REG_SZ|"C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe" 1
value64|HKLM\SYSTEM\CurrentControlSet\Control\MediaCategories\{24DBC0C4-2C50-4DBA-9C71-38D2A37F7C10}|Name|REG_SZ|Auxiliary
value64|HKCU\Software\Microsoft\Multimedia\Audio|DefaultFormat|absent
dir|C:\Program Files (x86)\QEV\HDASetup|PkgStage64.exe
EOF
}
