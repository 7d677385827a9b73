// One download of a 40 s video clip (real media made by ffmpeg, as separate video and audio streams
// behind a watch page that yt-dlp's generic extractor reads, served on 127.0.0.1), as Video, mp4,
// 720, with the real yt-dlp and ffmpeg:
// - by the application's engine, in this process: DownloadManager::addDownload(url) (its lookup,
//   then its download) from the call until the entry's status is "Completed";
// - by the one yt-dlp command alone that the engine runs for the download (YtDlpCommands::download
//   with the same preferences), into a temporary folder, from its start to its end.
// Alternately (each first in every other pair), 12 runs each after one of each that is not counted;
// medians and their ratio.
//
//   bench_download [--runs N]

#include "DownloadSandbox.h"
#include "FixtureServer.h"
#include "ProcessBench.h"
#include "TestEnvironment.h"
#include "VideoSite.h"
#include "base/Platform.h"
#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "download/DownloadHistory.h"
#include "download/DownloadManager.h"
#include "download/DownloadPrefs.h"
#include "download/HistoryStore.h"
#include "download/RunPlan.h"
#include "download/YtDlpCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace processbench;
using namespace std::chrono_literals;

namespace {

constexpr int clipSeconds = 40;

// The engine's console lines of the current run, shown only when it fails.
QMutex consoleLock;
QStringList console;

void keepConsoleLine(QtMsgType, const QMessageLogContext &, const QString &text)
{
    QMutexLocker locker(&consoleLock);
    console << text;
}

void printConsole()
{
    QMutexLocker locker(&consoleLock);
    print(QStringLiteral("  the engine's console:"));
    for (const QString &line : std::as_const(console))
        print(QStringLiteral("    ") + line);
}

// What a person picks in the download bar for this download; DownloadSandbox has set the save folder.
void choosePreferences()
{
    Preferences &preferences = Preferences::instance();
    preferences.setText(QString(PreferenceKeys::downloadType), QStringLiteral("Video"));
    preferences.setText(QString(PreferenceKeys::videoFormat), QStringLiteral("mp4"));
    preferences.setText(QString(PreferenceKeys::videoQuality), QStringLiteral("720"));
}

struct EngineRun
{
    double lookupSeconds = 0; // until the entry is listed
    double totalSeconds = 0;  // until it is "Completed"
};

// Runs the event loop until `done` holds or the time limit passes; false then.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

std::optional<EngineRun> engineOnce(const QString &url)
{
    testsupport::DownloadSandbox sandbox;
    if (!sandbox.isReady())
        return std::nullopt;
    choosePreferences();
    HistoryStore::instance().clear(); // every run starts with an empty list
    {
        QMutexLocker locker(&consoleLock);
        console.clear();
    }
    std::unique_ptr<DownloadManager> manager = sandbox.makeManager({.pause = 100ms});
    qint64 listed = 0;
    qint64 ended = 0;
    QString status;
    QObject::connect(manager.get(), &DownloadManager::entriesAppended, manager.get(), [&listed] {
        if (!listed)
            listed = monotonicNs();
    });
    QObject::connect(manager.get(), &DownloadManager::entryChanged, manager.get(), [&](int index) {
        const QString now = manager->downloads().at(index).text(EntryKey::status);
        if (!ended && (now == QLatin1String("Completed") || now == QLatin1String("Failed"))) {
            ended = monotonicNs();
            status = now;
        }
    });

    const qint64 started = monotonicNs();
    QCoro::Task<> adding = manager->addDownload(url);
    const bool finished = spinUntil([&ended] { return ended != 0; }, 300s);
    QCoro::waitFor(adding);
    if (!finished || status != QLatin1String("Completed")) {
        print(QStringLiteral("the engine's download did not complete: %1")
                  .arg(DownloadHistory::encode(manager->downloads(), std::nullopt)));
        printConsole();
        return std::nullopt;
    }
    // The runner's pause after the download, and the history it saved.
    spinUntil([&manager] { return manager->isIdle(); }, 30s);
    HistoryStore::instance().waitForWrites();
    const QStringList saved = sandbox.savedFiles();
    if (saved.size() != 1 || !saved.first().endsWith(QLatin1String(".mp4"))) {
        print(QStringLiteral("the engine's download saved no mp4 file: %1").arg(saved.join(QStringLiteral(", "))));
        printConsole();
        return std::nullopt;
    }
    return EngineRun{double(listed - started) / 1e9, double(ended - started) / 1e9};
}

std::optional<double> aloneOnce(const QString &url)
{
    testsupport::DownloadSandbox sandbox;
    if (!sandbox.isReady())
        return std::nullopt;
    choosePreferences();
    const DownloadPrefs prefs = DownloadPrefs::fromPreferences(Preferences::instance());
    const QString folder = sandbox.path(QStringLiteral("alone"));
    QDir().mkpath(folder);
    QProcess ytDlp;
    ytDlp.setProgram(Platform::toolPath(sandbox.tools, Platform::Tool::YtDlp));
    ytDlp.setArguments(YtDlpCommands::download(prefs, Platform::toolPath(sandbox.tools, Platform::Tool::Ffmpeg),
                                               RunPlan::outputTemplate(folder), url));
    const qint64 started = monotonicNs();
    ytDlp.start();
    const bool finished = ytDlp.waitForFinished(300'000);
    const qint64 ended = monotonicNs();
    if (!finished || ytDlp.exitStatus() != QProcess::NormalExit || ytDlp.exitCode() != 0
        || QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files).isEmpty()) {
        print(QStringLiteral("yt-dlp alone did not download the clip: %1")
                  .arg(QString::fromLocal8Bit(ytDlp.readAllStandardError())));
        return std::nullopt;
    }
    return double(ended - started) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = countOption(argc, argv, "--runs", 12);
    testsupport::isolateEnvironment();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    prepareChildEnvironment();
    qInstallMessageHandler(keepConsoleLine);

    testsupport::FixtureServer server;
    if (!server.start()) {
        print(QStringLiteral("no port on 127.0.0.1 for the video site"));
        return 1;
    }
    testsupport::VideoSite site(server);
    const testsupport::VideoSite::Video clip =
        site.addVideo(QStringLiteral("clip"), QStringLiteral("Benchmark Clip"), clipSeconds, clipSeconds, 0,
                      testsupport::VideoSite::Delivery::SeparateStreams);
    if (clip.pageUrl.isEmpty()) {
        print(QStringLiteral("ffmpeg could not make the clip"));
        return 1;
    }
    print(QStringLiteral(
              "One download: a %1 s clip (320x240 H.264 and AAC as separate streams, %2 KiB, on "
              "127.0.0.1) as Video mp4 720,\nby the engine (lookup and download, from addDownload to "
              "\"Completed\") and by its yt-dlp download command alone;\n%3 runs each, alternating which goes first, "
              "medians.")
              .arg(clipSeconds)
              .arg(QFileInfo(clip.mediaPath).size() / 1024)
              .arg(runs));

    // The first run of each fills the system's caches; it does not count.
    if (!engineOnce(clip.pageUrl) || !aloneOnce(clip.pageUrl))
        return 1;
    std::vector<double> engine;
    std::vector<double> lookups;
    std::vector<double> rests;
    std::vector<double> alone;
    for (int run = 0; run < runs; ++run) {
        // Each goes first in every other pair, so that neither gains from going first.
        std::optional<EngineRun> byEngine;
        std::optional<double> byYtDlp;
        if (run % 2 == 0) {
            byEngine = engineOnce(clip.pageUrl);
            byYtDlp = byEngine ? aloneOnce(clip.pageUrl) : std::nullopt;
        } else {
            byYtDlp = aloneOnce(clip.pageUrl);
            byEngine = byYtDlp ? engineOnce(clip.pageUrl) : std::nullopt;
        }
        if (!byEngine || !byYtDlp)
            return 1;
        engine.push_back(byEngine->totalSeconds);
        lookups.push_back(byEngine->lookupSeconds);
        rests.push_back(byEngine->totalSeconds - byEngine->lookupSeconds);
        alone.push_back(*byYtDlp);
    }
    printRatio(QStringLiteral("one download (s)"), QStringLiteral("engine"), median(engine),
               QStringLiteral("yt-dlp alone"), median(alone), 2, QStringLiteral("<= 1.15x"));
    print(QStringLiteral("  engine: lookup %1 s (until the entry is listed), the rest %2 s")
              .arg(median(lookups), 0, 'f', 2)
              .arg(median(rests), 0, 'f', 2));
    print(QStringLiteral("  runs (s): engine %1; alone %2").arg(runsText(engine, 2), runsText(alone, 2)));
    return 0;
}
