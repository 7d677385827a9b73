// The application as e2e.processlifetime sees it: a program with one download engine over a sandbox
// with the real yt-dlp and ffmpeg, which the test kills or asks to quit while the tools run.
//
//   e2e_processlifetime_helper <folder> <stage> <address>
//
// <folder> is the test's own folder: the helper makes all of its files inside it, so the command
// line of every tool it starts names the folder. The helper adds the address as a download and
// writes the stage's name as a line on standard output once the stage is reached:
//   download  yt-dlp has reported progress of the address's media
//   convert   ffmpeg, started by yt-dlp, reads the downloaded media
//   lookup    yt-dlp looks the address up (before the download is queued)
// A line "quit" on standard input quits the application normally (QCoreApplication::quit).

#include "DownloadSandbox.h"
#include "Processes.h"
#include "TestEnvironment.h"
#include "base/DetachedTask.h"
#include "download/DownloadManager.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool reportsProgress(const DownloadManager &manager)
{
    if (manager.downloads().isEmpty())
        return false;
    const std::optional<double> progress = manager.downloads().constFirst().progress();
    return progress && *progress > 0;
}

// ffmpeg working on a file, not yt-dlp's check of its version.
bool ffmpegReadsMedia(const QString &tools)
{
    const QStringList running = testsupport::processesMentioning(tools + QStringLiteral("/ffmpeg"));
    return std::any_of(running.begin(), running.end(),
                       [](const QString &command) { return command.contains(QLatin1String(" -i ")); });
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: e2e_processlifetime_helper <folder> <stage> <address>\n", stderr);
        return 2;
    }
    qputenv("TMPDIR", argv[1]);
    testsupport::isolateEnvironment();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    const QString stage = QString::fromLocal8Bit(argv[2]);
    const QString address = QString::fromLocal8Bit(argv[3]);
    if (stage != QLatin1String("download") && stage != QLatin1String("convert") && stage != QLatin1String("lookup")) {
        std::fputs("unknown stage\n", stderr);
        return 2;
    }

    testsupport::DownloadSandbox sandbox;
    if (!sandbox.isReady()) {
        say("no sandbox");
        return 1;
    }
    const std::unique_ptr<DownloadManager> manager = sandbox.makeManager();
    const QString tools = sandbox.tools;

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray received;
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got > 0)
            received.append(buffer, got);
        if (got <= 0 || received.contains("quit\n")) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &application, [&] {
        bool reached = false;
        if (stage == QLatin1String("download"))
            reached = reportsProgress(*manager)
                && !testsupport::processesMentioning(tools + QStringLiteral("/yt-dlp")).isEmpty();
        else if (stage == QLatin1String("convert"))
            reached = ffmpegReadsMedia(tools);
        else if (stage == QLatin1String("lookup"))
            reached = manager->downloads().isEmpty()
                && !testsupport::processesMentioning(tools + QStringLiteral("/yt-dlp")).isEmpty();
        if (!reached)
            return;
        watch.stop();
        say(argv[2]);
    });
    watch.start(50);

    startDetached(manager->addDownload(address), QStringLiteral("Adding a download"));
    return QCoreApplication::exec();
}
