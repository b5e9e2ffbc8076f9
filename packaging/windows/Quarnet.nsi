; The Windows installer: Quarnet-<version>-win64-setup.exe, made by
; scripts/build-windows-installer.sh from a cross build (build-windows/):
;   makensis -DVERSION=<x.y.z> -DBUILD=<build folder> -DSTAGE=<folder> -DOUTFILE=<file> Quarnet.nsi
; STAGE holds the licence texts (licences/), the factory bank and the
; uninstaller's lists of the files installed by pattern, which the script
; writes.
;
; For every user of the machine: the VST3 in the common VST3 folder, its
; factory presets in the common VST3 preset folder, the program in Program
; Files with a Start-menu entry, the resource archive and the factory bank in
; the common application-data folder, from which the program and the plug-in
; copy the bank into a user's Documents at the user's first start. The
; uninstaller removes exactly these files (and the folders they leave empty):
; the user's banks and settings stay.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"

!ifndef VERSION
  !error "VERSION must be defined (-D)"
!endif
!ifndef BUILD
  !error "BUILD must be defined (-D)"
!endif
!ifndef STAGE
  !error "STAGE must be defined (-D)"
!endif
!ifndef OUTFILE
  !error "OUTFILE must be defined (-D)"
!endif

!define PRODUCT "Quarnet"
!define COMPANY "Kelm Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define DATA_FOLDER "$APPDATA\${COMPANY}\${PRODUCT}"
!define VST3_BUNDLE "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define PRESETS_FOLDER "$APPDATA\VST3 Presets\${COMPANY}\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${COMPANY}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "LegalCopyright" "Copyright 2024 ${COMPANY}; GPL-3"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

!define MUI_ICON "${BUILD}\standalone\Quarnet.ico"
!define MUI_UNICON "${BUILD}\standalone\Quarnet.ico"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\licences\Quarnet.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${BUILD}\Quarnet.exe"
  SetOutPath "$INSTDIR\Licences"
  File "${STAGE}\licences\*.txt"

  SetOutPath "${VST3_BUNDLE}\Contents\x86_64-win"
  File "${BUILD}\Quarnet.vst3\Contents\x86_64-win\Quarnet.vst3"

  SetOutPath "${PRESETS_FOLDER}"
  File "${BUILD}\vst3-presets\Kelm Audio\Quarnet\*.vstpreset"

  SetOutPath "${DATA_FOLDER}\Resources"
  File "${BUILD}\resources\Quarnet.rsc"
  SetOutPath "${DATA_FOLDER}\Banks"
  File "${STAGE}\KELM AUDIO.bank"

  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Quarnet.exe"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Quarnet.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; What the installer put in place, one file at a time (the licence files by
; the list the build wrote), so that nothing else in these folders goes.
Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\Quarnet.exe"
  !include "${STAGE}\uninstall-licences.nsh"
  RMDir "$INSTDIR\Licences"

  Delete "${VST3_BUNDLE}\Contents\x86_64-win\Quarnet.vst3"
  RMDir "${VST3_BUNDLE}\Contents\x86_64-win"
  RMDir "${VST3_BUNDLE}\Contents"
  RMDir "${VST3_BUNDLE}"

  !include "${STAGE}\uninstall-presets.nsh"
  RMDir "${PRESETS_FOLDER}"
  RMDir "$APPDATA\VST3 Presets\${COMPANY}"
  RMDir "$APPDATA\VST3 Presets"

  Delete "${DATA_FOLDER}\Resources\Quarnet.rsc"
  RMDir "${DATA_FOLDER}\Resources"
  Delete "${DATA_FOLDER}\Banks\KELM AUDIO.bank"
  RMDir "${DATA_FOLDER}\Banks"
  RMDir "${DATA_FOLDER}"
  RMDir "$APPDATA\${COMPANY}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
