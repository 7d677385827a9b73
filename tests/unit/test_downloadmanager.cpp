// The engine's bookkeeping, without network: ids, the add paths, and the list model over it.

#include "EngineFixture.h"
#include "TestEnvironment.h"
#include "download/DownloadHistory.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"

#include <QtTest>
#include <qcoro/qcorotask.h>

using namespace testsupport;
using namespace std::chrono_literals;

// Drives the engine through a tools folder without yt-dlp, so what is checked is its bookkeeping
// and not a transfer. Each test builds its own manager on the sandbox that init() has just made,
// then adds addresses or feeds stored entries and progress lines by hand. QCoro::waitFor() runs
// the event loop until an add has finished, while the run it queued may still go on. The model
// tests attach a DownloadListModel to the manager and check its rows and signals against the
// engine's own order.
class TestDownloadManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void idsAreUniqueWithinOneMillisecond();
    void runnerIsMarkedBusyBeforeItsFirstWait();
    void playlistAddresses_data();
    void playlistAddresses();
    void modelShowsNewestFirstAndRepaintsOneRow();
    void modelFollowsAppendsAtTheTop();

private:
    // No yt-dlp in the tools folder: lookups and runs end at once.
    EngineFixture m_fixture;
};

void TestDownloadManager::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
}

// QTest calls this before each test function and each data row, so the three playlist addresses
// get a sandbox each. A failure here skips the test it was meant for.
void TestDownloadManager::init()
{
    QVERIFY(m_fixture.newSandbox(Tools::None));
}

void TestDownloadManager::idsAreUniqueWithinOneMillisecond()
{
    // The clock stands still, so all three adds ask for an id in the same millisecond. The engine
    // has to count up from the ids already taken: ...000, ...001, ...002.
    auto manager = m_fixture.makeManager({.pause = 50ms, .clock = [] { return 1'700'000'000'000; }});
    for (int i = 0; i < 3; ++i)
        QCoro::waitFor(manager->addDownload(QStringLiteral("https://example.test/v/%1").arg(i)));
    QStringList ids;
    for (const DownloadEntry &entry : manager->downloads())
        ids << entry.id();
    QCOMPARE(ids,
             (QStringList{QStringLiteral("1700000000000"), QStringLiteral("1700000000001"),
                          QStringLiteral("1700000000002")}));
}

void TestDownloadManager::runnerIsMarkedBusyBeforeItsFirstWait()
{
    auto manager = m_fixture.makeManager({.pause = 50ms});
    QVERIFY(!manager->isDownloading());
    QCoro::waitFor(manager->addDownload(QStringLiteral("https://example.test/v/1")));
    // The entry has already left the queue but the runner still counts as busy, so queuedCount()
    // alone can't tell whether the engine is idle.
    QVERIFY(manager->isDownloading());
    QCOMPARE(manager->queuedCount(), 0);
    // Every run ends with the pause; only then does the runner find the queue empty.
    QTRY_VERIFY(!manager->isDownloading());
}

void TestDownloadManager::playlistAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("line");
    QTest::newRow("watch page with a list is one video")
        << "https://www.youtube.com/watch?v=abc&list=PL123" << 1 << "Metadata: null";
    QTest::newRow("playlist without list") << "https://www.youtube.com/playlist?list=" << 0 << "Invalid playlist URL";
    // The value of "list" ends at the "&", so it is empty here too; "&x=1" must not be taken for a
    // playlist id.
    QTest::newRow("playlist with other keys only")
        << "https://www.youtube.com/playlist?list=&x=1" << 0 << "Invalid playlist URL";
}

void TestDownloadManager::playlistAddresses()
{
    QFETCH(QString, url);
    QFETCH(int, added);
    QFETCH(QString, line);
    int updates = 0;
    // The callback holds a reference to the counter, which is therefore declared before the
    // manager and outlives it.
    auto manager = m_fixture.makeManager({.pause = 50ms, .onUpdate = [&updates] { ++updates; }});
    ConsoleCapture console;
    QCoro::waitFor(manager->addDownload(url));
    QCOMPARE(manager->downloads().size(), added);
    QVERIFY2(console.contains(line), qPrintable(console.lines().join(QLatin1Char('\n'))));
    // A refused address has to announce an update too, although it adds no entry.
    QVERIFY(updates >= 1);
}

void TestDownloadManager::modelShowsNewestFirstAndRepaintsOneRow()
{
    // Three stored downloads, oldest first.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<DownloadEntry> stored;
    for (const char *name : {"oldest", "middle", "newest"}) {
        DownloadEntry entry;
        entry.insert(QStringLiteral("id"), QString::fromLatin1(name));
        entry.insert(QStringLiteral("file"), QString::fromLatin1(name).toUpper());
        entry.insert(QStringLiteral("status"), QStringLiteral("Completed"));
        // A null progress must reach the model as no value at all, not as 0; the ProgressRole
        // check on "middle" relies on it.
        entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
        stored << entry;
    }
    HistoryStore::instance().write(DownloadHistory::encode(stored, now));

    auto manager = m_fixture.makeManager({.pause = 50ms});
    // Made before the history is loaded, so the model has to pick up entries that arrive later. It
    // shows them in reverse: engine index 2 ("newest") is row 0.
    DownloadListModel model(manager.get());
    manager->loadDownloadHistory();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.idAt(0), QStringLiteral("newest"));
    QCOMPARE(model.idAt(2), QStringLiteral("oldest"));
    QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("NEWEST"));
    QCOMPARE(model.rowOf(QStringLiteral("middle")), 1);
    QVERIFY(!model.data(model.index(1, 0), DownloadListModel::ProgressRole).isValid());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Called directly, as no process runs. "oldest" is engine index 0, hence row 2 of 3, and only
    // that row may be repainted.
    manager->_handleProgress(QStringLiteral("oldest"), QStringLiteral("[download]  45.3% of 3MiB"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
    QCOMPARE(changed.first().at(0).toModelIndex().column(), int(DownloadListModel::StatusColumn));
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
    QCOMPARE(model.data(model.index(2, 0), DownloadListModel::StatusRole).toString(), QStringLiteral("45.30%"));
    // The bar shows the whole job: the download takes 96% of the way, writing the metadata the rest.
    QCOMPARE(model.data(model.index(2, 0), DownloadListModel::ProgressRole).toDouble(), 45.3 * 0.96);

    // Lines without a percentage, and ids that are not listed, change nothing.
    manager->_handleProgress(QStringLiteral("oldest"), QStringLiteral("[Merger] Merging formats"));
    manager->_handleProgress(QStringLiteral("unknown"), QStringLiteral("50%"));
    manager->_handleProgress(QStringLiteral("oldest"), QStringLiteral("   "));
    QCOMPARE(changed.size(), 1);
}

void TestDownloadManager::modelFollowsAppendsAtTheTop()
{
    auto manager = m_fixture.makeManager({.pause = 50ms});
    DownloadListModel model(manager.get());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QCoro::waitFor(manager->addDownload(QStringLiteral("https://example.test/a")));
    QCoro::waitFor(manager->addDownload(QStringLiteral("https://example.test/b")));
    QCOMPARE(inserted.size(), 2);
    // Argument 1 of rowsInserted is the first new row: the engine appended at index 1, the model
    // inserted at row 0.
    QCOMPARE(inserted.at(1).at(1).toInt(), 0);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.idAt(0), manager->downloads().at(1).id());
    QCOMPARE(model.data(model.index(0, 0), DownloadListModel::StatusRole).toString(), QStringLiteral("Starting..."));
}

// The environment is isolated before the application exists, so paths taken from HOME or the XDG
// variables lie in a temporary folder.
QUOR_TEST_MAIN_CORE(TestDownloadManager)
#include "test_downloadmanager.moc"
