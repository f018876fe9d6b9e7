; The setup program of the QEV HD audio driver package, as an NSIS installer.
; It carries the package, extracts it to a folder of its own, and leaves the
; work to the package's setup library: it loads Tessel64.dll from the
; package's QEVHDAud folder (the library takes every other folder from there)
; and calls InstallAudio, or UnInstallAudio in the uninstaller, with its window.
;
;   makensis -DPACKAGE_DIR=<package folder> -DOUTFILE=<installer.exe> [-DVERSION=a.b.c] setup.nsi
;
; The installer and its uninstaller take:
;   /S            silent: no dialog of their own; the outcome goes to the exit code and the log
;   /LOG=<file>   where the outcome line is appended (default %TEMP%\QEVHDAudioSetup.log)
;   /D=<folder>   the installer's folder for the package; last on the line, without quotes
; The uninstaller copies itself to the temporary folder and returns at once;
; "Uninstall.exe /S _?=<package folder>" (last, without quotes) runs it in place and waits.
;
; Exit codes: 0 done; 3 the library reported a failed step (-1); 4 no HD audio
; device (-2, after the library's own message); 5 the library could not be called.

Unicode true
!include LogicLib.nsh
!include FileFunc.nsh

!ifndef PACKAGE_DIR
  !error "PACKAGE_DIR must name the package folder (qevudio.ini and QEVHDAud)"
!endif
!ifndef OUTFILE
  !define OUTFILE "QEVHDAudioSetup.exe"
!endif
!ifndef VERSION
  !define VERSION "1.0.0"
!endif

!define PRODUCT "QEV HD Audio Driver"
; Not the key the driver's installer tool registers ("QEV High Definition Audio
; Driver"): the library deletes that one at the start of every install.
!define ARP_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QEV HD Audio Package"

!define EXIT_FAILED_STEP 3
!define EXIT_NO_DEVICE 4
!define EXIT_NOT_CALLED 5

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\QEV\HD Audio Package"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey ProductName "${PRODUCT}"
VIAddVersionKey FileDescription "${PRODUCT} setup"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey CompanyName "QEV"
VIAddVersionKey LegalCopyright "QEV"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var LogFile

; Calls one export of the package's library, stdcall with three arguments
; (the owner window and two values that are not read) and a signed 32-bit
; result, and leaves in $0 the result, or "error" with the reason in $1.
!macro CallSetupLibrary EXPORT
  StrCpy $1 ""
  System::Call 'kernel32::LoadLibraryW(w "$INSTDIR\QEVHDAud\Tessel64.dll") p .r2 ?e'
  Pop $3
  ${If} $2 P= 0
    StrCpy $0 "error"
    StrCpy $1 "Tessel64.dll did not load from $INSTDIR\QEVHDAud (error $3)"
  ${Else}
    System::Call 'kernel32::GetProcAddress(p r2, m "${EXPORT}") p .r4'
    ${If} $4 P= 0
      StrCpy $0 "error"
      StrCpy $1 "$INSTDIR\QEVHDAud\Tessel64.dll has no export ${EXPORT}"
    ${Else}
      ; The library runs its child programs and reads the options file from
      ; its own folders; the current folder is the package root, as for a
      ; setup program started from the package.
      SetOutPath "$INSTDIR"
      DetailPrint "${EXPORT}..."
      System::Call '::$4(p $HWNDPARENT, i 0, i 0) i .r0'
    ${EndIf}
    System::Call 'kernel32::FreeLibrary(p r2)'
  ${EndIf}
!macroend

; Appends one line to the log.
!macro LogLine TEXT
  DetailPrint "${TEXT}"
  ClearErrors
  FileOpen $9 "$LogFile" a
  ${IfNot} ${Errors}
    FileSeek $9 0 END
    FileWrite $9 "${TEXT}$\r$\n"
    FileClose $9
  ${EndIf}
!macroend

; Reports the outcome of the call in $0 (see CallSetupLibrary) and sets the
; exit code. On -2 the library has shown "We can't find HD audio device"
; itself, so no second message follows.
!macro ReportOutcome EXPORT WHAT
  ${If} $0 == "error"
    !insertmacro LogLine "${EXPORT} could not be called: $1"
    MessageBox MB_OK|MB_ICONSTOP "The setup library could not be called:$\r$\n$1" /SD IDOK
    SetErrorLevel ${EXIT_NOT_CALLED}
  ${ElseIf} $0 = 0
    !insertmacro LogLine "${EXPORT} returned 0: done"
    MessageBox MB_OK|MB_ICONINFORMATION "The ${PRODUCT} is ${WHAT}." /SD IDOK
    SetErrorLevel 0
  ${ElseIf} $0 = -2
    !insertmacro LogLine "${EXPORT} returned -2: no HD audio device"
    SetErrorLevel ${EXIT_NO_DEVICE}
  ${Else}
    !insertmacro LogLine "${EXPORT} returned $0: a step failed"
    MessageBox MB_OK|MB_ICONSTOP "The ${PRODUCT} is not ${WHAT}: a setup step failed (result $0)." /SD IDOK
    SetErrorLevel ${EXIT_FAILED_STEP}
  ${EndIf}
!macroend

; Removes what the installer put in the package folder, and the folder when
; nothing else is left in it: never more, whatever folder /D named.
!macro RemovePackage
  SetOutPath "$TEMP"
  RMDir /r "$INSTDIR\QEVHDAud"
  Delete "$INSTDIR\qevudio.ini"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
!macroend

!macro ChooseLog
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LOG=" $LogFile
  ${If} ${Errors}
  ${OrIf} $LogFile == ""
    StrCpy $LogFile "$TEMP\QEVHDAudioSetup.log"
  ${EndIf}
!macroend

Function .onInit
  !insertmacro ChooseLog
FunctionEnd

Function un.onInit
  !insertmacro ChooseLog
FunctionEnd

!ifdef NOTICES_DIR
; -DNOTICES_DIR=<folder>: the notices of the third-party code in Tessel64.dll,
; installed beside it. Before the section "Install", so that the package's
; removal takes them along.
Section "-Notices"
  SetOutPath "$INSTDIR\QEVHDAud\Notices"
  File "${NOTICES_DIR}\*.txt"
SectionEnd
!endif

Section "Install"
  SetOutPath "$INSTDIR"
  File "${PACKAGE_DIR}\qevudio.ini"
  File /r "${PACKAGE_DIR}\QEVHDAud"

  !insertmacro CallSetupLibrary InstallAudio
  !insertmacro ReportOutcome InstallAudio installed

  ${If} $0 = 0
  ${AndIf} $0 != "error"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${ARP_KEY}" DisplayName "${PRODUCT}"
    WriteRegStr HKLM "${ARP_KEY}" DisplayVersion "${VERSION}"
    WriteRegStr HKLM "${ARP_KEY}" Publisher "QEV"
    WriteRegStr HKLM "${ARP_KEY}" InstallLocation "$INSTDIR"
    WriteRegStr HKLM "${ARP_KEY}" UninstallString '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${ARP_KEY}" QuietUninstallString '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${ARP_KEY}" NoModify 1
    WriteRegDWORD HKLM "${ARP_KEY}" NoRepair 1
  ${Else}
    ; Nothing to uninstall later: the package goes again.
    !insertmacro RemovePackage
  ${EndIf}
SectionEnd

Section "Uninstall"
  !insertmacro CallSetupLibrary UnInstallAudio
  !insertmacro ReportOutcome UnInstallAudio removed

  ; The package and the entry stay after a failure, so that the uninstall can be run again.
  ${If} $0 = 0
  ${AndIf} $0 != "error"
    DeleteRegKey HKLM "${ARP_KEY}"
    !insertmacro RemovePackage
  ${EndIf}
SectionEnd
