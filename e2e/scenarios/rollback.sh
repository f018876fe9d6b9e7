# The installer tool reports failure ("UpDrvErr" 0): the install rolls back
# and answers -1. The setup log folder keeps only the log files and its
# subfolder; the codec service key is gone; nothing of the application is
# deployed and the post-install tool does not run.

prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'
  windows_audio_state
  earlier_install
  # A log kept from an earlier run of the tool.
  echo 'earlier run' | put_file 'C:\Program Files (x86)\QEV\Setup\QEVSETUP.LOG.bak'
  bus_driver 6.0.6002.18005
  tool_setting PkgStage64 UpDrvErr 0
}

play() {
  call_export InstallAudio
  expect <<'EOF'
host|call|InstallAudio|-1|stack balanced
host|message boxes|0
host|debug|Tessel64: installer-tool-failed UpdaterSucceeded UpDrvErr: the installer tool reported failure (it wrote 0, 0x00000000, whose low byte is 0): rolled back, -1
!log|start|Pelmet64.exe|*
log|start|PkgStage64.exe|"C:\Setup Files\HDAudio\QEVHDAud\PkgStage64.exe" 1|C:\Setup Files\HDAudio
log|result|PkgStage64.exe|UpDrvErr=0
!log|start|qevaudXP.exe|*

# The rollback: the working files are gone, the read-only one too.
dir|C:\Program Files (x86)\QEV\Setup|Backup\,QEVSETUP.LOG,QEVSETUP.LOG.bak
dir|C:\Program Files (x86)\QEV\Setup\Backup|qevhduaa.sys.bak
key64|HKLM\SYSTEM\CurrentControlSet\Services\QEV HD Audio Codec Default|absent

# What the stage did before the tool ran stays done.
key32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QEV High Definition Audio Driver|absent
path|C:\windows\system32\Tessel64.dll|absent
value64|HKLM\SYSTEM\CurrentControlSet\Services\AudioSrv|Start|REG_DWORD|0x00000002

# Nothing of the completion stage.
path|C:\Program Files (x86)\QEV\QEVudioi\HDATarn\OldSkin.bmp|file
path|C:\Program Files (x86)\QEV\HDASetup|absent
path|C:\windows\system32\qevhdcpl.cpl|absent
value32|HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run|HDAudTarn|absent
path|C:\windows\Temp\HD Audio\QEVHDAud\Present\staged.txt|file
EOF
}
