#include "base/Platform.h"

#include "base/Console.h"
#include "base/QuorError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

#include <qcoro/qcoroprocess.h>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace Platform {

QString toolFileName(Tool tool)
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
#if defined(Q_OS_WIN)
    base += QStringLiteral(".exe");
#endif
    return base;
}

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
    return QDir(toolsFolder).filePath(toolFileName(tool));
}

QString ytDlpReleaseAssetName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("yt-dlp.exe");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("yt-dlp_macos");
#elif defined(Q_OS_LINUX)
    const QString cpu = QSysInfo::currentCpuArchitecture();
    if (cpu == QLatin1String("x86_64"))
        return QStringLiteral("yt-dlp_linux");
    if (cpu == QLatin1String("arm64"))
        return QStringLiteral("yt-dlp_linux_aarch64");
    return QString();
#else
    return QString();
#endif
}

QCoro::Task<> hideFolder(const QString &path)
{
#if defined(Q_OS_WIN)
    QProcess attrib;
    attrib.setProgram(QStringLiteral("attrib"));
    attrib.setArguments({QStringLiteral("+h"), QDir::toNativeSeparators(path)});
    co_await qCoro(attrib).start();
    co_await qCoro(attrib).waitForFinished(std::chrono::seconds(30));
#else
    Q_UNUSED(path);
    co_return;
#endif
}

void startInOwnProcessGroup(QProcess &process)
{
#if defined(Q_OS_UNIX)
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
#else
    Q_UNUSED(process);
#endif
}

void terminateProcessTree(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
#if defined(Q_OS_UNIX)
    // The child leads its own group (startInOwnProcessGroup); the group id is its pid.
    if (::kill(-static_cast<pid_t>(pid), SIGTERM) != 0)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
#elif defined(Q_OS_WIN)
    QProcess::startDetached(QStringLiteral("taskkill"),
                            {QStringLiteral("/PID"), QString::number(pid), QStringLiteral("/T"), QStringLiteral("/F")});
#else
    process.terminate();
#endif
}

bool makeExecutable(const QString &path)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(path);
    return true;
#else
    QFile file(path);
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

} // namespace Platform
