#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

// The system's names and answers: every one that differs between Windows and Linux lives here.
// What differs in how the system is used lives where it is used: in ProcessTree (a tool's
// processes) and in InstanceChannelUnix.cpp and InstanceChannelWindows.cpp (the instance channel).
//
// The answers that are names and commands come in two forms: one for the system this program runs
// on, and one for a system given as a value, so that every system's answers can be tested on any.
namespace Platform {

// The systems whose names this layer knows. Other: another Unix-like system, whose files are named
// as on Linux.
enum class System { Windows, Linux, MacOS, Other };

// The system this program was built for.
System currentSystem();

enum class Tool { YtDlp, Ffmpeg, Ffprobe };

// "yt-dlp.exe" on Windows, "yt-dlp" elsewhere; likewise for ffmpeg and ffprobe.
QString toolFileName(Tool tool);
QString toolFileName(Tool tool, System system);

// The application's support folder; throws QuorError when the system has none.
QString supportFolder();

// The tools folder: the support folder's sub-folder "binaries".
QString toolsFolder();

// A tool's full path inside the given tools folder.
QString toolPath(const QString &toolsFolder, Tool tool);
QString toolPath(const QString &toolsFolder, Tool tool, System system);

// Name of the yt-dlp release asset that runs on this system, or empty when none does.
QString ytDlpReleaseAssetName();
// The same for a system and a processor architecture as QSysInfo::currentCpuArchitecture() names
// it: on Windows "yt-dlp.exe" whatever the processor (Windows on ARM runs it too), on macOS
// "yt-dlp_macos", on Linux "yt-dlp_linux" (x86_64) or "yt-dlp_linux_aarch64" (arm64); empty for
// other processors and systems.
QString ytDlpReleaseAssetName(System system, const QString &cpuArchitecture);

// Hides the tools folder from casual browsing where the system has such a notion (Windows "attrib +h").
// Waits for the command; its result is ignored.
QCoro::Task<> hideFolder(const QString &path);
// The command that does it, the program first: "attrib", "+h" and the folder in the system's own
// separators on Windows; nothing where folders are not hidden.
std::optional<QStringList> hideFolderCommand(const QString &path, System system);

// Marks a file as runnable by its owner (no-op on Windows).
bool makeExecutable(const QString &path);

// The current user's Downloads folder, or nothing when the system has none.
std::optional<QString> downloadsFolderPath();

// The file name of a shared library by its base name and major version, as the system names it:
// ("avformat", 59) gives "libavformat.so.59" on Linux, "avformat-59.dll" on Windows.
QString sharedLibraryFile(const QString &name, int majorVersion);
QString sharedLibraryFile(const QString &name, int majorVersion, System system);

// The single-instance channel's name: a socket in the user's runtime folder on Linux, a named pipe
// with the user's name on Windows.
QString instanceChannelName();

// The user this process runs as (the user id on Unix; -1 on Windows, where it is not needed).
qint64 currentUserId();

// The user at the other end of a connected local socket: its user id on Linux (-1 when it cannot
// be read); nothing on Windows, where the pipe's access list already keeps other users out.
std::optional<qint64> localPeerUserId(qintptr socketDescriptor);

// The Debian name of this machine's architecture ("amd64", "arm64", "i386") on Linux, the kind of
// package an update comes in there; empty elsewhere, and on Linux machines of other kinds.
QString debianArchitecture();

} // namespace Platform
