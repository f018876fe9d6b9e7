# The package no longer holds the installer tool: the uninstall starts the
# copy that the install placed under Program Files, and removes that copy's
# folder once the tool has ended.

prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'
  put_program PkgStage64.exe 'C:\Program Files (x86)\QEV\HDASetup\PkgStage64.exe'
  remove_file 'C:\Setup Files\HDAudio\QEVHDAud\PkgStage64.exe'
}

play() {
  call_export UnInstallAudio
  expect <<'EOF'
host|call|UnInstallAudio|0|stack balanced
host|message boxes|0
log|start|PkgStage64.exe|"C:\Program Files (x86)\QEV\HDASetup\PkgStage64.exe" 2|C:\Setup Files\HDAudio
log|removal|PkgStage64.exe|codec driver
!log|start|PkgStage64.exe|"C:\Setup Files\HDAudio\QEVHDAud\PkgStage64.exe"*
path|C:\Program Files (x86)\QEV\HDASetup|absent
path|C:\Program Files (x86)\QEV|folder
EOF
}
