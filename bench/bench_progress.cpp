// Cost of one progress report with 5,000 downloads listed: the engine takes in a line of yt-dlp
// output, updates the entry and announces it; the list model turns it into a one-row change.

#include "download/DownloadHistory.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

namespace {

constexpr int entryCount = 5000;

std::unique_ptr<DownloadManager> managerWithEntries()
{
    QList<DownloadEntry> stored;
    stored.reserve(entryCount);
    for (int i = 0; i < entryCount; ++i) {
        DownloadEntry entry;
        entry.insert(QStringLiteral("id"), QString::number(1'700'000'000'000 + i));
        entry.insert(QStringLiteral("file"), QStringLiteral("A video title number %1").arg(i));
        entry.insert(QStringLiteral("duration"), QStringLiteral("03:25"));
        entry.insert(QStringLiteral("quality"), QStringLiteral("N/A"));
        entry.insert(QStringLiteral("status"), QStringLiteral("Completed"));
        entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
        entry.insert(QStringLiteral("thumbnail"), QStringLiteral("https://i.example.test/vi/%1/hq.jpg").arg(i));
        stored << entry;
    }
    HistoryStore::instance().write(DownloadHistory::encode(stored, QDateTime::currentMSecsSinceEpoch()));
    auto manager = std::make_unique<DownloadManager>();
    manager->loadDownloadHistory();
    return manager;
}

void progressReport(benchmark::State &state, int entryIndex)
{
    auto manager = managerWithEntries();
    DownloadListModel model(manager.get());
    int repainted = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&repainted] { ++repainted; });
    const QString id = manager->downloads().at(entryIndex).id();
    // What yt-dlp prints through the progress template: bytes of a 512 MiB file at 2 MiB/s.
    constexpr qint64 size = 512 * 1024 * 1024;
    qint64 done = 0;
    for (auto _ : state) {
        done = done >= size ? 0 : done + 65536;
        manager->_handleProgress(id,
                                 QStringLiteral("quor-progress downloading %1 %2 NA 2097152.5 %3 NA NA")
                                     .arg(done)
                                     .arg(size)
                                     .arg((size - done) / 2097152));
    }
    if (repainted != static_cast<int>(state.iterations()))
        state.SkipWithError("not every report reached the model");
}

// The running download is usually the newest entry; the oldest is the worst case for the lookup.
void BM_ProgressNewestOf5000(benchmark::State &state)
{
    progressReport(state, entryCount - 1);
}
void BM_ProgressOldestOf5000(benchmark::State &state)
{
    progressReport(state, 0);
}

} // namespace

BENCHMARK(BM_ProgressNewestOf5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgressOldestOf5000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quor-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
