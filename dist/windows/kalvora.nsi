; The Windows installer (scripts/package-windows builds it with makensis). A 64-bit, Unicode installer:
; 64-bit Windows runs it as it is, and it writes to the 64-bit Program Files and registry.
; Defined on makensis's command line: VERSION, STAGE (the program's folder), OUTFILE, ICON, LICENSE,
; COPYRIGHT (the licence's copyright line) and FILES_NSH (the uninstaller's list of the installed
; files, made from STAGE).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define APP "Kalvora"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define COMPANY "The Kalvora developers"

Name "${APP}"
OutFile "${OUTFILE}"
; No "Nullsoft Install System" line at the foot of the pages.
BrandingText " "
; A 64-bit installer's $PROGRAMFILES is the 64-bit Program Files; an installed copy is upgraded
; where it is.
InstallDir "$PROGRAMFILES\${APP}"
InstallDirRegKey HKLM "Software\${APP}" "InstallDir"
RequestExecutionLevel admin
VIProductVersion "${VERSION}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "FileDescription" "${APP} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}; MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; No "Run Kalvora" box: the installer runs with an administrator's rights, perhaps an administrator
; other than the user who trades, and a program it started would run as that one, with that one's
; Documents\Kalvora. Windows offers no documented way down to the signed-in user's rights from here.
!define MUI_FINISHPAGE_TEXT "${APP} has been installed on your computer.$\r$\n$\r$\nStart it from the Start menu as the user who trades: its settings and pause file are kept in that user's Documents\${APP} folder.$\r$\n$\r$\nClick Finish to close Setup."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A program that runs from $INSTDIR holds its files open: ask for it to be closed (in silent mode the
; installation or removal stops instead, with exit status 2). A running program's file cannot be
; opened for writing, which tells in every Windows (and in Wine) without a plug-in.
!include "LogicLib.nsh"
!macro WaitUntilClosed FILE
    ${Do}
        ${IfNot} ${FileExists} "$INSTDIR\${FILE}"
            ${Break}
        ${EndIf}
        ClearErrors
        FileOpen $0 "$INSTDIR\${FILE}" a
        ${IfNot} ${Errors}
            FileClose $0
            ${Break}
        ${EndIf}
        ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${FILE} is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY`
            Abort "${FILE} is running."
        ${EndIf}
    ${Loop}
!macroend

!macro WaitUntilProgramsClosed
    !insertmacro WaitUntilClosed "kalvora.exe"
    !insertmacro WaitUntilClosed "kalvora.com"
    !insertmacro WaitUntilClosed "kalvora-pausefile.exe"
    !insertmacro WaitUntilClosed "kalvora-pausefile-w.exe"
!macroend

Section "Kalvora"
    SetShellVarContext all
    !insertmacro WaitUntilProgramsClosed
    SetOutPath "$INSTDIR"
    SetOverwrite on
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\kalvora.exe"

    WriteRegStr HKLM "Software\${APP}" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Kalvora developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kalvora.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; The size the installed apps list shows, in KiB, of the folder as it now is.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes what the installer put in place, file by file, and the folders when they are left empty;
; the settings and the saved calendar in Documents\Kalvora stay. Started as "Uninstall.exe /S" it
; hands over to a copy of itself in %TEMP% and returns at once; started as "Uninstall.exe /S
; _?=<folder>" it works in place, waits, and ends with 0 when done and 2 when a program still runs,
; leaving Uninstall.exe and the folder to the caller.
Section "Uninstall"
    SetShellVarContext all
    !insertmacro WaitUntilProgramsClosed
    ; The log-on task that "kalvora-pausefile --install-task" registered would start a missing
    ; program; none registered is no error. nsExec opens no console window.
    nsExec::Exec '"$SYSDIR\schtasks.exe" /Delete /TN "${APP} pause file" /F'
    Pop $0
    Delete "$SMPROGRAMS\${APP}.lnk"
    !include "${FILES_NSH}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\${APP}"
SectionEnd
