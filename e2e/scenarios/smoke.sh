# The host loads the real DLL from the package's QEVHDAud folder, resolves
# both exports and calls InstallAudio through a stdcall pointer, on a board of
# another subsystem vendor (17AA2233), which reads the options file's general
# section. The installer tool leaves no result value at all: the install takes
# that for success and goes on to its end.
prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0268&SUBSYS_17AA2233&REV_1003'
  bus_driver 6.0.6002.18005
  tool_setting PkgStage64 WriteResult 0
}

play() {
  call_export InstallAudio
  expect <<'EOF'
host|loaded|C:\Setup Files\HDAudio\QEVHDAud\Tessel64.dll
host|export|InstallAudio|resolved
host|export|UnInstallAudio|resolved
host|call|InstallAudio|0|stack balanced
host|message boxes|0
log|result|PkgStage64.exe|none
log|start|qevaudXP.exe|*

# The board's codec settings: the general files, then the board's own.
values64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default|
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|JackMask|REG_BINARY|ff 00 00 00
value64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\DriverCaps|PowerSave|REG_DWORD|0x00000001
values64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default\InitVerbs|Pin14,Pin15,Pin18

# The general section: the application with its Start-menu shortcut and
# start-up values, no applet, no desktop shortcut, no settings overlay.
path|C:\windows\system32\qevhdcpl.cpl|absent
dir|C:\Program Files (x86)\QEV\QEVudioi\HDATarn|Back.bmp,HTarn.exe,HTarn.ico,HTarn.ini,HTarnRes.lib,Logo.bmp,QEVJDS.exe,Skin.ini,St.wav
ini|C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.ini|General|Skin|Default
lnk|C:\ProgramData\Microsoft\Windows\Start Menu\Programs\HD ATarn.lnk|target=C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe|*
lnk|C:\users\Public\Desktop\HD ATarn.lnk|absent
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|HDAudTarn|REG_SZ|"C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe" 1
dir|C:\Program Files (x86)\QEV\HDASetup|PkgStage64.exe
EOF
}
