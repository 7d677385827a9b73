/*
 * Answers what differs from one system to the next: file names of tools and libraries, folders,
 * permissions, user ids and the instance channel's name. Functions that take a System work out the
 * result for any system wherever they run, and their short forms pass currentSystem() to them; the
 * others are settled by the preprocessor or by asking Qt or the system. No state is kept between
 * calls.
 */
#include "base/Platform.h"

#include "base/QuorError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

#include <qcoro/qcoroprocess.h>

#if defined(Q_OS_UNIX)
#include <sys/types.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#endif

namespace Platform {

System currentSystem()
{
#if defined(Q_OS_WIN)
    return System::Windows;
#elif defined(Q_OS_MACOS)
    return System::MacOS;
#elif defined(Q_OS_LINUX)
    return System::Linux;
#else
    return System::Other;
#endif
}

QString toolFileName(Tool tool)
{
    return toolFileName(tool, currentSystem());
}

QString toolFileName(Tool tool, System system)
{
    QString base;
    switch (tool) {
    case Tool::YtDlp:
        base = QStringLiteral("yt-dlp");
        break;
    case Tool::Ffmpeg:
        base = QStringLiteral("ffmpeg");
        break;
    case Tool::Ffprobe:
        base = QStringLiteral("ffprobe");
        break;
    }
    if (system == System::Windows)
        base += QStringLiteral(".exe");
    return base;
}

// Throws rather than returns an empty path, which QDir would take as the current folder;
// toolsFolder() passes the error on. The folder itself is not created here.
QString supportFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty())
        throw QuorError(QStringLiteral("The system gives no folder for application data."));
    return folder;
}

QString toolsFolder()
{
    return QDir(supportFolder()).filePath(QStringLiteral("binaries"));
}

QString toolPath(const QString &toolsFolder, Tool tool)
{
    return toolPath(toolsFolder, tool, currentSystem());
}

QString toolPath(const QString &toolsFolder, Tool tool, System system)
{
    return QDir(toolsFolder).filePath(toolFileName(tool, system));
}

QString sharedLibraryFile(const QString &name, int majorVersion)
{
    return sharedLibraryFile(name, majorVersion, currentSystem());
}

// Other systems get the Linux form. For "avcodec" and 61 the results are avcodec-61.dll,
// libavcodec.61.dylib and libavcodec.so.61.
QString sharedLibraryFile(const QString &name, int majorVersion, System system)
{
    switch (system) {
    case System::Windows:
        return QStringLiteral("%1-%2.dll").arg(name).arg(majorVersion);
    case System::MacOS:
        return QStringLiteral("lib%1.%2.dylib").arg(name).arg(majorVersion);
    case System::Linux:
    case System::Other:
        break;
    }
    return QStringLiteral("lib%1.so.%2").arg(name).arg(majorVersion);
}

QString ytDlpReleaseAssetName()
{
    return ytDlpReleaseAssetName(currentSystem(), QSysInfo::currentCpuArchitecture());
}

// The processor counts on Linux alone: "arm64" gives yt-dlp_linux_aarch64 there. An empty name
// means that no asset is known for the system or processor.
QString ytDlpReleaseAssetName(System system, const QString &cpuArchitecture)
{
    switch (system) {
    case System::Windows:
        return QStringLiteral("yt-dlp.exe");
    case System::MacOS:
        return QStringLiteral("yt-dlp_macos");
    case System::Linux:
        if (cpuArchitecture == QLatin1String("x86_64"))
            return QStringLiteral("yt-dlp_linux");
        if (cpuArchitecture == QLatin1String("arm64"))
            return QStringLiteral("yt-dlp_linux_aarch64");
        break;
    case System::Other:
        break;
    }
    return QString();
}

// `path` is a reference, so it is used only before the first co_await, while the caller's string
// still lives. The exit code is not looked at, so a folder that stays visible raises no error
// here.
QCoro::Task<> hideFolder(const QString &path)
{
    const std::optional<QStringList> command = hideFolderCommand(path, currentSystem());
    if (!command)
        co_return;
    QProcess hider;
    hider.setProgram(command->first());
    hider.setArguments(command->mid(1));
    co_await qCoro(hider).start();
    co_await qCoro(hider).waitForFinished(std::chrono::seconds(30));
}

// The program comes first and its arguments after it, as hideFolder() splits them. Slashes are
// turned round because attrib takes a forward slash as the start of an option.
std::optional<QStringList> hideFolderCommand(const QString &path, System system)
{
    if (system != System::Windows)
        return std::nullopt;
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QStringList{QStringLiteral("attrib"), QStringLiteral("+h"), native};
}

bool makeExecutable(const QString &path)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(path);
    return true;
#else
    QFile file(path);
    // Bits are added, none taken away: mode 0600 becomes 0755. The result is false when the file
    // cannot be changed, as when it does not exist.
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner
                               | QFileDevice::ExeGroup | QFileDevice::ReadGroup | QFileDevice::ExeOther
                               | QFileDevice::ReadOther);
#endif
}

std::optional<QString> downloadsFolderPath()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

QString instanceChannelName()
{
#if defined(Q_OS_WIN)
    // Pipe names are shared by every user of the machine: the user's name keeps them apart.
    return QStringLiteral("quor-instance-") + qEnvironmentVariable("USERNAME");
#else
    // The runtime folder is the user's alone (mode 0700), and removed when the user logs out.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("quor.instance"));
    // The temporary folder may be shared by several users, so the user id keeps their sockets
    // apart.
    return QDir::temp().filePath(QStringLiteral("quor-%1.instance").arg(currentUserId()));
#endif
}

qint64 currentUserId()
{
#if defined(Q_OS_UNIX)
    return static_cast<qint64>(::getuid());
#else
    return -1;
#endif
}

// Nothing means the system tells no caller's id; -1 means Linux was asked and failed. The two must
// stay distinct: the Unix channel lets the first pass and refuses the second, which equals no real
// user id.
std::optional<qint64> localPeerUserId(qintptr socketDescriptor)
{
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1; // unknown counts as a stranger
    return static_cast<qint64>(credentials.uid);
#else
    Q_UNUSED(socketDescriptor);
    return std::nullopt;
#endif
}

// Empty on other systems and for processors not listed.
QString debianArchitecture()
{
#if defined(Q_OS_LINUX)
    const QString cpu = QSysInfo::currentCpuArchitecture();
    if (cpu == QLatin1String("x86_64"))
        return QStringLiteral("amd64");
    if (cpu == QLatin1String("arm64"))
        return QStringLiteral("arm64");
    if (cpu == QLatin1String("i386"))
        return QStringLiteral("i386");
#endif
    return QString();
}

} // namespace Platform
