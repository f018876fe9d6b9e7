; The setup program of the QEV HD audio driver package, as an NSIS installer.
; It carries the package, extracts it to a folder of its own, and leaves the
; work to the package's setup library: it loads Tessel64.dll from the
; package's QEVHDAud folder (the library takes every other folder from there)
; and calls InstallAudio, or UnInstallAudio in the uninstaller, with its window.
; It calls through its own small library, TesselCaller.dll (examples/caller),
; which it carries beside the package and not in it: the library's diagnostic
; lines, its debug output, go into this program's log with their time.
;
;   makensis -DPACKAGE_DIR=<package folder> -DCALLER_DLL=<TesselCaller.dll> -DOUTFILE=<installer.exe> setup.nsi
;
; The version is the library's (its version resource, major.minor.patch);
; -DVERSION=a.b.c sets another.
;
; The installer and its uninstaller take:
;   /S            silent: no dialog of their own, and the library is called only
;                 when the HD audio device is there (its message would wait for
;                 a user); the outcome goes to the exit code and the log
;   /LOG=<file>   where the log lines are appended (default %TEMP%\QEVHDAudioSetup.log);
;                 the option may be quoted whole or after the "="; a log that is a
;                 link or a file with a second name is refused
;   /D=<folder>   installer: the package folder; last on the line, quoted or not
;   /CHECK        installer: only the device check of the requirement rule, exit 0 or 4
; The registered uninstalls, "Uninstall.exe _?=<package folder>" and the quiet
; "Uninstall.exe /S _?=<package folder>" ("_?=" last, without quotes), run in
; place and wait; without "_?=" NSIS copies the uninstaller to the temporary
; folder and returns at once (not for a run as SYSTEM: see docs/security.md).
;
; Exit codes (docs/deployment.md): 0 done, or nothing to uninstall; 3 the library
; reported a failed step (-1); 4 no HD audio device (-2, or not called in a
; silent run); 5 the library could not be called; 6 the package folder cannot
; be used (not a full path, or one the ANSI code page cannot hold); 1618 another
; setup of the package is running.

Unicode true
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh

!ifndef PACKAGE_DIR
  !error "PACKAGE_DIR must name the package folder (qevudio.ini and QEVHDAud)"
!endif
; examples/package holds the data alone: an installer of it could not install.
!macro RequirePackageFile FILE WHAT
  !if ! /FileExists "${PACKAGE_DIR}\${FILE}"
    !error "The package ${PACKAGE_DIR} has no ${FILE} (${WHAT}): build the installer from a package that holds its programs"
  !endif
!macroend
!insertmacro RequirePackageFile "qevudio.ini" "the setup options"
!insertmacro RequirePackageFile "QEVHDAud\Tessel64.dll" "the setup library"
!insertmacro RequirePackageFile "QEVHDAud\PkgStage64.exe" "the installer tool"
!ifndef CALLER_DLL
  !error "CALLER_DLL must name TesselCaller.dll (examples/caller, built by the win32 build)"
!endif

!ifndef OUTFILE
  !define OUTFILE "QEVHDAudioSetup.exe"
!endif
!ifndef VERSION
  !getdllversion "${PACKAGE_DIR}\QEVHDAud\Tessel64.dll" LIBRARY_VERSION_
  !define VERSION "${LIBRARY_VERSION_1}.${LIBRARY_VERSION_2}.${LIBRARY_VERSION_3}"
!endif

; The name of the Programs entry, and of its key. Not the key the driver's
; installer tool registers ("QEV High Definition Audio Driver"): the library
; deletes that one at the start of every install.
!define PRODUCT "QEV HD Audio Package"
!define ARP_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Held by whichever installer or uninstaller of the package runs, on every session.
!define SETUP_MUTEX "Global\QEVHDAudioSetup"
!define DEVICE_PREFIX "HDAUDIO\FUNC_01&VEN_7A3C"
!define DEVICE_PREFIX_LOWER "hdaudio\func_01&ven_7a3c"
!define TOOL_LOG "$PROGRAMFILES\QEV\Setup\QEVSETUP.LOG"
; What the library's uninstall leaves for the next logon, word for word.
!define RUN_ONCE_KEY "SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnce"
!define TOOL_COPY "C:\Program Files (x86)\QEV\HDASetup\PkgStage64.exe"
!define TOOL_COPY_DELETION 'c:\windows\system32\cmd.exe /c del "${TOOL_COPY}"'

!define TOKEN_QUERY 8
!define TOKEN_USER 1

!define EXIT_FAILED_STEP 3
!define EXIT_NO_DEVICE 4
!define EXIT_NOT_CALLED 5
!define EXIT_FOLDER_UNUSABLE 6
!define EXIT_SETUP_RUNNING 1618

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\QEV\HD Audio Package"
; A reinstall or an upgrade goes where the package is installed.
InstallDirRegKey HKLM "${ARP_KEY}" InstallLocation
RequestExecutionLevel admin
; The manifest names Common Controls 6 as a side-by-side dependency, so that
; Windows takes COMCTL32.DLL from its own store and never from the folder the
; installer was started from (a Downloads folder, where anything may lie).
XPStyle on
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
Var LogWritten     ; the log that took the last line: the library's lines go there too
Var CommandLine
Var Options        ; the command line after the program, with quoted options turned into option="value"
Var Account
Var PreviousFolder ; where the Programs entry says the package is installed, if anywhere

; Calls one export of the package's library through TesselCaller.dll, which
; loads it from the package's QEVHDAud folder, makes the package root the
; current folder, calls it stdcall with the owner window and two values that
; are not read, and appends the library's lines to the log meanwhile. Leaves
; in $0 the result, or "error" with the reason in $1.
!macro CallSetupLibrary EXPORT
  StrCpy $1 ""
  !insertmacro LogLine "${EXPORT} called"
  StrCpy $2 "$INSTDIR"
  StrCpy $4 "$LogWritten"
  StrCpy $3 "error"
  System::Call '$PLUGINSDIR\TesselCaller.dll::Call${EXPORT}(p $HWNDPARENT, w r2, w r4, *i .r0) i .r3 ?u'
  ${If} $3 == "error"
    StrCpy $0 "error"
    StrCpy $1 "$PLUGINSDIR\TesselCaller.dll could not be called"
  ${ElseIf} $3 = 126
    StrCpy $0 "error"
    StrCpy $1 "Tessel64.dll did not load from $INSTDIR\QEVHDAud (error $3)"
  ${ElseIf} $3 = 127
    StrCpy $0 "error"
    StrCpy $1 "$INSTDIR\QEVHDAud\Tessel64.dll has no export ${EXPORT}"
  ${ElseIf} $3 <> 0
    StrCpy $0 "error"
    StrCpy $1 "$INSTDIR\QEVHDAud\Tessel64.dll could not be called (error $3)"
  ${EndIf}
!macroend

; Puts TesselCaller.dll where NSIS keeps its own plug-ins, for the log and the call.
!macro StageCallerLibrary
  InitPluginsDir
  File "/oname=$PLUGINSDIR\TesselCaller.dll" "${CALLER_DLL}"
!macroend

!macro LogLine TEXT
  Push "${TEXT}"
  !ifdef __UNINSTALL__
    Call un.LogLine
  !else
    Call LogLine
  !endif
!macroend

; Reports the outcome of the call in $0 (see CallSetupLibrary) and sets the
; exit code. On -2 the library has shown "We can't find HD audio device"
; itself, so no second message follows.
!macro ReportOutcome EXPORT WHAT FAILED_STEP
  ${If} $0 == "error"
    !insertmacro LogLine "${EXPORT} could not be called: $1"
    MessageBox MB_OK|MB_ICONSTOP "The setup library could not be called:$\r$\n$1" /SD IDOK
    SetErrorLevel ${EXIT_NOT_CALLED}
  ${ElseIf} $0 == "0"
    !insertmacro LogLine "${EXPORT} returned 0: done"
    MessageBox MB_OK|MB_ICONINFORMATION "The ${PRODUCT} is ${WHAT}." /SD IDOK
    SetErrorLevel 0
  ${ElseIf} $0 == "-2"
    !insertmacro LogLine "${EXPORT} returned -2: no HD audio device"
    SetErrorLevel ${EXIT_NO_DEVICE}
  ${Else}
    !insertmacro LogLine "${EXPORT} returned $0: ${FAILED_STEP}"
    MessageBox MB_OK|MB_ICONSTOP "The ${PRODUCT} is not ${WHAT}: a setup step failed (result $0)." /SD IDOK
    SetErrorLevel ${EXIT_FAILED_STEP}
  ${EndIf}
!macroend

; Removes what the installer put in a package folder, and the folder when
; nothing else is left in it: never more, whatever folder /D named.
!macro RemovePackage FOLDER
  SetOutPath "$TEMP"
  RMDir /r "${FOLDER}\QEVHDAud"
  Delete "${FOLDER}\qevudio.ini"
  Delete "${FOLDER}\Uninstall.exe"
  RMDir "${FOLDER}"
!macroend

; What the installer and the uninstaller share (NSIS wants the uninstaller's
; functions under names of their own).
!macro SharedFunctions UN

; Appends one line to the log: the text, then when (UTC), which setup program,
; as whom and with which command line, so that the lines of many runs and
; machines can be told apart. A log folder that does not exist is made; a log
; that cannot be written sends the line to the default log.
Function ${UN}LogLine
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  DetailPrint "$R0"
  ${GetTime} "" "LS" $R1 $R2 $R3 $R4 $R5 $R6 $R7
  StrCpy $R0 "$R0 [$R3-$R2-$R1 $R5:$R6:$R7 UTC, setup ${VERSION}, account $Account, command line $CommandLine]"
  ${GetParent} "$LogFile" $R1
  ${If} $R1 != ""
    CreateDirectory "$R1"
  ${EndIf}
  ; Appended by TesselCaller.dll, which refuses a log that is a link or has a
  ; second name: anyone may set up a name in the temporary folder in advance.
  StrCpy $R1 "$LogFile"
  StrCpy $R2 "error"
  System::Call '$PLUGINSDIR\TesselCaller.dll::AppendSetupLogLine(w R1, w R0) i .R2 ?u'
  ${If} $R2 == 0
    StrCpy $LogWritten $R1
  ${ElseIf} "$LogFile" != "$TEMP\QEVHDAudioSetup.log"
    StrCpy $R0 "$R0 (the log $LogFile could not be written)"
    StrCpy $R1 "$TEMP\QEVHDAudioSetup.log"
    StrCpy $R2 "error"
    System::Call '$PLUGINSDIR\TesselCaller.dll::AppendSetupLogLine(w R1, w R0) i .R2 ?u'
    ${If} $R2 == 0
      StrCpy $LogWritten $R1
    ${EndIf}
  ${EndIf}
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; Reads the command line as the process got it (NSIS cuts "/D=" and "_?=" off
; its own copy), the log's path and the account. Quoted options, "/LOG=x" and
; "/D=x", are read as /LOG="x" and /D="x".
Function ${UN}ReadCommandLine
  System::Call 'kernel32::GetCommandLineW() w .s'
  Pop $CommandLine
  ; the options begin at the first space outside quotes
  StrCpy $0 0
  StrCpy $1 ""
  ${Do}
    StrCpy $2 $CommandLine 1 $0
    ${If} $2 == ""
      ${ExitDo}
    ${ElseIf} $2 == " "
    ${AndIf} $1 == ""
      ${ExitDo}
    ${EndIf}
    ${If} $2 == '"'
      ${If} $1 == ""
        StrCpy $1 '"'
      ${Else}
        StrCpy $1 ""
      ${EndIf}
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  StrCpy $Options $CommandLine "" $0
  ${WordReplace} "$Options" ' "/LOG=' ' /LOG="' "+" $Options
  ${WordReplace} "$Options" ' "/D=' ' /D="' "+" $Options

  ; the log's option ends at the next option; "/D=" and "_?=" take the rest of the line
  StrCpy $0 $Options
  ${WordFindS} "$0" " /D=" "E-1{" $1
  ${IfNot} ${Errors}
    StrCpy $0 $1
  ${EndIf}
  ${WordFindS} "$0" " _?=" "E-1{" $1
  ${IfNot} ${Errors}
    StrCpy $0 $1
  ${EndIf}
  ClearErrors
  ${GetOptions} "$0" "/LOG=" $LogFile
  ${If} ${Errors}
  ${OrIf} $LogFile == ""
    StrCpy $LogFile "$TEMP\QEVHDAudioSetup.log"
  ${EndIf}

  ; The account of the process's token, "NT AUTHORITY\SYSTEM" for SYSTEM (the
  ; user-name calls would give the computer's own account or a bare name).
  StrCpy $Account "unknown"
  System::Call 'advapi32::OpenProcessToken(p -1, i ${TOKEN_QUERY}, *p .r1) i .r0'
  ${If} $0 <> 0
    System::Alloc 512
    Pop $2
    System::Call 'advapi32::GetTokenInformation(p r1, i ${TOKEN_USER}, p r2, i 512, *i .r3) i .r0'
    ${If} $0 <> 0
      System::Call '*$2(p .r3)'
      System::Call 'advapi32::LookupAccountSidW(p 0, p r3, w .r4, *i ${NSIS_MAX_STRLEN}, w .r5, *i ${NSIS_MAX_STRLEN}, *i .r6) i .r0'
      ${If} $0 <> 0
        StrCpy $Account "$5\$4"
      ${EndIf}
    ${EndIf}
    System::Free $2
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
FunctionEnd

; Takes the package's setup mutex, or leaves 0 in $0 when another setup of the
; package holds it. Taken for good: Windows frees it when this process ends.
Function ${UN}TakeSetupMutex
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_MUTEX}") p .r1'
  StrCpy $0 0
  ${If} $1 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p r1, i 0) i .r2'
    ; 0x80: its last holder ended without releasing it
    ${If} $2 = 0
    ${OrIf} $2 = 0x80
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
FunctionEnd

; The library's own device check: a present device of any class whose first
; hardware ID begins with HDAUDIO\FUNC_01&VEN_7A3C, the letters A to Z in
; either case. The IDs are read as the library reads them, ANSI text into 260
; bytes, so a device whose list does not fit does not count. Leaves the
; device's first hardware ID in $0, or "" when there is none.
Function ${UN}FindCodecDevice
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  StrCpy $0 ""
  ; DIGCF_PRESENT | DIGCF_ALLCLASSES
  System::Call 'setupapi::SetupDiGetClassDevsA(p 0, p 0, p 0, i 6) p .r1'
  ${If} $1 P<> -1
    ; SP_DEVINFO_DATA of a 32-bit process: its size, the class GUID, the device, a reserved word
    System::Call '*(i 28, i, i, i, i, i, i) p .r2'
    System::Alloc 260
    Pop $3
    StrCpy $4 0
    ${Do}
      System::Call 'setupapi::SetupDiEnumDeviceInfo(p r1, i r4, p r2) i .r5'
      ${If} $5 = 0
        ${ExitDo}
      ${EndIf}
      System::Call 'kernel32::RtlZeroMemory(p r3, i 260)'
      ; SPDRP_HARDWAREID; the first string of the list is the one that counts
      System::Call 'setupapi::SetupDiGetDeviceRegistryPropertyA(p r1, p r2, i 1, p 0, p r3, i 260, p 0) i .r5'
      ${If} $5 <> 0
        System::Call '*$3(&m259 .r6)'
        StrCpy $7 0
        ${Do}
          ${If} $7 >= 24
            StrCpy $0 $6
            ${ExitDo}
          ${EndIf}
          StrCpy $8 $6 1 $7
          StrCpy $5 "${DEVICE_PREFIX}" 1 $7
          ${IfNot} $8 S== $5
            StrCpy $5 "${DEVICE_PREFIX_LOWER}" 1 $7
            ${IfNot} $8 S== $5
              ${ExitDo}
            ${EndIf}
          ${EndIf}
          IntOp $7 $7 + 1
        ${Loop}
        ${If} $0 != ""
          ${ExitDo}
        ${EndIf}
      ${EndIf}
      IntOp $4 $4 + 1
    ${Loop}
    System::Free $3
    System::Free $2
    System::Call 'setupapi::SetupDiDestroyDeviceInfoList(p r1)'
  ${EndIf}
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

!macroend
!insertmacro SharedFunctions ""
!insertmacro SharedFunctions "un."

; Ends a run that has not begun: logs why and exits with the code.
!macro EndRun TEXT CODE
  !insertmacro LogLine "${TEXT}"
  SetErrorLevel ${CODE}
  Quit
!macroend

; Ends a silent run before the library's call when the device is missing: the
; library would show its message and wait for someone to close it.
!macro RequireDeviceWhenSilent EXPORT
  ${If} ${Silent}
    !ifdef __UNINSTALL__
      Call un.FindCodecDevice
    !else
      Call FindCodecDevice
    !endif
    ${If} $0 == ""
      !insertmacro EndRun "${EXPORT} not called: no HD audio device (silent run)" ${EXIT_NO_DEVICE}
    ${EndIf}
  ${EndIf}
!macroend

; Whether $INSTDIR comes back unchanged through the ANSI code page, without
; best-fit letters: the library takes every package path from its own ANSI
; module path. 1 or 0 in $0.
Function FolderFitsAnsiCodePage
  StrCpy $0 1
  System::Call 'kernel32::GetACP() i .r1'
  ; CP_UTF8 holds every path
  ${If} $1 <> 65001
    ; WC_NO_BEST_FIT_CHARS
    System::Call 'kernel32::WideCharToMultiByte(i 0, i 0x400, w "$INSTDIR", i -1, m .r1, i ${NSIS_MAX_STRLEN}, p 0, *i .r2) i .r3'
    ${If} $3 = 0
    ${OrIf} $2 <> 0
    ${OrIfNot} $1 S== $INSTDIR
      StrCpy $0 0
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInit
  !insertmacro StageCallerLibrary
  Call ReadCommandLine
  ; the rest of the line after the last /D=, without quotes (a path holds none)
  ${WordFindS} "$Options" " /D=" "E-1}" $0
  ${IfNot} ${Errors}
    ${WordReplace} "$0" '"' "" "+" $0
    ; and without the spaces and backslashes at its end, as NSIS keeps its folder
    ${Do}
      StrCpy $1 $0 1 -1
      StrLen $2 $0
      ${If} $1 != " "
      ${AndIf} $1 != "\"
      ${OrIf} $2 <= 3
        ${ExitDo}
      ${EndIf}
      StrCpy $0 $0 -1
    ${Loop}
    ; a full path, as NSIS wants one: a drive's or a share's
    StrCpy $1 $0 2 1
    StrCpy $2 $0 2
    ${If} $1 == ":\"
    ${OrIf} $2 == "\\"
      StrCpy $INSTDIR $0
    ${Else}
      !insertmacro EndRun "not started: /D=$0 is not a full path" ${EXIT_FOLDER_UNUSABLE}
    ${EndIf}
  ${EndIf}

  ClearErrors
  ${GetOptions} "$Options" "/CHECK" $0
  ${IfNot} ${Errors}
    Call FindCodecDevice
    ${If} $0 == ""
      !insertmacro EndRun "device check: no HD audio device" ${EXIT_NO_DEVICE}
    ${EndIf}
    !insertmacro EndRun "device check: HD audio device $0" 0
  ${EndIf}

  Call TakeSetupMutex
  ${If} $0 = 0
    !insertmacro EndRun "not started: another setup of the ${PRODUCT} is running" ${EXIT_SETUP_RUNNING}
  ${EndIf}
  ReadRegStr $PreviousFolder HKLM "${ARP_KEY}" InstallLocation
FunctionEnd

Function un.onInit
  !insertmacro StageCallerLibrary
  Call un.ReadCommandLine
  ClearErrors
  ${GetOptions} "$Options" "/CLEANUP" $0
  ${IfNot} ${Errors}
    Call un.RemoveFolderAfterUninstaller
    Quit
  ${EndIf}
  Call un.TakeSetupMutex
  ${If} $0 = 0
    !insertmacro EndRun "not started: another setup of the ${PRODUCT} is running" ${EXIT_SETUP_RUNNING}
  ${EndIf}
FunctionEnd

Section "Install"
  Call FolderFitsAnsiCodePage
  ${If} $0 = 0
    MessageBox MB_OK|MB_ICONSTOP "The package folder $INSTDIR cannot be used: the setup library needs a path that the system's ANSI code page can hold." /SD IDOK
    !insertmacro EndRun "InstallAudio not called: the package folder $INSTDIR cannot be held by the ANSI code page" ${EXIT_FOLDER_UNUSABLE}
  ${EndIf}
  !insertmacro RequireDeviceWhenSilent InstallAudio

  SetOutPath "$INSTDIR"
  File "${PACKAGE_DIR}\qevudio.ini"
  File /r "${PACKAGE_DIR}\QEVHDAud"
!ifdef NOTICES_DIR
  ; -DNOTICES_DIR=<folder>: the notices of the third-party code in Tessel64.dll,
  ; beside it, and gone with the package's folder
  SetOutPath "$INSTDIR\QEVHDAud\Notices"
  File "${NOTICES_DIR}\*.txt"
!endif

  ; An uninstall before the next logon left the installer tool's copy to be
  ; deleted then: the install about to make a fresh copy keeps it.
  StrCpy $R9 ""
  ReadRegStr $0 HKLM "${RUN_ONCE_KEY}" DelPath
  StrCpy $1 '${TOOL_COPY_DELETION}'
  ${If} $0 == $1
    DeleteRegValue HKLM "${RUN_ONCE_KEY}" DelPath
    StrCpy $R9 "cancelled"
    !insertmacro LogLine "cancelled the deletion of ${TOOL_COPY} pending for the next logon"
  ${EndIf}

  !insertmacro CallSetupLibrary InstallAudio
  !insertmacro ReportOutcome InstallAudio installed "a step failed; the installer tool's log is ${TOOL_LOG}"

  ${If} $0 == "0"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${ARP_KEY}" DisplayName "${PRODUCT}"
    WriteRegStr HKLM "${ARP_KEY}" DisplayVersion "${VERSION}"
    WriteRegStr HKLM "${ARP_KEY}" Publisher "QEV"
    WriteRegStr HKLM "${ARP_KEY}" InstallLocation "$INSTDIR"
    ; "_?=": NSIS's own copy of the uninstaller in the temporary folder, which
    ; others may write when it is SYSTEM's, is never made for these
    WriteRegStr HKLM "${ARP_KEY}" UninstallString '"$INSTDIR\Uninstall.exe" _?=$INSTDIR'
    WriteRegStr HKLM "${ARP_KEY}" QuietUninstallString '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR'
    WriteRegDWORD HKLM "${ARP_KEY}" NoModify 1
    WriteRegDWORD HKLM "${ARP_KEY}" NoRepair 1
    ; one copy of the package: an install into another folder moves it
    ${If} $PreviousFolder != ""
    ${AndIf} $PreviousFolder != $INSTDIR
    ${AndIf} ${FileExists} "$PreviousFolder\QEVHDAud\Tessel64.dll"
      !insertmacro RemovePackage "$PreviousFolder"
      !insertmacro LogLine "removed the earlier package folder $PreviousFolder"
    ${EndIf}
  ${Else}
    ${If} $R9 == "cancelled"
      WriteRegStr HKLM "${RUN_ONCE_KEY}" DelPath '${TOOL_COPY_DELETION}'
      !insertmacro LogLine "the deletion of ${TOOL_COPY} is pending for the next logon again"
    ${EndIf}
    ; The package stays where an earlier install's entry names it, for its
    ; uninstall; otherwise there is nothing to uninstall later and it goes.
    ${If} $PreviousFolder != $INSTDIR
      !insertmacro RemovePackage "$INSTDIR"
    ${EndIf}
  ${EndIf}
SectionEnd

; Run from the package folder, the uninstaller cannot delete itself: a copy
; of it, started here, waits until this process has ended and then removes
; the uninstaller and the folder. (Run from elsewhere, it has nothing of its
; own to remove there.)
Function un.RemoveUninstallerLater
  ${If} "$EXEDIR" != "$INSTDIR"
    Return
  ${EndIf}
  SetOutPath "$TEMP"
  GetTempFileName $0
  Delete "$0"
  ; A folder of its own, never one that was there already, that only SYSTEM
  ; and Administrators may change: for SYSTEM the temporary folder is
  ; C:\Windows\Temp, where anyone may add files, and a DLL planted beside the
  ; copy could be loaded by it. Protected, with no rights inherited from above.
  StrCpy $1 0
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", i 1, *p .r2, p 0) i .r3'
  ${If} $3 <> 0
    System::Call '*(i 12, p r2, i 0) p .r4'
    System::Call 'kernel32::CreateDirectoryW(w r0, p r4) i .r1'
    System::Free $4
    System::Call 'kernel32::LocalFree(p r2)'
  ${EndIf}
  ${If} $1 = 0
    !insertmacro LogLine "$INSTDIR\Uninstall.exe stays: no temporary folder for the copy that removes it"
    Return
  ${EndIf}
  CopyFiles /SILENT "$EXEPATH" "$0\Uninstall.exe"
  ${IfNot} ${FileExists} "$0\Uninstall.exe"
    !insertmacro LogLine "$INSTDIR\Uninstall.exe stays: it could not be copied to $0"
    RMDir "$0"
    Return
  ${EndIf}
  Exec '"$0\Uninstall.exe" /CLEANUP "/LOG=$LogFile" _?=$INSTDIR'
FunctionEnd

; The copy's work: once the uninstaller's process has ended (it held the
; setup mutex), and unless an install has since registered the folder again,
; the uninstaller and the folder go. The copy itself goes at the next restart.
Function un.RemoveFolderAfterUninstaller
  SetOutPath "$TEMP"
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_MUTEX}") p .r1'
  System::Call 'kernel32::WaitForSingleObject(p r1, i 60000) i .r2'
  ${If} $2 = 0
  ${OrIf} $2 = 0x80
    ReadRegStr $3 HKLM "${ARP_KEY}" InstallLocation
    ${If} $3 != $INSTDIR
      ; the image of the ended process may stay mapped a moment longer
      StrCpy $4 0
      ${Do}
        Delete "$INSTDIR\Uninstall.exe"
        ${IfNot} ${FileExists} "$INSTDIR\Uninstall.exe"
        ${OrIf} $4 >= 50
          ${ExitDo}
        ${EndIf}
        Sleep 100
        IntOp $4 $4 + 1
      ${Loop}
      RMDir "$INSTDIR"
      ${If} ${FileExists} "$INSTDIR\Uninstall.exe"
        Delete /REBOOTOK "$INSTDIR\Uninstall.exe"
        RMDir /REBOOTOK "$INSTDIR"
        !insertmacro LogLine "$INSTDIR\Uninstall.exe could not be removed: it goes at the next restart"
      ${Else}
        !insertmacro LogLine "removed $INSTDIR\Uninstall.exe"
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::ReleaseMutex(p r1)'
  ${Else}
    !insertmacro LogLine "$INSTDIR\Uninstall.exe stays: the uninstaller did not end within 60 s"
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p r1)'
  Delete /REBOOTOK "$EXEPATH"
  RMDir /REBOOTOK "$EXEDIR"
FunctionEnd

Section "Uninstall"
  ; Nothing registered here: a second uninstall, or a copy of the uninstaller.
  ReadRegStr $0 HKLM "${ARP_KEY}" InstallLocation
  ${If} $0 != $INSTDIR
    !insertmacro LogLine "UnInstallAudio not called: nothing is installed in $INSTDIR"
    SetErrorLevel 0
    Call un.RemoveUninstallerLater
    Return
  ${EndIf}
  !insertmacro RequireDeviceWhenSilent UnInstallAudio

  !insertmacro CallSetupLibrary UnInstallAudio
  !insertmacro ReportOutcome UnInstallAudio removed "neither copy of the installer tool could be started"

  ; The package and the entry stay after a failure, so that the uninstall can be run again.
  ${If} $0 == "0"
    DeleteRegKey HKLM "${ARP_KEY}"
    !insertmacro RemovePackage "$INSTDIR"
    Call un.RemoveUninstallerLater
  ${EndIf}
SectionEnd
