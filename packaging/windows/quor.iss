; Video Downloader's installer for Windows, quor_setup.exe, made by Inno Setup's compiler from the
; folder that `cmake --install` fills on Windows (cmake/QuorWindows.cmake), as the Windows workflow
; does (.github/workflows/windows.yml):
;
;   iscc /DDeployDir=<installed folder> /DAppVersion=1.0.0 /DBuildNumber=1 [/DIconFile=<quor.ico>]
;        /O<output folder> packaging\windows\quor.iss
;
; It installs for the current user alone, into %LOCALAPPDATA%\Programs\Video Downloader, without
; administrator rights, and runs over an earlier installation, which is how the application's
; update installs itself (it downloads this file and opens it): the unchanging AppId finds the
; earlier folder, a Video Downloader still running is asked to close, and the earlier version's
; program files are removed before the new ones are copied. Uninstalling removes the program and
; the tools it fetched; the user's preferences and download list stay.

#ifndef DeployDir
  #error Name the installed folder: iscc /DDeployDir=<folder> /DAppVersion=<version> ...
#endif
#ifndef AppVersion
  #error Name the version: /DAppVersion=<version>, as project() in CMakeLists.txt has it
#endif
#ifndef BuildNumber
  #define BuildNumber "0"
#endif
#ifndef HomepageUrl
  #define HomepageUrl "https://quor.io"
#endif

#define AppName "Video Downloader"

[Setup]
; Never change it: a new version finds the installed one by it.
AppId={{69F9B2E8-222F-4E84-9A99-D7A0549C0C8F}
AppName={#AppName}
AppVersion={#AppVersion}
AppVerName={#AppName} {#AppVersion}
AppPublisher=Video Downloader developers
AppPublisherURL={#HomepageUrl}
VersionInfoVersion={#AppVersion}.{#BuildNumber}
; For this user only, asking for no administrator rights; {autopf} is then
; {localappdata}\Programs.
PrivilegesRequired=lowest
DefaultDirName={autopf}\{#AppName}
DisableProgramGroupPage=yes
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
OutputBaseFilename=quor_setup
Compression=lzma2/max
SolidCompression=yes
WizardStyle=modern
CloseApplications=yes
RestartApplications=no
UninstallDisplayName={#AppName}
#ifdef IconFile
SetupIconFile={#IconFile}
UninstallDisplayIcon={app}\quor.ico
#else
UninstallDisplayIcon={app}\bin\quor.exe
#endif

[InstallDelete]
; An earlier version's program files go first: none of its libraries stays beside the new ones.
Type: filesandordirs; Name: "{app}\bin"
Type: filesandordirs; Name: "{app}\plugins"

[Files]
; Everything installed but share\, which holds the Linux desktop's entry and icons.
Source: "{#DeployDir}\*"; DestDir: "{app}"; Excludes: "\share,\share\*"; Flags: ignoreversion recursesubdirs createallsubdirs
#ifdef IconFile
Source: "{#IconFile}"; DestDir: "{app}"; DestName: "quor.ico"; Flags: ignoreversion
#endif

[Icons]
#ifdef IconFile
Name: "{autoprograms}\{#AppName}"; Filename: "{app}\bin\quor.exe"; IconFilename: "{app}\quor.ico"
#else
Name: "{autoprograms}\{#AppName}"; Filename: "{app}\bin\quor.exe"
#endif

[Run]
Filename: "{app}\bin\quor.exe"; Description: "{cm:LaunchProgram,{#AppName}}"; Flags: nowait postinstall skipifsilent

[UninstallDelete]
; The tools the application fetched and an update's installer it downloaded (its support folder,
; %LOCALAPPDATA%\quor); the preferences and the download list beside them stay.
Type: filesandordirs; Name: "{localappdata}\quor\binaries"
Type: files; Name: "{localappdata}\quor\quor_setup.exe"
