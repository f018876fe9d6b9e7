# The host loads the real DLL from the package's QEVHDAud folder, resolves
# both exports and calls InstallAudio through a stdcall pointer. The device is
# present and the installer tool reports failure, so the call ends with -1 and
# no message box: the placeholder exports' answer today, and the rollback's
# once the install sequence lands (the rollback scenario checks its effects).
prepare() {
  codec_device 'HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001'
  tool_setting PkgStage64 UpDrvErr 0
}

play() {
  call_export InstallAudio
  expect <<'EOF'
host|loaded|C:\Setup Files\HDAudio\QEVHDAud\Tessel64.dll
host|export|InstallAudio|resolved
host|export|UnInstallAudio|resolved
host|call|InstallAudio|-1|stack balanced
host|message boxes|0
EOF
}
