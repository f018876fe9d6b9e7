#!/usr/bin/env bash
# Machine states that scenarios start from: what a real Windows machine has
# and a fresh prefix lacks, and what an earlier install of the driver package
# left. Sourced by the runner after prefix.sh; the files go in at once, the
# registry with the next import.

# The Windows audio state: the audio service (started on demand), DirectSound's
# key, the user's tray and wave-format keys, standard mixer line categories,
# and the tray program in both system folders.
windows_audio_state() {
  put_program systray.exe 'C:\windows\system32\systray.exe'
  put_program systray.exe 'C:\windows\syswow64\systray.exe'
  reg_key 'HKLM\SYSTEM\CurrentControlSet\Services\AudioSrv'
  reg_dword Start 3
  reg_sz DisplayName 'Windows Audio'
  reg_key 'HKLM\SYSTEM\CurrentControlSet\Control\MediaResources\DirectSound'
  reg_key 'HKCU\Software\Microsoft\Windows\CurrentVersion\Applets\SysTray'
  reg_dword Services 3
  reg_key 'HKCU\Software\Microsoft\Multimedia\Audio\WaveFormats'
  reg_sz 'CD Quality' 'PCM 44.100 kHz, 16 bit, stereo'
  reg_sz 'Radio Quality' 'PCM 22.050 kHz, 8 bit, mono'
  reg_sz 'Telephone Quality' 'PCM 11.025 kHz, 8 bit, mono'
  reg_key 'HKLM\SYSTEM\CurrentControlSet\Control\MediaCategories\{24DBC0C4-2C50-4DBA-9C71-38D2A37F7C10}'
  reg_sz Name Auxiliary
  reg_key 'HKLM\SYSTEM\CurrentControlSet\Control\MediaCategories\{DFF21BE2-F70F-11D0-B917-00A0C9223196}'
  reg_sz Name 'Line In'
  reg_key 'HKLM\SYSTEM\CurrentControlSet\Control\MediaCategories\{DFF21BE1-F70F-11D0-B917-00A0C9223196}'
  reg_sz Name Microphone
}

# Per-device audio settings of the media class: instances 0000, 0001 and 0003
# carry "SensPresent"; 0002 is missing.
media_class_settings() {
  local instance
  for instance in 0000 0001 0003; do
    reg_key "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\$E2E_CLASS_MEDIA\\$instance\\GlobalSettings"
    reg_dword SensPresent 1
  done
}

# What an earlier install left: the codec service key with old settings, the
# uninstall entry (32-bit view), a copy of the library in the 64-bit system
# folder (read-only) and one in the 32-bit folder, the application with files
# that the package no longer has, and the staging folders in the Windows
# temporary folder.
earlier_install() {
  local codec='HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default'
  reg_key "$codec"
  reg_sz OldSetting 1
  reg_key "$codec\\DriverCaps"
  reg_dword OldCaps 1
  reg_key "$codec\\InitVerbs"
  reg_dword OldVerb 1
  reg_key 'HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\QEV High Definition Audio Driver'
  reg_sz DisplayName 'QEV High Definition Audio Driver'
  cp "$E2E_DLL" "$(unix_path 'C:\windows\system32')/Tessel64.dll"
  make_readonly 'C:\windows\system32\Tessel64.dll'
  cp "$E2E_DLL" "$(unix_path 'C:\windows\syswow64')/Tessel64.dll"
  put_program HTarn.exe 'C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe'
  echo 'old skin' | put_file 'C:\Program Files (x86)\QEV\QEVudioi\HDATarn\OldSkin.bmp'
  echo '<html></html>' | put_file 'C:\Program Files (x86)\QEV\QEVudioi\Help\index.htm'
  local folder
  for folder in HDBusDrv Legacy Present; do
    echo 'staged' | put_file "C:\\windows\\Temp\\HD Audio\\QEVHDAud\\$folder\\staged.txt"
  done
}

# The codec driver's files as an install left them: the driver (read-only) in
# the 64-bit drivers folder and the applet in the 64-bit system folder.
installed_codec_files() {
  echo 'codec driver' | put_file 'C:\windows\system32\drivers\qevhduaa.sys'
  make_readonly 'C:\windows\system32\drivers\qevhduaa.sys'
  cp "$E2E_BIN/qevhdcpl.cpl" "$(unix_path 'C:\windows\system32')/"
}

# A codec driver INF whose model lines name the device.
codec_inf() {
  cat <<INF
; QEV High Definition Audio codec driver
[Version]
Signature="\$Windows NT\$"
Class=MEDIA
ClassGUID=$E2E_CLASS_MEDIA
Provider=%QEV%
DriverVer=03/15/2010,6.0.1.6050

[Manufacturer]
%QEV%=QEV,NTamd64

[QEV.NTamd64]
%QEVHDA.DeviceDesc%=QEVHDA, ${1%&REV_*}
%QEVHDA.DeviceDesc%=QEVHDA, ${1%&SUBSYS_*}

[Strings]
QEV="QEV"
QEVHDA.DeviceDesc="QEV High Definition Audio"
INF
}

# The INF files that Windows made for driver packages: for the codec (device
# given by its hardware ID) oem3.inf in the INF folder and oem12.inf in its
# "other" folder, which name the device; oem9.inf, which the device's driver
# key names, and oem21.inf, which no driver key names, both kept as UTF-16
# text; oem4.inf of another maker's codec; the precompiled files beside some
# of them; and Windows' audio INF's one.
oem_inf_files() {
  codec_inf "$1" | put_file 'C:\windows\inf\oem3.inf'
  echo 'PNF' | put_file 'C:\windows\inf\oem3.pnf'
  codec_inf "$1" | put_file 'C:\windows\inf\other\oem12.inf'
  codec_inf "$1" | put_utf16_file 'C:\windows\inf\oem9.inf'
  echo 'PNF' | put_file 'C:\windows\inf\oem9.pnf'
  codec_inf "$1" | put_utf16_file 'C:\windows\inf\oem21.inf'
  codec_inf 'HDAUDIO\FUNC_01&VEN_10EC&DEV_0269&SUBSYS_17AA2233' | put_file 'C:\windows\inf\oem4.inf'
  echo 'PNF' | put_file 'C:\windows\inf\wdmaudio.pnf'
}
