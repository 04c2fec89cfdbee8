; The Windows installer, made by scripts/package.sh with Debian's makensis:
;   makensis -DVERSION=1.0.0 -DSTAGE=DIR -DOUTFILE=FILE -DSIZE_KB=N brakkor.nsi
; STAGE holds Brakkor.vst3, Brakkor.exe, brakkor-render.exe, brakkor.ico, LICENSE.txt,
; THIRD-PARTY-NOTICES.txt and presets.nsh (the factory presets' install and removal lines).
;
; Brakkor.vst3 goes to Common Files\VST3, where every VST3 host looks; the programs to
; Program Files\Tandrel Audio\Brakkor, with a Start-menu entry for the standalone and an entry
; under Apps that uninstalls. /S installs and uninstalls silently. An earlier install (older or
; the same version) is uninstalled first, so installing again replaces it cleanly.

; A 64-bit installer: it runs where the 64-bit plug-in can (Windows and Wine without 32-bit
; support alike) and sees the 64-bit Program Files and registry without redirection.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma
; File times come from the staged files, which package.sh dates to the commit.
SetDateSave on

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh

!define PRODUCT "Brakkor"
!define PUBLISHER "Tandrel Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brakkor"
!define PRESET_DIR "$APPDATA\VST3 Presets\Tandrel Audio\Brakkor"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tandrel Audio\Brakkor"
BrandingText "${PUBLISHER}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${STAGE}\brakkor.ico"
!define MUI_UNICON "${STAGE}\brakkor.ico"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!define MUI_LICENSEPAGE_TEXT_TOP "Brakkor is free software under the GNU General Public License, version 3 or later."
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!define MUI_PAGE_HEADER_TEXT "Third-party notices"
!define MUI_PAGE_HEADER_SUBTEXT "The code Brakkor contains and the licences it comes under."
!define MUI_LICENSEPAGE_TEXT_TOP "Brakkor contains the following code; its licences travel with it."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Click Next to continue."
!insertmacro MUI_PAGE_LICENSE "${STAGE}\THIRD-PARTY-NOTICES.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

!include "${STAGE}\presets.nsh"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP|MB_OK "Brakkor needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
    ; Installing again goes where the last install went.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        StrCpy $INSTDIR $0
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

; Runs an earlier install's uninstaller in place (so that it finishes before this one goes on)
; and then removes it.
Function RemoveEarlierInstall
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
        Return
    ${EndIf}
    ${If} ${FileExists} "$0\Uninstall.exe"
        DetailPrint "Removing the installed version"
        ExecWait '"$0\Uninstall.exe" /S _?=$0'
        Delete "$0\Uninstall.exe"
        RMDir "$0"
    ${EndIf}
FunctionEnd

Section "Brakkor"
    Call RemoveEarlierInstall

    ; The bundle as a whole: nothing of an earlier one stays inside it.
    RMDir /r "$COMMONFILES64\VST3\Brakkor.vst3"
    SetOutPath "$COMMONFILES64\VST3"
    File /r "${STAGE}\Brakkor.vst3"

    SetOutPath "$INSTDIR"
    File "${STAGE}\Brakkor.exe"
    File "${STAGE}\brakkor-render.exe"
    File "${STAGE}\brakkor.ico"
    File "${STAGE}\LICENSE.txt"
    File "${STAGE}\THIRD-PARTY-NOTICES.txt"

    !insertmacro InstallPresets

    CreateShortCut "$SMPROGRAMS\Brakkor.lnk" "$INSTDIR\Brakkor.exe" "" "$INSTDIR\brakkor.ico" 0

    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brakkor.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    RMDir /r "$COMMONFILES64\VST3\Brakkor.vst3"
    ; Only when empty: other plug-ins live there too.
    RMDir "$COMMONFILES64\VST3"

    !insertmacro RemovePresets
    RMDir "${PRESET_DIR}"
    RMDir "$APPDATA\VST3 Presets\Tandrel Audio"
    RMDir "$APPDATA\VST3 Presets"

    Delete "$SMPROGRAMS\Brakkor.lnk"

    Delete "$INSTDIR\Brakkor.exe"
    Delete "$INSTDIR\brakkor-render.exe"
    Delete "$INSTDIR\brakkor.ico"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    ${If} $INSTDIR == "$PROGRAMFILES64\Tandrel Audio\Brakkor"
        RMDir "$PROGRAMFILES64\Tandrel Audio"
    ${EndIf}

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
