// Save and load of a 10,000-entry download history through the preferences store.

#include "download/DownloadHistory.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

namespace {

constexpr int entryCount = 10'000;

// Puts the same history in the store before a benchmark starts timing. It returns only after the
// pending writes are done, so they do not run on into the measured loop.
void fillStore()
{
    QList<DownloadEntry> entries;
    entries.reserve(entryCount);
    for (int i = 0; i < entryCount; ++i) {
        DownloadEntry entry;
        // Adding i to the base gives each entry its own id, from 1700000000000 up to 1700000009999
        // before the underscore. The base is too large for a 32-bit int, so the sum is computed in
        // a wider type.
        entry.insert(QStringLiteral("id"), QStringLiteral("%1_dQw4w9WgXcQ").arg(1'700'000'000'000 + i));
        entry.insert(QStringLiteral("file"), QStringLiteral("Some fairly long video title, part %1 (official)").arg(i));
        entry.insert(QStringLiteral("duration"), QStringLiteral("03:25"));
        entry.insert(QStringLiteral("quality"), QStringLiteral("N/A"));
        entry.insert(QStringLiteral("status"), QStringLiteral("Completed"));
        entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
        entry.insert(QStringLiteral("thumbnail"), QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"));
        entry.insert(QStringLiteral("playlistTitle"), QStringLiteral("A playlist"));
        entry.insert(QStringLiteral("videoId"), QStringLiteral("dQw4w9WgXcQ"));
        entries << entry;
    }
    HistoryStore::instance().write(DownloadHistory::encode(entries, QDateTime::currentMSecsSinceEpoch()));
    HistoryStore::instance().waitForWrites();
}

// Loading into a new engine, as the window does once per run.
void BM_LoadHistory10000(benchmark::State &state)
{
    fillStore();
    for (auto _ : state) {
        // Made anew in each iteration so that no load finds entries from the one before; its
        // construction and destruction count in the time.
        DownloadManager manager;
        manager.loadDownloadHistory();
        // A load that restored too little would look fast, so a wrong count marks the run as
        // failed.
        if (manager.downloads().size() != entryCount)
            state.SkipWithError("history not restored");
    }
}

// Saving the whole list, as each finished download does; the write to disk included.
void BM_SaveHistory10000(benchmark::State &state, bool withDiskWrite)
{
    fillStore();
    DownloadManager manager;
    // Loaded once, outside the timed loop, so that each iteration saves the full list.
    manager.loadDownloadHistory();
    for (auto _ : state) {
        manager.saveDownloadHistory();
        // With the flag set, an iteration lasts until the store has finished writing; without it,
        // only the save call itself is timed.
        if (withDiskWrite)
            HistoryStore::instance().waitForWrites();
    }
}

} // namespace

BENCHMARK(BM_LoadHistory10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveHistory10000, in_store, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveHistory10000, written_to_disk, true)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Declared before the application, so it is destroyed after it and removes the folder last.
    QTemporaryDir home;
    // Set before any benchmark first uses HistoryStore, so that paths taken from XDG_CONFIG_HOME
    // lie in the temporary folder.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quor-bench"));
    // Takes the library's own flags, such as a filter, out of argc and argv; it must come before
    // the run for them to count.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
