; The family's setup program: installs norvik-client.exe into Program Files, prepares the machine data
; folder, records the target user, registers the watchdog service and the Apps & features entry;
; its uninstaller takes all of that away again and keeps the family's data unless asked.
;
; Built by the Windows build (installer/CMakeLists.txt) with:
;   CLIENT_EXE    the client executable to ship
;   OUTFILE       the setup program to write
;   VERSION       four-part version, e.g. 0.1.10.0
;   PUBLISHER     the publisher shown in Apps & features
;   CMAKE_EXE, SIGN_SCRIPT   signs (or reports unsigned) the setup and its uninstaller once written
; Silent use:
;   norvik-setup.exe /S [/TARGETUSER=<local account>]
;     default: the recorded target user on an upgrade, else the user signed in at this desktop
;   uninstall.exe /S [/REMOVEDATA]

Unicode true
Target amd64-unicode
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include StrFunc.nsh
${StrStr}
${UnStrStr}

!define PRODUCT "Norvik"
!define CLIENT "norvik-client.exe"
!define SERVICE "NorvikWatchdog"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvik"
!define TARGET_KEY "Software\Norvik"
; Well-known SIDs: SYSTEM, Administrators, Users.
!define SID_SYSTEM "*S-1-5-18"
!define SID_ADMINS "*S-1-5-32-544"
!define SID_USERS "*S-1-5-32-545"
; The web view runtime's registry value, as the client looks it up (32-bit view of HKLM).
!define WEBVIEW_KEY "SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
; The service's own access: SYSTEM and Administrators all; every other signed-in account may only query
; it, never change, disable, stop, pause or delete it. No entry is a deny (Administrators are Users too).
!define SERVICE_SDDL "D:(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWLORC;;;AU)"
; Safe boot: the service starts in Safe Mode and Safe Mode with Networking as well.
!define SAFEBOOT_KEY "SYSTEM\CurrentControlSet\Control\SafeBoot"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
!ifdef SIGN_SCRIPT
  !finalize '"${CMAKE_EXE}" "-DFILE=%1" -P "${SIGN_SCRIPT}"' = 0
  !uninstfinalize '"${CMAKE_EXE}" "-DFILE=%1" -P "${SIGN_SCRIPT}"' = 0
!endif
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

Var DataDir          ; %ProgramData%\Norvik
Var DefaultUser      ; who is signed in at this desktop
Var TargetUser       ; the account chosen on the page or by /TARGETUSER=
Var UserBox
Var Upgrade          ; 1 when an installation is already there
Var CreatedData      ; 1 when this run created the machine data folder
Var CreatedService   ; 1 when this run created the service
Var RemoveData
Var RemoveDataBox
Var RecordedSid      ; the target user an earlier installation recorded ("" when none)
Var RecordedUser     ; its account name (the SID text when the name cannot be found)
Var KeepTarget       ; 1 while the recorded target user stays the target
Var SetupUserSid     ; the account running this setup
Var OtherUsers       ; the PC's other enabled standard accounts, for the user page

!define MUI_ABORTWARNING
Page custom TargetUserPage TargetUserPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.DataPage un.DataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

; ---------------------------------------------------------------------------------------------------
; Shared steps

; Runs a command line hidden; leaves the exit code in $0 and the output in $1.
!macro RUN cmdline
  nsExec::ExecToStack `${cmdline}`
  Pop $0
  Pop $1
  DetailPrint "$1"
!macroend
!define RUN "!insertmacro RUN"

; Removes a folder (only when empty unless /r is given). A tool that just ended may still hold it open
; for a moment, so a failing removal is tried again for a few seconds.
!macro REMOVE_FOLDER options path
  StrCpy $9 0
  ${Do}
    ClearErrors
    RMDir ${options} "${path}"
    ${IfNot} ${Errors}
    ${OrIfNot} ${FileExists} "${path}\*.*"
      ${Break}
    ${EndIf}
    IntOp $9 $9 + 1
    ${If} $9 > 20
      ${Break}
    ${EndIf}
    Sleep 250
  ${Loop}
!macroend
!define REMOVE_FOLDER "!insertmacro REMOVE_FOLDER"

!macro STOP_RUNNING un
Function ${un}StopRunning
  ; The watchdog first, or it would start the client again.
  ${RUN} `"$SYSDIR\sc.exe" stop ${SERVICE}`
  StrCpy $2 0
  ${Do}
    ${RUN} `"$SYSDIR\sc.exe" query ${SERVICE}`
    ${If} $0 <> 0
      ${Break}
    ${EndIf}
    !if "${un}" == "un."
      ${UnStrStr} $3 $1 "STOPPED"
    !else
      ${StrStr} $3 $1 "STOPPED"
    !endif
    ${If} $3 != ""
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
    ${If} $2 > 30
      ${Break}
    ${EndIf}
    Sleep 500
  ${Loop}
  ${RUN} `"$SYSDIR\taskkill.exe" /F /IM ${CLIENT}`
FunctionEnd
!macroend
!insertmacro STOP_RUNNING ""
!insertmacro STOP_RUNNING "un."

; Gives the folder in $R0 to Administrators and SYSTEM (full control) and Users (read and execute)
; alone: the owner becomes Administrators, explicit entries anyone added are dropped and nothing is
; inherited from above (ProgramData lets every user create files in its subfolders). Never recursive:
; a folder below that a user could write may be a junction, and a recursive change would follow it
; into whatever tree it names. Sets the error flag with the tool's message in $1 when a step fails.
Function HardenFolder
  ClearErrors
  ${RUN} `"$SYSDIR\icacls.exe" "$R0" /setowner ${SID_ADMINS} /C /Q`
  ${IfThen} $0 <> 0 ${|} Goto failed ${|}
  ${RUN} `"$SYSDIR\icacls.exe" "$R0" /reset /C /Q`
  ${IfThen} $0 <> 0 ${|} Goto failed ${|}
  ${RUN} `"$SYSDIR\icacls.exe" "$R0" /grant:r ${SID_SYSTEM}:(OI)(CI)F ${SID_ADMINS}:(OI)(CI)F ${SID_USERS}:(OI)(CI)RX /Q`
  ${IfThen} $0 <> 0 ${|} Goto failed ${|}
  ${RUN} `"$SYSDIR\icacls.exe" "$R0" /inheritance:r /Q`
  ${IfThen} $0 <> 0 ${|} Goto failed ${|}
  Return
failed:
  SetErrors
FunctionEnd

; $0: 1 when the path in $R0 exists and is a reparse point (a junction or link), else 0.
Function IsReparsePoint
  System::Call 'kernel32::GetFileAttributesW(w R0) i .r0'
  ${If} $0 = -1
    StrCpy $0 0
    Return
  ${EndIf}
  IntOp $0 $0 & 0x400
  ${IfThen} $0 <> 0 ${|} StrCpy $0 1 ${|}
FunctionEnd

; The SID text of the account running the setup, in $SetupUserSid.
Function ReadSetupUserSid
  StrCpy $SetupUserSid ""
  System::Call 'advapi32::OpenProcessToken(p -1, i 8, *p .r1) i .r0'
  ${IfThen} $0 = 0 ${|} Return ${|}
  System::Alloc 512
  Pop $2
  System::Call 'advapi32::GetTokenInformation(p r1, i 1, p r2, i 512, *i .r3) i .r0'
  ${If} $0 <> 0
    System::Call '*$2(p .r4)'
    System::Call 'advapi32::ConvertSidToStringSidW(p r4, *p .r5) i .r0'
    ${If} $0 <> 0
      System::Call '*$5(&w256 .r6)'
      StrCpy $SetupUserSid $6
      System::Call 'kernel32::LocalFree(p r5)'
    ${EndIf}
  ${EndIf}
  System::Free $2
  System::Call 'kernel32::CloseHandle(p r1)'
FunctionEnd

; $0: the SID text of the owner of the path in $R0 ("" when it cannot be read).
Function ReadOwnerSid
  StrCpy $6 ""
  System::Call 'advapi32::GetNamedSecurityInfoW(w R0, i 1, i 1, *p .r2, p 0, p 0, p 0, *p .r3) i .r0'
  ${If} $0 = 0
    System::Call 'advapi32::ConvertSidToStringSidW(p r2, *p .r4) i .r0'
    ${If} $0 <> 0
      System::Call '*$4(&w256 .r6)'
      System::Call 'kernel32::LocalFree(p r4)'
    ${EndIf}
    System::Call 'kernel32::LocalFree(p r3)'
  ${EndIf}
  StrCpy $0 $6
FunctionEnd

; A machine data folder that a standard user made or swapped (ProgramData lets any user create it
; before the first installation) is not ours to re-permission: it is moved aside, and a new one made.
; Trusted owners: Administrators, SYSTEM, and the administrator running this setup.
Function SetAsideUntrustedDataDir
  StrCpy $R0 "$DataDir"
  ${IfNot} ${FileExists} "$DataDir\*.*"
    Call IsReparsePoint
    ${IfThen} $0 = 0 ${|} Return ${|}
  ${EndIf}
  Call IsReparsePoint
  StrCpy $7 $0
  Call ReadOwnerSid
  ${If} $7 = 0
    ${If} $0 == "S-1-5-32-544"
    ${OrIf} $0 == "S-1-5-18"
    ${OrIf} $0 == $SetupUserSid
      Return
    ${EndIf}
  ${EndIf}
  System::Call 'kernel32::GetTickCount() i .r1'
  DetailPrint "데이터 폴더의 소유자를 믿을 수 없어 옮겨 둡니다 (소유자 $0): $DataDir.untrusted-$1"
  ClearErrors
  Rename "$DataDir" "$DataDir.untrusted-$1"
  ${If} ${Errors}
    SetErrors
  ${EndIf}
FunctionEnd

; A subfolder of the machine data folder (path in $R0) made anew at its own level: a reparse point
; there (a junction the target user placed in "state") is removed as a link, never entered; one that
; cannot be removed stops the setup before anything reaches through it. Then its explicit access list.
Function RenewSubfolder
  ClearErrors
  StrCpy $R1 $R0
  Call IsReparsePoint
  ${If} $0 = 1
    DetailPrint "연결(junction)을 따라가지 않고 제거합니다: $R1"
    ; Without /r: removes the link itself, whatever it points at.
    RMDir "$R1"
    Call IsReparsePoint
    ${If} $0 = 1
      StrCpy $1 "연결(junction)을 제거하지 못했습니다: $R1"
      SetErrors
      Return
    ${EndIf}
  ${EndIf}
  CreateDirectory "$R1"
  StrCpy $R0 $R1
  Call HardenFolder
FunctionEnd

; Stops the setup when the web view runtime the client needs is not installed.
Function CheckWebViewRuntime
  SetRegView 32
  ReadRegStr $0 HKLM "${WEBVIEW_KEY}" "EBWebView"
  SetRegView 64
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\EBWebView\x64\EmbeddedBrowserWebView.dll"
    Return
  ${EndIf}
  MessageBox MB_ICONSTOP "Microsoft Edge WebView2 런타임이 설치되어 있지 않습니다. 런타임을 설치한 뒤 설치를 다시 실행하세요." /SD IDOK
  SetErrorLevel 3
  Quit
FunctionEnd

; The recorded target user's account name in $RecordedUser (the SID text itself when it has none).
Function ReadRecordedUser
  StrCpy $RecordedUser $RecordedSid
  System::Call 'advapi32::ConvertStringSidToSidW(w R1, *p .r2) i .r0'
  ${IfThen} $0 = 0 ${|} Return ${|}
  System::Call 'advapi32::LookupAccountSidW(p 0, p r2, w .r3, *i 256, w .r4, *i 256, *i .r5) i .r0'
  ${If} $0 <> 0
  ${AndIf} $3 != ""
    StrCpy $RecordedUser $3
  ${EndIf}
  System::Call 'kernel32::LocalFree(p r2)'
FunctionEnd

; The SID the configuration recorded, in $R1 ("" when there is none or it is not a SID text).
!macro READ_TARGET_SID un
Function ${un}ReadTargetSid
  SetRegView 64
  ReadRegStr $R1 HKLM "${TARGET_KEY}" "TargetUserSid"
  StrCpy $R2 $R1 4
  ${If} $R2 S!= "S-1-"
    StrCpy $R1 ""
    Return
  ${EndIf}
  StrLen $R3 $R1
  StrCpy $R4 0
  ${DoWhile} $R4 < $R3
    StrCpy $R2 $R1 1 $R4
    ${If} $R2 S!= "S"
    ${AndIf} $R2 != "-"
      ${If} $R2 < "0"
      ${OrIf} $R2 > "9"
        StrCpy $R1 ""
        Return
      ${EndIf}
    ${EndIf}
    IntOp $R4 $R4 + 1
  ${Loop}
FunctionEnd
!macroend
!insertmacro READ_TARGET_SID ""
!insertmacro READ_TARGET_SID "un."

; ---------------------------------------------------------------------------------------------------
; Installer

Function .onInit
  SetShellVarContext all
  SetRegView 64
  StrCpy $DataDir "$APPDATA\${PRODUCT}"
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "관리자 권한으로 실행해야 합니다." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
  ; The user signed in at this desktop, also when setup runs elevated under another account.
  System::Call 'wtsapi32::WTSQuerySessionInformationW(p 0, i -1, i 5, *p .r1, *i .r2) i .r0'
  ${If} $0 <> 0
    System::Call '*$1(&w256 .r3)'
    System::Call 'wtsapi32::WTSFreeMemory(p r1)'
    StrCpy $DefaultUser $3
  ${EndIf}
  Call CheckWebViewRuntime
  Call ReadSetupUserSid
  ; An upgrade keeps the recorded target user unless /TARGETUSER names another: the setup may run
  ; from a guardian's account, whose desktop user is not the child.
  StrCpy $TargetUser $DefaultUser
  StrCpy $KeepTarget 0
  Call ReadTargetSid
  StrCpy $RecordedSid $R1
  ${If} $RecordedSid != ""
    Call ReadRecordedUser
    StrCpy $TargetUser $RecordedUser
    StrCpy $KeepTarget 1
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/TARGETUSER=" $R1
  ${IfNot} ${Errors}
    StrCpy $TargetUser $R1
    StrCpy $KeepTarget 0
  ${EndIf}
FunctionEnd

; Adds the account named in $6 to $OtherUsers when it is an enabled standard (not administrator)
; account other than the target user: those the page warns about.
Function NoteOtherStandardUser
  ${IfThen} $6 == $TargetUser ${|} Return ${|}
  ; USER_INFO_1: name, password, password age, privilege level, home, comment, flags.
  System::Call 'netapi32::NetUserGetInfo(p 0, w r6, i 1, *p .r7) i .r8'
  ${IfThen} $8 <> 0 ${|} Return ${|}
  System::Call '*$7(p, p, i, i .r8, p, p, i .r9)'
  System::Call 'netapi32::NetApiBufferFree(p r7)'
  ${IfThen} $8 = 2 ${|} Return ${|}
  IntOp $9 $9 & 2
  ${IfThen} $9 <> 0 ${|} Return ${|}
  ${If} $OtherUsers == ""
    StrCpy $OtherUsers $6
  ${Else}
    StrCpy $OtherUsers "$OtherUsers, $6"
  ${EndIf}
FunctionEnd

; Adds the local user accounts to the list box in $UserBox.
Function ListLocalUsers
  ; NetUserEnum, level 0, normal accounts.
  System::Call 'netapi32::NetUserEnum(p 0, i 0, i 2, *p .r1, i -1, *i .r2, *i .r3, p 0) i .r0'
  ${If} $0 <> 0
    Return
  ${EndIf}
  StrCpy $4 0
  ${DoWhile} $4 < $2
    IntPtrOp $5 $4 * 8
    IntPtrOp $5 $1 + $5
    System::Call '*$5(w .r6)'
    ${If} $6 != ""
      SendMessage $UserBox ${CB_ADDSTRING} 0 "STR:$6"
      Call NoteOtherStandardUser
    ${EndIf}
    IntOp $4 $4 + 1
  ${Loop}
  System::Call 'netapi32::NetApiBufferFree(p r1)'
FunctionEnd

Function TargetUserPage
  !insertmacro MUI_HEADER_TEXT "보호할 Windows 사용자" "Norvik가 사용 시간을 관리할 계정을 고릅니다."
  nsDialogs::Create 1018
  Pop $0
  StrCpy $OtherUsers ""
  ${NSD_CreateLabel} 0 0 100% 36u "Norvik는 이 PC의 한 Windows 계정에서만 실행됩니다. 기본값은 지금 이 화면에 로그인한 사용자입니다. 다른 로컬 계정을 보호하려면 목록에서 고르거나 계정 이름을 입력하세요."
  Pop $0
  ${NSD_CreateComboBox} 0 44u 60% 80u ""
  Pop $UserBox
  Call ListLocalUsers
  ${NSD_SetText} $UserBox $TargetUser
  ${NSD_CreateLabel} 0 64u 100% 24u "기본 사용자: $DefaultUser"
  Pop $0
  ${If} $OtherUsers != ""
    ${NSD_CreateLabel} 0 92u 100% 36u "이 PC의 다른 표준 계정: $OtherUsers$\r$\n이 계정들은 관리되지 않습니다. 로그인하면 보호자에게 알리며, 쓰지 않는 계정은 사용 안 함으로 바꾸는 것이 좋습니다."
    Pop $0
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function TargetUserPageLeave
  ${NSD_GetText} $UserBox $TargetUser
  ${If} $RecordedSid == ""
  ${OrIf} $TargetUser != $RecordedUser
    StrCpy $KeepTarget 0
  ${Else}
    StrCpy $KeepTarget 1
  ${EndIf}
  Call CheckTargetUser
  ${If} ${Errors}
    MessageBox MB_ICONEXCLAMATION "올바른 Windows 계정 이름을 입력하세요."
    Abort
  ${EndIf}
FunctionEnd

; Account names never hold a double quote and cannot end in a backslash; either would break the
; quoting of the configuration's command line.
Function CheckTargetUser
  ClearErrors
  ${If} $TargetUser == ""
    SetErrors
    Return
  ${EndIf}
  ${StrStr} $0 $TargetUser '"'
  ${IfThen} $0 != "" ${|} SetErrors ${|}
  StrCpy $0 $TargetUser "" -1
  ${IfThen} $0 == "\" ${|} SetErrors ${|}
FunctionEnd

; Takes away everything this run put in place (a first installation that failed).
Function RollBack
  DetailPrint "설치를 되돌리는 중..."
  ${If} $CreatedService == 1
    ${RUN} `"$SYSDIR\sc.exe" stop ${SERVICE}`
    ${RUN} `"$SYSDIR\sc.exe" delete ${SERVICE}`
    DeleteRegKey HKLM "${SAFEBOOT_KEY}\Minimal\${SERVICE}"
    DeleteRegKey HKLM "${SAFEBOOT_KEY}\Network\${SERVICE}"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${CLIENT}"
    ${RUN} `"$INSTDIR\${CLIENT}" --remove-target-user`
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINST_KEY}"
  Delete "$INSTDIR\${CLIENT}"
  Delete "$INSTDIR\uninstall.exe"
  SetOutPath "$TEMP"
  ${REMOVE_FOLDER} "" "$INSTDIR"
  ${If} $CreatedData == 1
    ${REMOVE_FOLDER} /r "$DataDir"
  ${EndIf}
FunctionEnd

; Stops the setup after a failure: a first installation is rolled back; an upgrade keeps the
; installed client and its service running rather than leave the PC unprotected.
!macro FAIL message
  DetailPrint `${message}`
  ${If} $Upgrade == 1
    ${RUN} `"$SYSDIR\sc.exe" start ${SERVICE}`
  ${Else}
    Call RollBack
  ${EndIf}
  MessageBox MB_ICONSTOP `${message}` /SD IDOK
  SetErrorLevel 2
  Abort
!macroend
!define FAIL "!insertmacro FAIL"

Section "Norvik" SecMain
  SetShellVarContext all
  SetRegView 64
  StrCpy $CreatedService 0
  StrCpy $CreatedData 0
  Call CheckTargetUser
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "올바른 Windows 계정 이름이 아닙니다: $TargetUser" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}

  StrCpy $Upgrade 0
  ReadRegStr $0 HKLM "${UNINST_KEY}" "DisplayVersion"
  ${If} $0 != ""
    StrCpy $Upgrade 1
    DetailPrint "설치된 버전 $0 을(를) 업데이트합니다."
    Call StopRunning
  ${EndIf}

  ; Program files: only Administrators and SYSTEM may change what the SYSTEM watchdog runs.
  CreateDirectory "$INSTDIR"
  StrCpy $R0 "$INSTDIR"
  Call HardenFolder
  ${If} ${Errors}
    ${FAIL} "설치 폴더의 권한을 설정하지 못했습니다: $1"
  ${EndIf}
  SetOutPath "$INSTDIR"
  ClearErrors
  File "/oname=${CLIENT}" "${CLIENT_EXE}"
  ${If} ${Errors}
    ${FAIL} "$INSTDIR\${CLIENT} 파일을 쓰지 못했습니다."
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Machine data: readable by users; the client's configuration lets the target user write "state".
  Call SetAsideUntrustedDataDir
  ${If} ${Errors}
    ${FAIL} "믿을 수 없는 데이터 폴더를 옮기지 못했습니다: $DataDir"
  ${EndIf}
  ${IfNot} ${FileExists} "$DataDir\*.*"
    StrCpy $CreatedData 1
  ${EndIf}
  CreateDirectory "$DataDir"
  StrCpy $R0 "$DataDir"
  Call HardenFolder
  ${If} ${Errors}
    ${FAIL} "데이터 폴더의 권한을 설정하지 못했습니다: $1"
  ${EndIf}
  StrCpy $R0 "$DataDir\logs"
  Call RenewSubfolder
  ${If} ${Errors}
    ${FAIL} "데이터 폴더의 권한을 설정하지 못했습니다: $1"
  ${EndIf}
  StrCpy $R0 "$DataDir\state"
  Call RenewSubfolder
  ${If} ${Errors}
    ${FAIL} "state 폴더를 만들지 못했습니다: $1"
  ${EndIf}

  ; The target user: without a name the client keeps the recorded one, or takes the desktop's user
  ; when none is recorded.
  StrCpy $2 0
  ${If} $KeepTarget == 1
    StrCpy $2 1
  ${ElseIf} $RecordedSid == ""
  ${AndIf} $TargetUser == $DefaultUser
    StrCpy $2 1
  ${EndIf}
  ${If} $2 == 1
    ${RUN} `"$INSTDIR\${CLIENT}" --configure-target-user`
  ${Else}
    ${RUN} `"$INSTDIR\${CLIENT}" --configure-target-user "--target-user=$TargetUser"`
  ${EndIf}
  ${If} $0 <> 0
    ${FAIL} "대상 사용자를 설정하지 못했습니다.$\r$\n$1"
  ${EndIf}
  ; The client of the target user appends its own lines to the install log.
  Call ReadTargetSid
  ${If} $R1 == ""
    ${FAIL} "대상 사용자가 기록되지 않았습니다."
  ${EndIf}
  ${IfNot} ${FileExists} "$DataDir\logs\install.log"
    FileOpen $2 "$DataDir\logs\install.log" a
    FileClose $2
  ${EndIf}
  ${RUN} `"$SYSDIR\icacls.exe" "$DataDir\logs\install.log" /grant:r *$R1:(AD) /Q`
  ${If} $0 <> 0
    ${FAIL} "설치 로그의 권한을 설정하지 못했습니다: $1"
  ${EndIf}

  ; The watchdog: its own process, LocalSystem, automatic start, restarted when it fails.
  ${RUN} `"$SYSDIR\sc.exe" query ${SERVICE}`
  ${If} $0 <> 0
    ${RUN} `"$SYSDIR\sc.exe" create ${SERVICE} binPath= "\"$INSTDIR\${CLIENT}\" --watchdog-service" type= own start= auto obj= LocalSystem DisplayName= "Norvik Watchdog"`
    ${If} $0 <> 0
      ${FAIL} "감시 서비스를 등록하지 못했습니다: $1"
    ${EndIf}
    StrCpy $CreatedService 1
  ${EndIf}
  ${RUN} `"$SYSDIR\sc.exe" sdset ${SERVICE} "${SERVICE_SDDL}"`
  ${If} $0 <> 0
    ${FAIL} "감시 서비스의 권한을 설정하지 못했습니다: $1"
  ${EndIf}
  WriteRegStr HKLM "${SAFEBOOT_KEY}\Minimal\${SERVICE}" "" "Service"
  WriteRegStr HKLM "${SAFEBOOT_KEY}\Network\${SERVICE}" "" "Service"
  ${RUN} `"$SYSDIR\sc.exe" description ${SERVICE} "Starts Norvik again when it is not running."`
  ${RUN} `"$SYSDIR\sc.exe" failure ${SERVICE} reset= 86400 actions= restart/5000/restart/5000/restart/30000`
  ${If} $0 <> 0
    ${FAIL} "감시 서비스의 복구 설정을 하지 못했습니다: $1"
  ${EndIf}
  ${RUN} `"$SYSDIR\sc.exe" start ${SERVICE}`
  ${If} $0 <> 0
    ${FAIL} "감시 서비스를 시작하지 못했습니다: $1"
  ${EndIf}

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${CLIENT}"

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${CLIENT}"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

; ---------------------------------------------------------------------------------------------------
; Uninstaller

Function un.onInit
  SetShellVarContext all
  SetRegView 64
  StrCpy $DataDir "$APPDATA\${PRODUCT}"
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "관리자 권한으로 실행해야 합니다." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
  StrCpy $RemoveData 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVEDATA" $R1
  ${IfNot} ${Errors}
    StrCpy $RemoveData 1
  ${EndIf}
FunctionEnd

Function un.DataPage
  !insertmacro MUI_HEADER_TEXT "가족 데이터" "사용 기록과 설치 로그를 남길지 고릅니다."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 36u "프로그램, 서비스, 시작 메뉴 항목은 모두 제거됩니다. 보호 대상 사용자의 Norvik 데이터와 설치 로그는 그대로 남습니다."
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "데이터도 삭제"
  Pop $RemoveDataBox
  ${If} $RemoveData == 1
    ${NSD_Check} $RemoveDataBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $RemoveDataBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $RemoveData 1
  ${Else}
    StrCpy $RemoveData 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Call un.StopRunning
  ${RUN} `"$SYSDIR\sc.exe" delete ${SERVICE}`
  DeleteRegKey HKLM "${SAFEBOOT_KEY}\Minimal\${SERVICE}"
  DeleteRegKey HKLM "${SAFEBOOT_KEY}\Network\${SERVICE}"

  ; The target user's own data folder, found before the removal forgets who that was.
  Call un.ReadTargetSid
  StrCpy $R5 ""
  ${If} $R1 != ""
    ReadRegStr $R5 HKLM "Software\Microsoft\Windows NT\CurrentVersion\ProfileList\$R1" "ProfileImagePath"
    ExpandEnvStrings $R5 $R5
  ${EndIf}

  ${If} ${FileExists} "$INSTDIR\${CLIENT}"
    ${RUN} `"$INSTDIR\${CLIENT}" --remove-target-user`
    ${If} $0 <> 0
      ; The recorded target user was unreadable; its startup registrations go all the same.
      ${RUN} `"$SYSDIR\schtasks.exe" /Delete /TN NorvikClient /F`
      DeleteRegKey HKLM "${TARGET_KEY}"
    ${EndIf}
  ${EndIf}

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\${CLIENT}"
  Delete "$INSTDIR\uninstall.exe"
  SetOutPath "$TEMP"
  ${REMOVE_FOLDER} "" "$INSTDIR"

  ${If} $RemoveData == 1
    ; A junction the target user placed in "state" goes as a link first: the recursive removal must
    ; not delete the tree it names.
    System::Call 'kernel32::GetFileAttributesW(t "$DataDir\state") i .r0'
    ${If} $0 <> -1
      IntOp $0 $0 & 0x400
      ${IfThen} $0 <> 0 ${|} RMDir "$DataDir\state" ${|}
    ${EndIf}
    ${REMOVE_FOLDER} /r "$DataDir"
    ${If} $R5 != ""
      ${REMOVE_FOLDER} /r "$R5\AppData\Roaming\${PRODUCT}"
    ${EndIf}
  ${EndIf}
  ; Last: while the entry is there, the uninstallation has not finished.
  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
