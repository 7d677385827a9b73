// Pause, stop, resume and delete of real yt-dlp downloads from a slow video site on loopback.

#include "EngineFixture.h"
#include "Media.h"
#include "Processes.h"
#include "StatusLog.h"
#include "TestEnvironment.h"
#include "base/Preferences.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"

#include <QtTest>
#include <qcoro/qcorotask.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Slow enough to be caught running, fast enough for a test: ~1 MB at 120 KB/s.
constexpr qint64 slowRate = 120'000;
// The clip's real length, passed apart from the 65 seconds the site is told to report. A transfer
// of about 1 MB at 120 KB/s lasts some eight seconds, and the tests have that long to act on it.
constexpr double slowSeconds = 25;

// True when the row at the index has a percentage strictly between 3 and 90. Above 3, data has
// arrived, so there is a partial file to keep; below 90, enough is left to interrupt. A row
// without progress gives false. The index must exist, since the list is read with at().
bool hasPercentage(const DownloadManager &manager, int index)
{
    const std::optional<double> progress = manager.downloads().at(index).progress();
    return progress && *progress > 3 && *progress < 90;
}

} // namespace

// Drives a DownloadManager against the fixture's site and compares three views of the result: the
// manager's rows, the processes running from the sandbox's tools folder, and the files on disk. Qt
// Test calls init() before and cleanup() after each test function and each data row. The managers
// are locals of the tests, so they are destroyed before cleanup() looks for leftover processes.
class TestDownloadControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void stopKeepsItsWord_data();
    void stopKeepsItsWord();
    void stopEndsTheWholeProcessTree();
    void pauseDuringConversionThenResume();
    void resumeContinuesTheSameFile();
    void resumeOfAPlaylistVideoUsesItsFirstFolder();
    void deleteOfTheRunningDownload();
    void deleteOfAWaitingDownload();

private:
    // The pause is the gap the engine leaves after one download before it starts the next. Half a
    // second keeps the tests short, yet leaves a moment in which nothing runs.
    std::unique_ptr<DownloadManager> makeManager(std::chrono::milliseconds pause = 500ms)
    {
        return m_fixture.makeManager({.pause = pause});
    }
    QStringList savedFiles(const QString &folder = QString()) const { return m_fixture.sandbox().savedFiles(folder); }

    // Shared by all tests: the site starts once, while init() replaces the sandbox. Paths must
    // therefore be asked for inside a test, not kept from one to the next.
    EngineFixture m_fixture;
};

// A failed check here makes Qt Test skip the test functions, so none of them runs without the
// site.
void TestDownloadControl::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    QVERIFY(m_fixture.startSite());
    m_fixture.standInForServices();
    // Set before any test makes a manager, so it is in place when the playlist test adds its
    // address.
    qputenv("QUOR_PLAYLIST_SERVICE_KEY", "k3y-for-tests-only");
}

void TestDownloadControl::init()
{
    QVERIFY(m_fixture.newSandbox());
    // The server outlives the tests, and several of them use the slug "slow". Without this, a
    // request logged by an earlier test could pass for one of the current test.
    m_fixture.server().clearRequests();
}

// Runs after a failed test too. It polls because processes end some time after they are told to,
// and it can still use the test's own tools path, since the sandbox changes in init().
void TestDownloadControl::cleanup()
{
    // Nothing a test started outlives it.
    QTRY_VERIFY_WITH_TIMEOUT(processesMentioning(m_fixture.sandbox().tools).isEmpty(), 20000);
}

// Both rows run the same steps; they differ in the call that stops the download and the status it
// must leave.
void TestDownloadControl::stopKeepsItsWord_data()
{
    QTest::addColumn<bool>("pause");
    QTest::addColumn<QString>("word");
    QTest::newRow("pause") << true << "Paused";
    QTest::newRow("stop") << false << "Cancelled";
}

// Stops the first of two downloads while it runs, then lets the second finish. The status word has
// to survive the end of the stopped process, the run of the next download and further stop calls.
void TestDownloadControl::stopKeepsItsWord()
{
    QFETCH(bool, pause);
    QFETCH(QString, word);
    const auto slow =
        m_fixture.site().addVideo(QStringLiteral("slow"), QStringLiteral("Slow"), 65, slowSeconds, slowRate);
    const auto next = m_fixture.site().addVideo(QStringLiteral("next"), QStringLiteral("Next"));
    auto manager = makeManager();
    StatusLog log(*manager);
    QCoro::waitFor(manager->addDownload(slow.pageUrl));
    QCoro::waitFor(manager->addDownload(next.pageUrl));
    const QString id = manager->downloads().at(0).id();

    // addDownload() is done once the row is listed, not when the file has arrived, so the running
    // state has to be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(hasPercentage(*manager, 0), 60000);
    pause ? manager->pauseDownload(id) : manager->cancelDownload(id);
    // Compared without polling: the word must be set within the call itself, before the process
    // has had time to end.
    QCOMPARE(manager->downloads().at(0).text(EntryKey::status), word);

    QTRY_VERIFY_WITH_TIMEOUT(!manager->hasActiveProcess(id), 20000);
    // The next download's yt-dlp matches this path as well, so the poll can succeed in the 500 ms
    // gap before it starts or after it has ended. Comparing with an empty list prints the
    // processes that remain.
    QTRY_COMPARE_WITH_TIMEOUT(processesMentioning(m_fixture.sandbox().tools + QStringLiteral("/yt-dlp")), QStringList(),
                              20000);
    // The next download runs after the pause; the stopped one keeps its word.
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(1).text(EntryKey::status), QStringLiteral("Completed"), 60000);
    QCOMPARE(manager->downloads().at(0).text(EntryKey::status), word);
    // The row keeps how far it got.
    QVERIFY(hasPercentage(*manager, 0));
    // The row shows just its present status, while the log keeps those announced before. A
    // "Failed" set when the process died and then overwritten would be found here.
    QCOMPARE(log.of(id).last(), word);
    QVERIFY(!log.of(id).contains(QStringLiteral("Failed")));
    // The partial download stays for a later resume, in the download's own work folder.
    QVERIFY(m_fixture.sandbox().unfinishedFiles().contains(QStringLiteral("Slow.mp4.part")));
    QVERIFY(!savedFiles().contains(QStringLiteral("Slow.mp4.part")));

    // Nothing to stop any more: nothing changes.
    manager->cancelDownload(id);
    manager->pauseDownload(manager->downloads().at(1).id());
    // In the "pause" row, this follows a cancel of a download that is already paused: it must stay
    // "Paused" and not turn into "Cancelled".
    QCOMPARE(manager->downloads().at(0).text(EntryKey::status), word);
    QCOMPARE(manager->downloads().at(1).text(EntryKey::status), QStringLiteral("Completed"));
}

// Cancels while yt-dlp has ffmpeg at work. ffmpeg is a process of its own, so ending yt-dlp alone
// could leave it converting.
void TestDownloadControl::stopEndsTheWholeProcessTree()
{
    // A long clip: yt-dlp spends a while in ffmpeg turning it into mp3.
    const auto longClip = m_fixture.site().addVideo(QStringLiteral("long"), QStringLiteral("Long"), 1200, 1200);
    auto manager = makeManager();
    QCoro::waitFor(manager->addDownload(longClip.pageUrl));
    const QString id = manager->downloads().at(0).id();
    const QString ffmpeg = m_fixture.sandbox().tools + QStringLiteral("/ffmpeg");
    QTRY_VERIFY_WITH_TIMEOUT(!processesMentioning(ffmpeg).isEmpty(), 120000);
    manager->cancelDownload(id);
    // Looks for the whole tools folder, not just yt-dlp, so that a surviving ffmpeg counts too.
    QTRY_COMPARE_WITH_TIMEOUT(processesMentioning(m_fixture.sandbox().tools), QStringList(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->hasActiveProcess(id), 20000);
    QCOMPARE(manager->downloads().at(0).text(EntryKey::status), QStringLiteral("Cancelled"));
    // An ffmpeg left running would have finished the whole conversion; a cut one never shows
    // under the final name.
    QVERIFY(!savedFiles().contains(QStringLiteral("Long.mp3")));
    const QString converted = m_fixture.sandbox().unfinishedPath(QStringLiteral("Long.mp3"));
    // No path means that the stop came before there was any output. Otherwise the file must be
    // clearly cut: a finished conversion would probe at about 1200 seconds and fail the limit of
    // 1000.
    if (!converted.isEmpty())
        QVERIFY2(probeDuration(converted) < 1000, qPrintable(QString::number(probeDuration(converted))));
}

// Pauses when the source is complete and the mp3 half written. A resume must not take the cut mp3
// for the finished one, so the length of the result is measured at the end.
void TestDownloadControl::pauseDuringConversionThenResume()
{
    // A long, low-bitrate clip: the download is quick, the conversion to mp3 takes seconds.
    const auto longClip = m_fixture.site().addVideo(QStringLiteral("long"), QStringLiteral("Long"), 1200, 1200);
    auto manager = makeManager();
    QCoro::waitFor(manager->addDownload(longClip.pageUrl));
    const QString id = manager->downloads().at(0).id();
    const QString ffmpeg = m_fixture.sandbox().tools + QStringLiteral("/ffmpeg");
    QTRY_VERIFY_WITH_TIMEOUT(!processesMentioning(ffmpeg).isEmpty(), 120000);
    // The conversion has really begun: its output is being written.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_fixture.sandbox().unfinishedPath(QStringLiteral("Long.mp3"))).size() > 0,
                             60000);
    manager->pauseDownload(id);
    QTRY_COMPARE_WITH_TIMEOUT(processesMentioning(m_fixture.sandbox().tools), QStringList(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->hasActiveProcess(id), 20000);
    QCOMPARE(manager->downloads().at(0).text(EntryKey::status), QStringLiteral("Paused"));
    // Nothing cut appears under the final name.
    QVERIFY(savedFiles().isEmpty());

    // Unlike addDownload(), this task lasts until the run has ended, which is why the status can
    // be compared right after it.
    QCoro::waitFor(manager->resumeDownload(id));
    QCOMPARE(manager->downloads().at(0).text(EntryKey::status), QStringLiteral("Completed"));
    QCOMPARE(savedFiles(), QStringList{QStringLiteral("Long.mp3")});
    // The whole clip, not the part converted before the pause.
    const double seconds = probeDuration(m_fixture.sandbox().save + QStringLiteral("/QUOR/Long.mp3"));
    // Bounded on both sides, from 1198 to 1202 seconds: a cut file would be too short, and one
    // appended to the earlier part would be too long.
    QVERIFY2(seconds > 1200 - 2 && seconds < 1200 + 2, qPrintable(QString::number(seconds)));
    QVERIFY(m_fixture.sandbox().unfinishedFiles().isEmpty());
}

// Shows in several ways that a resumed download goes on and does not start again: the partial file
// is there before, the server is asked for a later byte range, one whole file is saved, and the
// stored history has the new end.
void TestDownloadControl::resumeContinuesTheSameFile()
{
    const auto slow =
        m_fixture.site().addVideo(QStringLiteral("slow"), QStringLiteral("Slow"), 65, slowSeconds, slowRate);
    auto manager = makeManager();
    StatusLog log(*manager);
    QCoro::waitFor(manager->addDownload(slow.pageUrl));
    const QString id = manager->downloads().at(0).id();
    QTRY_VERIFY_WITH_TIMEOUT(hasPercentage(*manager, 0), 60000);

    // While its process runs, resume starts nothing.
    QCoro::waitFor(manager->resumeDownload(id));
    QVERIFY(manager->downloads().at(0).text(EntryKey::status) != QStringLiteral("Resuming..."));
    // A second yt-dlp writing to the same partial file would make this two.
    QCOMPARE(processesMentioning(m_fixture.sandbox().tools + QStringLiteral("/yt-dlp")).size(), 1);

    manager->pauseDownload(id);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->hasActiveProcess(id), 20000);
    const QString part = m_fixture.sandbox().unfinishedPath(QStringLiteral("Slow.mp4.part"));
    // Read after the process has gone, so the size no longer changes. A missing file gives 0 and
    // fails the next check.
    const qint64 partial = QFileInfo(part).size();
    QVERIFY(partial > 0);
    // From here on, the log holds requests of the resumed run alone.
    m_fixture.server().clearRequests();

    // A QCoro task runs at once up to its first suspension, so "Resuming..." can be seen before
    // the task is waited for.
    auto resumed = manager->resumeDownload(id);
    QCOMPARE(manager->downloads().at(0).text(EntryKey::status), QStringLiteral("Resuming..."));
    QCoro::waitFor(resumed);
    QCOMPARE(manager->downloads().at(0).text(EntryKey::status), QStringLiteral("Completed"));
    QVERIFY(manager->downloads().at(0).value(u"progress").isNull());
    // Progress was reported as in a first run.
    const QStringList statuses = log.of(id);
    // The search for percentages starts at this index, so those of the first run do not count. A
    // status that never appeared would give -1 and fail the check below.
    const qsizetype resuming = statuses.lastIndexOf(QStringLiteral("Resuming..."));
    QVERIFY(resuming > 0);
    QVERIFY(std::any_of(statuses.begin() + resuming, statuses.end(),
                        [](const QString &status) { return status.endsWith(QLatin1Char('%')); }));

    // One file, continued from where the first run stopped.
    QCOMPARE(savedFiles(), QStringList{QStringLiteral("Slow.mp3")});
    bool continued = false;
    for (const FixtureRequest &request : m_fixture.server().requests()) {
        // A range such as "bytes=400000-" proves a continuation. "bytes=0-" asks for the file from
        // its start, and a request without the header has no "bytes=" to match.
        const QByteArray range = request.headers.value("range");
        if (request.path == "/media/slow.mp4" && range.startsWith("bytes=") && !range.startsWith("bytes=0-"))
            continued = true;
    }
    QVERIFY(continued);
    QVERIFY(probeDuration(m_fixture.sandbox().save + QStringLiteral("/QUOR/Slow.mp3")) > slowSeconds - 1);
    // The stored history has the end of the resumed run.
    const QString stored = HistoryStore::instance().read().value_or(QString());
    QVERIFY(stored.contains(QStringLiteral("\"status\":\"Completed\"")));
}

// A playlist's videos are saved in a folder named after it. The save folder is changed between
// pause and resume, and the resumed run must still find its partial file and finish beside it.
void TestDownloadControl::resumeOfAPlaylistVideoUsesItsFirstFolder()
{
    m_fixture.site().addVideo(QStringLiteral("pl-slow"), QStringLiteral("Slow Song"), 65, slowSeconds, slowRate);
    FixtureResponse answer;
    answer.contentType = "application/json";
    // The fixture's answer names the playlist and its one video, which is why a single row is
    // expected below.
    answer.body = m_fixture.site().playlistServiceAnswer(QStringLiteral("Road Trip"), {QStringLiteral("pl-slow")});
    m_fixture.server().setResponse(QStringLiteral("/playlist"), answer);

    auto manager = makeManager();
    QCoro::waitFor(manager->addDownload(QStringLiteral("https://www.youtube.com/playlist?list=PLroad")));
    QCOMPARE(manager->downloads().size(), 1);
    const QString id = manager->downloads().at(0).id();
    // Takes what follows the first underscore: an id like "123_pl-slow" gives "pl-slow".
    QCOMPARE(id.section(QLatin1Char('_'), 1), QStringLiteral("pl-slow"));
    QTRY_VERIFY_WITH_TIMEOUT(hasPercentage(*manager, 0), 60000);
    manager->pauseDownload(id);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->hasActiveProcess(id), 20000);
    QVERIFY(m_fixture.sandbox()
                .unfinishedFiles(QStringLiteral("Road Trip"))
                .contains(QStringLiteral("Slow_Song.mp4.part")));

    // A new save folder chosen meanwhile does not split the download in two.
    Preferences::instance().setText(QStringLiteral("downloadPath"),
                                    m_fixture.sandbox().path(QStringLiteral("elsewhere")));
    QCoro::waitFor(manager->resumeDownload(id));
    QCOMPARE(manager->downloads().at(0).text(EntryKey::status), QStringLiteral("Completed"));
    QCOMPARE(savedFiles(QStringLiteral("Road Trip")), QStringList{QStringLiteral("Slow_Song.mp3")});
    QVERIFY(!QFileInfo::exists(m_fixture.sandbox().path(QStringLiteral("elsewhere/QUOR"))));
}

// Deletes the middle one of three downloads while it runs. It must vanish from the list, the
// stored history, the processes and the disk, and the third must still get its turn.
void TestDownloadControl::deleteOfTheRunningDownload()
{
    // The first download lasts a few seconds: it ends, storing the list, after the other two are
    // listed (a fast one could end before their lookups do).
    const auto first = m_fixture.site().addVideo(QStringLiteral("first"), QStringLiteral("First"), 65, 2, 10'000);
    const auto slow =
        m_fixture.site().addVideo(QStringLiteral("slow"), QStringLiteral("Slow"), 65, slowSeconds, slowRate);
    const auto last = m_fixture.site().addVideo(QStringLiteral("last"), QStringLiteral("Last"));
    auto manager = makeManager();
    for (const auto *video : {&first, &slow, &last})
        QCoro::waitFor(manager->addDownload(video->pageUrl));
    const QString slowId = manager->downloads().at(1).id();
    // Downloads run one at a time, so progress on the second row also means that the first has
    // ended.
    QTRY_VERIFY_WITH_TIMEOUT(hasPercentage(*manager, 1), 60000);
    // The first download's end stored the list, the slow one with it.
    QVERIFY(HistoryStore::instance().read().value_or(QString()).contains(slowId));

    manager->deleteDownload(slowId);
    QCOMPARE(manager->indexOf(slowId), -1);
    QCOMPARE(manager->downloads().size(), 2);
    // The deletion is stored at once. The check before it, that the id was there, gives this one
    // its meaning.
    QVERIFY(!HistoryStore::instance().read().value_or(QString()).contains(slowId));
    QTRY_COMPARE_WITH_TIMEOUT(processesMentioning(m_fixture.sandbox().tools + QStringLiteral("/yt-dlp")).size(), 0,
                              20000);

    // The third download has moved up to index 1.
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(1).text(EntryKey::status), QStringLiteral("Completed"), 60000);
    // The end of the third download stores the list again, and must not bring the deleted row
    // back.
    QVERIFY(!HistoryStore::instance().read().value_or(QString()).contains(slowId));
    QCOMPARE(savedFiles().filter(QStringLiteral(".mp3")),
             (QStringList{QStringLiteral("First.mp3"), QStringLiteral("Last.mp3")}));
    // The deleted download left nothing behind: no partial file, no work folder.
    QVERIFY(m_fixture.sandbox().unfinishedFiles().isEmpty());
    // QDir::Hidden is needed to see folders whose names begin with a dot.
    QVERIFY(QDir(m_fixture.sandbox().save + QStringLiteral("/QUOR"))
                .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
}

// Deletes a download that is still queued behind a running one. The proof that it never started is
// the number of requests for its page, which must not grow afterwards.
void TestDownloadControl::deleteOfAWaitingDownload()
{
    const auto slow = m_fixture.site().addVideo(QStringLiteral("slow"), QStringLiteral("Slow"), 65, 8, slowRate);
    const auto waiting = m_fixture.site().addVideo(QStringLiteral("waiting"), QStringLiteral("Waiting"));
    auto manager = makeManager(200ms);
    QCoro::waitFor(manager->addDownload(slow.pageUrl));
    QCoro::waitFor(manager->addDownload(waiting.pageUrl));
    const QString waitingId = manager->downloads().at(1).id();
    // Adding the download has already looked its page up, so the count is compared with this value
    // and not with zero.
    const int lookups = m_fixture.server().requestCount(QStringLiteral("/watch/waiting"));

    manager->deleteDownload(waitingId);
    QCOMPARE(manager->downloads().size(), 1);
    QCOMPARE(manager->queuedCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(0).text(EntryKey::status), QStringLiteral("Completed"), 60000);
    // Waits out the pause after the run, the moment at which a download still queued would be
    // started.
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);
    QCOMPARE(m_fixture.server().requestCount(QStringLiteral("/watch/waiting")), lookups);
    QCOMPARE(savedFiles(), QStringList{QStringLiteral("Slow.mp3")});
}

QUOR_TEST_MAIN_CORE(TestDownloadControl)
#include "test_downloadcontrol.moc"
