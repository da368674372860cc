; The Windows installer of orvancom, orvancom-setup-<version>.exe: the programs and the archive libraries in
; a folder of their own under Program Files, a Start menu folder, an uninstaller with its entry in the
; control panel's list of programs. The data folder the user picks (where orvancom works: its tables, its
; packages, its log) is made when missing, so that the Start menu entry can start the program in it, and
; nothing is put inside: the program makes its folders on its first start. The uninstaller takes away what
; the installer put in place and leaves the data folder with whatever the program made in it.
;
; Built by packaging/windows/CMakeLists.txt:
;   makensis -DVERSION=1.0 -DVERSION4=1.0.0.0 -DSHIPPED=shipped.nsh -DOUTFILE=orvancom-setup-1.0.exe orvancom.nsi
; SHIPPED names a generated file with the macros InstallShipped (a File line per shipped file),
; RemoveShipped (a Delete line for each) and, when the windowed program is shipped, the define WITH_PROGRAM.
;
; Silent use: orvancom-setup-1.0.exe /S [/DATA=C:\dados\orvancom] [/D=C:\Programas\orvancom]
;             "C:\Program Files\orvancom\uninstall.exe" /S
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include FileFunc.nsh
!include "${SHIPPED}"

!define PRODUCT orvancom
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SETTINGS_KEY "Software\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
InstallDirRegKey HKLM "${SETTINGS_KEY}" "InstallFolder"

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Instalação do ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PRODUCT}"

; The folder orvancom works in.
Var DataFolder

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_HEADER_TEXT "Pasta de dados"
!define MUI_PAGE_HEADER_SUBTEXT "Escolha a pasta em que o ${PRODUCT} guardará seus dados."
!define MUI_DIRECTORYPAGE_TEXT_TOP "O ${PRODUCT} trabalha nesta pasta: cria nela, na primeira vez que for aberto, as pastas dos arquivos de dados, das transmissões e das cópias. A instalação não grava nada nela."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Pasta de dados"
!define MUI_DIRECTORYPAGE_VARIABLE $DataFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; The data folder: /DATA= on the command line, else the one of an earlier installation, else a folder at
; the root of the system drive (where every user of the machine may write).
Function .onInit
    SetShellVarContext all
    StrCpy $DataFolder "$WINDIR" 2
    StrCpy $DataFolder "$DataFolder\${PRODUCT}"
    ReadRegStr $0 HKLM "${SETTINGS_KEY}" "DataFolder"
    StrCmp $0 "" +2
    StrCpy $DataFolder $0
    ${GetParameters} $1
    ClearErrors
    ${GetOptions} $1 "/DATA=" $0
    IfErrors +2
    StrCpy $DataFolder $0
FunctionEnd

Section "${PRODUCT}"
    SetOutPath "$INSTDIR"
    !insertmacro InstallShipped
    WriteUninstaller "$INSTDIR\uninstall.exe"

    WriteRegStr HKLM "${SETTINGS_KEY}" "InstallFolder" "$INSTDIR"
    WriteRegStr HKLM "${SETTINGS_KEY}" "DataFolder" "$DataFolder"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}\Desinstalar ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"
    !ifdef WITH_PROGRAM
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvancom.exe"
    !endif
    ; The shortcut starts the program in the folder of the last SetOutPath, which makes that folder when
    ; it is missing and puts nothing in it.
    SetOutPath "$DataFolder"
    !ifdef WITH_PROGRAM
        CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\orvancom.exe"
    !endif
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    !insertmacro RemoveShipped
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\Desinstalar ${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"
    ; The data folder goes only when it is still empty: what the program made in it is the user's.
    ReadRegStr $0 HKLM "${SETTINGS_KEY}" "DataFolder"
    StrCmp $0 "" +2
    RMDir "$0"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "${SETTINGS_KEY}"
SectionEnd
