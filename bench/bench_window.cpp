// The downloads list with 5,000 rows while one download reports progress 50 times a second:
// the longest stall of the event loop while the list scrolls, and the processor time the
// window uses while it only shows progress. Run on the offscreen platform (real raster painting).

#include "app/QuorApp.h"
#include "download/DownloadHistory.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"
#include "screens/RecentDownloadPage.h"
#include "widgets/ThumbnailCache.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int rowCount = 5000;

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void fillHistory()
{
    QList<DownloadEntry> entries;
    for (int i = 0; i < rowCount; ++i) {
        DownloadEntry entry;
        entry.insert(QStringLiteral("id"), QString::number(i));
        entry.insert(QStringLiteral("file"), QStringLiteral("A video title that is fairly long, number %1").arg(i));
        entry.insert(QStringLiteral("duration"), QStringLiteral("03:25"));
        entry.insert(QStringLiteral("quality"), QStringLiteral("N/A"));
        entry.insert(QStringLiteral("status"), i % 3 ? QStringLiteral("Completed") : QStringLiteral("Failed"));
        entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
        entry.insert(QStringLiteral("thumbnail"), QString());
        entries << entry;
    }
    HistoryStore::instance().write(DownloadHistory::encode(entries, QDateTime::currentMSecsSinceEpoch()));
}

struct Phase
{
    qint64 longestStallMs = 0;
    double processorShare = 0; // of one core
};

// Runs the event loop for a while, reporting progress 50 times a second (and scrolling, if asked).
Phase run(DownloadManager &manager, QTableView *table, int milliseconds, bool scroll, bool watchStalls)
{
    Phase phase;
    // What yt-dlp prints through the progress template: bytes of a 512 MiB file at 2 MiB/s, which
    // the row shows as its bar, sizes, speed and time left.
    constexpr qint64 size = 512 * 1024 * 1024;
    qint64 done = 0;
    QTimer progress;
    progress.setInterval(20);
    QObject::connect(&progress, &QTimer::timeout, [&] {
        done = done >= size ? 0 : done + 65536;
        manager._handleProgress(QString::number(rowCount - 1),
                                QStringLiteral("quor-progress downloading %1 %2 NA 2097152.5 %3 NA NA")
                                    .arg(done)
                                    .arg(size)
                                    .arg((size - done) / 2097152));
    });
    QTimer scroller;
    scroller.setInterval(16);
    int direction = 1;
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        QScrollBar *bar = table->verticalScrollBar();
        if (bar->value() >= bar->maximum())
            direction = -1;
        else if (bar->value() <= bar->minimum())
            direction = 1;
        bar->setValue(bar->value() + direction * 900); // a fast fling, many rows per frame
    });
    // The heartbeat: the gap between two of its ticks is how long the loop was busy elsewhere.
    QTimer heartbeat;
    heartbeat.setInterval(1);
    heartbeat.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&] { phase.longestStallMs = qMax(phase.longestStallMs, sinceTick.restart()); });

    const double processorBefore = processorSeconds();
    QElapsedTimer wall;
    wall.start();
    progress.start();
    if (scroll)
        scroller.start();
    sinceTick.start();
    if (watchStalls)
        heartbeat.start();
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    phase.processorShare = (processorSeconds() - processorBefore) / (wall.elapsed() / 1000.0);
    return phase;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QuorApp::configureApplication(application);
    QCoreApplication::setApplicationName(QStringLiteral("quor-bench"));
    fillHistory();

    DownloadManager manager;
    manager.loadDownloadHistory();
    ThumbnailCache thumbnails(ThumbnailCache::defaultFolder());
    RecentDownloadPage page(&manager, FileLauncher(), thumbnails, {});
    page.resize(1000, 760);
    page.show();
    QTableView *table = page.table();

    run(manager, table, 500, false, false); // warm-up: fonts, icons
    // The heartbeat timer costs processor time of its own: the share is measured without it.
    const Phase watching = run(manager, table, 5000, false, false);
    const Phase watchingStalls = run(manager, table, 3000, false, true);
    const Phase scrolling = run(manager, table, 5000, true, true);
    std::printf("rows: %d, progress reports: 50/s\n", table->model()->rowCount());
    std::printf("showing progress: processor %.1f%% of one core, longest stall %lld ms\n",
                watching.processorShare * 100, static_cast<long long>(watchingStalls.longestStallMs));
    std::printf("scrolling (a fling every 16 ms) as well: longest stall %lld ms\n",
                static_cast<long long>(scrolling.longestStallMs));
    return 0;
}
