# A full install and then the uninstall. The device key below Enum is named
# by the full hardware ID, as Windows names it; the registry cleanup of the
# OEM INF files finds it there. Afterwards the codec's files, keys, shortcuts,
# folders and start-up values are gone, the run-once command removes the
# installed tool at the next logon, and the OEM INF files are gone: those found
# by the folder scan (oem3.inf, other\oem12.inf) and the one the driver key
# names (oem9.inf, UTF-16, which the scan cannot read) with its precompiled
# file; oem21.inf, UTF-16 too but named by no driver key, stays. The published
# names of the INF folder itself go through SetupUninstallOEMInfA first: Wine's
# call deletes the .inf and leaves its .pnf, which the library then deletes.

prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001' --inf oem9.inf
  windows_audio_state
  installed_codec_files
  oem_inf_files 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'
  bus_driver 6.0.6002.18005
  tool_setting PkgStage64 UpDrvErr 1
}

play() {
  call_export InstallAudio
  expect <<'EOF'
host|call|InstallAudio|0|stack balanced
path|C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe|file
lnk|C:\users\Public\Desktop\HD ATarn.lnk|target=*
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|HDAudTarn|REG_SZ|*
EOF

  # The installer tool registers the package with Windows' uninstall list.
  reg_key 'HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\QEV High Definition Audio Driver'
  reg_sz DisplayName 'QEV High Definition Audio Driver'

  start_htarn 'C:\Program Files (x86)\QEV\QEVudioi\HDATarn\HTarn.exe'
  call_export UnInstallAudio
  expect <<'EOF'
host|call|UnInstallAudio|0|stack balanced
host|message boxes|0
# Wine has no configuration manager to re-enumerate the devices with
host|debug|Tessel64: step-failed ReenumerateDevices CM_Locate_DevNodeA: the devices were not re-enumerated (configuration manager result 19)
# through SetupAPI where the name is a published one of the system's INF folder
host|debug|Tessel64: inf-deleted-directly RemoveOemInfsByScan C:\windows\inf\oem3.inf: SetupUninstallOEMInfA succeeded but left its .pnf: deleted directly
host|debug|Tessel64: inf-deleted-directly RemoveOemInfsByScan C:\windows\inf\other\oem12.inf: not in the system's INF folder: deleted directly, not through the driver store
host|debug|Tessel64: inf-deleted-directly RemoveOemInfsByRegistry C:\windows\INF\OEM9.INF: SetupUninstallOEMInfA succeeded but left its .pnf: deleted directly
log|command|HTarn.exe|0x8003
log|start|PkgStage64.exe|"C:\Setup Files\HDAudio\QEVHDAud\PkgStage64.exe" 2|C:\Setup Files\HDAudio
log|removal|PkgStage64.exe|codec driver

path|C:\windows\system32\drivers\qevhduaa.sys|absent
path|C:\windows\system32\qevhdcpl.cpl|absent
key64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default|absent
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV High Definition Audio Driver|absent

lnk|C:\ProgramData\Microsoft\Windows\Start Menu\Programs\HD ATarn.lnk|absent
lnk|C:\users\Public\Desktop\HD ATarn.lnk|absent
path|C:\Program Files (x86)\QEV\QEVudioi|absent
path|C:\Program Files (x86)\QEV|folder
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|QEVJDS|absent
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|HDAudTarn|absent
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce|DelPath|REG_SZ|c:\windows\system32\cmd.exe /c del "C:\Program Files (x86)\QEV\HDASetup\PkgStage64.exe"
path|C:\Program Files (x86)\QEV\HDASetup\PkgStage64.exe|file

path|C:\windows\inf\oem3.inf|absent
path|C:\windows\inf\oem3.pnf|absent
path|C:\windows\inf\other\oem12.inf|absent
path|C:\windows\inf\oem9.inf|absent
path|C:\windows\inf\oem9.pnf|absent
path|C:\windows\inf\oem21.inf|file
path|C:\windows\inf\oem4.inf|file
path|C:\windows\inf\wdmaudio.pnf|absent
EOF
}
