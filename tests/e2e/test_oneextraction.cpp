// One extraction per download: a single address added to the queue is looked up by yt-dlp, and
// its download loads what the lookup found (--load-info-json) instead of fetching and reading the
// page again, while that is fresh; otherwise, or when the lookup's media addresses no longer work,
// the address is downloaded as before. With nothing else running, the download's yt-dlp is
// started during the lookup and takes the answer on its standard input. Real yt-dlp and ffmpeg
// against a video site on loopback; which failures of a run from the answer lead back to the
// address is told with the fake yt-dlp, which can fail in each way on purpose.

#include "EngineFixture.h"
#include "FakeYtDlp.h"
#include "Media.h"
#include "Processes.h"
#include "StatusLog.h"
#include "TestEnvironment.h"
#include "base/Preferences.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <qcoro/qcorotask.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// The name of the lookup's answer in a download's work folder.
const QString answerName = QStringLiteral("lookup.temp.json");

QString pagePath(const QString &slug)
{
    return QStringLiteral("/watch/") + slug;
}

} // namespace

class TestOneExtraction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void downloadReadsThePageOnceWhileTheLookupIsFresh_data();
    void downloadReadsThePageOnceWhileTheLookupIsFresh();
    void expiredMediaLinksFallBackToTheAddress_data();
    void expiredMediaLinksFallBackToTheAddress();
    void pauseAndResumeOfADownloadFromTheAnswer_data();
    void pauseAndResumeOfADownloadFromTheAnswer();
    void ytDlpStartsDuringTheLookupWhenNothingElseRuns_data();
    void ytDlpStartsDuringTheLookupWhenNothingElseRuns();
    void onlyAFailureBeforeAnyMediaGoesBackToTheAddress_data();
    void onlyAFailureBeforeAnyMediaGoesBackToTheAddress();

private:
    // An engine over the sandbox whose clock stands still at m_now until a test moves it.
    std::unique_ptr<DownloadManager> makeManager() const
    {
        return m_fixture.makeManager({.clock = [this] { return m_now; }});
    }
    // Adds a download that runs for minutes and waits until its process runs: jobs added meanwhile
    // wait in the queue. Yields its id.
    QString holdTheRunner(DownloadManager &manager);
    // Deletes that download, so the next job starts after the pause.
    static void releaseTheRunner(DownloadManager &manager, const QString &holdId);
    static QString status(const DownloadManager &manager, const QString &id)
    {
        const int index = manager.indexOf(id);
        return index < 0 ? QStringLiteral("<gone>") : manager.downloads().at(index).text(EntryKey::status);
    }
    // Sets the download type and its format.
    static void choose(const QString &type, const QString &format);
    // No work folder (nor anything else hidden) is left in the download folder.
    bool noWorkFolderLeft() const
    {
        return QDir(m_fixture.sandbox().save + QStringLiteral("/QUOR"))
            .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
            .isEmpty();
    }

    EngineFixture m_fixture;
    qint64 m_now = 0;
};

void TestOneExtraction::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    QVERIFY(m_fixture.startSite());
}

void TestOneExtraction::init()
{
    QVERIFY(m_fixture.newSandbox());
    m_fixture.server().clearRequests();
    m_now = QDateTime::currentMSecsSinceEpoch();
}

void TestOneExtraction::cleanup()
{
    // Nothing a test started outlives it.
    QTRY_VERIFY_WITH_TIMEOUT(processesMentioning(m_fixture.sandbox().tools).isEmpty(), 20000);
    Preferences::instance().clear();
}

QString TestOneExtraction::holdTheRunner(DownloadManager &manager)
{
    // About 60 KB at 500 bytes a second: two minutes, never over before the test releases it.
    const VideoSite::Video hold = m_fixture.site().addVideo(QStringLiteral("hold"), QStringLiteral("Hold"), 65, 2, 500);
    if (hold.pageUrl.isEmpty())
        return QString();
    QCoro::waitFor(manager.addDownload(hold.pageUrl));
    const QString id = manager.downloads().last().id();
    return QTest::qWaitFor([&] { return manager.hasActiveProcess(id); }, 60000) ? id : QString();
}

void TestOneExtraction::releaseTheRunner(DownloadManager &manager, const QString &holdId)
{
    manager.deleteDownload(holdId);
}

void TestOneExtraction::choose(const QString &type, const QString &format)
{
    Preferences &preferences = Preferences::instance();
    preferences.setText(QStringLiteral("downloadType"), type);
    preferences.setText(type == QLatin1String("Audio") ? QStringLiteral("audioFormat") : QStringLiteral("videoFormat"),
                        format);
}

void TestOneExtraction::downloadReadsThePageOnceWhileTheLookupIsFresh_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("separateStreams");
    QTest::addColumn<bool>("waits");      // the job waits in the queue behind another download
    QTest::addColumn<qint64>("waitedMs"); // how far the engine's clock moves while it waits
    QTest::addColumn<int>("pageFetches"); // the lookup's, and the download's when it reads the page
    QTest::addColumn<QStringList>("streams");
    const qint64 limit =
        std::chrono::duration_cast<std::chrono::milliseconds>(DownloadManager::lookupReuseLimit).count();
    const QStringList audio{QStringLiteral("audio")};
    const QStringList video{QStringLiteral("video"), QStringLiteral("audio")};
    QTest::newRow("audio, right after its lookup") << "Audio"
                                                   << "mp3" << false << false << qint64(0) << 1 << audio;
    QTest::newRow("video from separate streams, right after its lookup")
        << "Video"
        << "mkv" << true << false << qint64(0) << 1 << video;
    QTest::newRow("audio, after waiting as long as the limit") << "Audio"
                                                               << "mp3" << false << true << limit << 1 << audio;
    QTest::newRow("audio, after waiting longer than the limit") << "Audio"
                                                                << "mp3" << false << true << limit + 1 << 2 << audio;
    QTest::newRow("video, after waiting longer than the limit")
        << "Video"
        << "mp4" << true << true << limit + 60'000 << 2 << video;
}

void TestOneExtraction::downloadReadsThePageOnceWhileTheLookupIsFresh()
{
    QFETCH(QString, type);
    QFETCH(QString, format);
    QFETCH(bool, separateStreams);
    QFETCH(bool, waits);
    QFETCH(qint64, waitedMs);
    QFETCH(int, pageFetches);
    QFETCH(QStringList, streams);
    choose(type, format);
    const QString slug = QStringLiteral("clip-") + format + (separateStreams ? QStringLiteral("-dash") : QString());
    const VideoSite::Video video = m_fixture.site().addVideo(slug, QStringLiteral("Test Clip"), 65, 2, 0,
                                                             separateStreams ? VideoSite::Delivery::SeparateStreams
                                                                             : VideoSite::Delivery::SingleFile);
    QVERIFY(!video.pageUrl.isEmpty());
    auto manager = makeManager();
    StatusLog log(*manager);
    const QString holdId = waits ? holdTheRunner(*manager) : QString();
    QVERIFY(!waits || !holdId.isEmpty());

    QCoro::waitFor(manager->addDownload(video.pageUrl));
    const QString id = manager->downloads().last().id();
    QCOMPARE(m_fixture.server().requestCount(pagePath(slug)), 1); // the lookup
    if (waits) {
        QVERIFY(!manager->hasActiveProcess(id));
        m_now += waitedMs;
        releaseTheRunner(*manager, holdId);
    }
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, id), QStringLiteral("Completed"), 120000);
    QVERIFY(!log.of(id).contains(QStringLiteral("Failed")));

    // Fresh, the download took what it needed from the lookup: the page was read once.
    QCOMPARE(m_fixture.server().requestCount(pagePath(slug)), pageFetches);
    // The right file, and only that, in the download folder.
    const QString name = QStringLiteral("Test_Clip.") + format;
    QCOMPARE(m_fixture.sandbox().savedFiles(), QStringList{name});
    const QString path = m_fixture.sandbox().save + QStringLiteral("/QUOR/") + name;
    QCOMPARE(manager->downloads().at(manager->indexOf(id)).text(u"filePath"), path);
    QStringList found = probeStreams(path);
    found.removeAll(QStringLiteral("data"));
    if (type == QLatin1String("Audio"))
        found.removeAll(QStringLiteral("video")); // the embedded thumbnail
    QCOMPARE(found, streams);
    QVERIFY(probeDuration(path) > 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(noWorkFolderLeft(), 20000);
    // The lookup's answer stays with the job: the stored list never holds it (its media address).
    const QString stored = HistoryStore::instance().read().value_or(QString());
    QVERIFY(stored.contains(id));
    QVERIFY(!stored.contains(video.mediaUrl));
    QVERIFY(!stored.contains(QLatin1String("formats")));
}

void TestOneExtraction::expiredMediaLinksFallBackToTheAddress_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("separateStreams");
    QTest::newRow("audio from one file") << "Audio"
                                         << "mp3" << false;
    // The segments of the manifest fail; yt-dlp leaves empty partial files behind.
    QTest::newRow("video from separate streams") << "Video"
                                                 << "mkv" << true;
}

void TestOneExtraction::expiredMediaLinksFallBackToTheAddress()
{
    QFETCH(QString, type);
    QFETCH(QString, format);
    QFETCH(bool, separateStreams);
    choose(type, format);
    const QString slug = QStringLiteral("signed-") + format;
    const VideoSite::Video video = m_fixture.site().addVideo(slug, QStringLiteral("Signed Clip"), 65, 2, 0,
                                                             separateStreams ? VideoSite::Delivery::SeparateStreams
                                                                             : VideoSite::Delivery::SingleFile);
    QVERIFY(!video.pageUrl.isEmpty());
    m_fixture.site().signLinks(slug);
    ConsoleCapture console;
    auto manager = makeManager();
    StatusLog log(*manager);
    const QString holdId = holdTheRunner(*manager);
    QVERIFY(!holdId.isEmpty());

    QCoro::waitFor(manager->addDownload(video.pageUrl));
    const QString id = manager->downloads().last().id();
    QCOMPARE(m_fixture.server().requestCount(pagePath(slug)), 1);
    // While the job waits, well within the limit, the site ends the links it handed out.
    m_fixture.site().expireLinks(slug);
    releaseTheRunner(*manager, holdId);

    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, id), QStringLiteral("Completed"), 120000);
    // The download first tried the lookup's link, then read the page again for a new one; the row
    // never said "Failed" and has no reason for a failure.
    QVERIFY(m_fixture.site().expiredRequests(slug) >= 1);
    QCOMPARE(m_fixture.server().requestCount(pagePath(slug)), 2);
    QVERIFY2(!log.of(id).contains(QStringLiteral("Failed")), qPrintable(log.of(id).join(QLatin1String(" | "))));
    QCOMPARE(log.of(id).last(), QStringLiteral("Completed"));
    QVERIFY(manager->downloads().at(manager->indexOf(id)).text(u"failureReason").isEmpty());
    QVERIFY(console.contains(QStringLiteral("could not use its lookup's answer")));

    const QString name = QStringLiteral("Signed_Clip.") + format;
    QCOMPARE(m_fixture.sandbox().savedFiles(), QStringList{name});
    QVERIFY(probeDuration(m_fixture.sandbox().save + QStringLiteral("/QUOR/") + name) > 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(noWorkFolderLeft(), 20000);
}

void TestOneExtraction::pauseAndResumeOfADownloadFromTheAnswer_data()
{
    // Behind another download the answer waits in a file of the work folder; with nothing else
    // running, the yt-dlp started during the lookup takes it on its standard input.
    QTest::addColumn<bool>("waits");
    QTest::newRow("answer from a file") << true;
    QTest::newRow("answer on the input") << false;
}

void TestOneExtraction::pauseAndResumeOfADownloadFromTheAnswer()
{
    QFETCH(bool, waits);
    // ~1 MB at 120 KB/s: slow enough to be caught running.
    const VideoSite::Video slow =
        m_fixture.site().addVideo(QStringLiteral("slow"), QStringLiteral("Slow"), 65, 25, 120'000);
    QVERIFY(!slow.pageUrl.isEmpty());
    auto manager = makeManager();
    const QString holdId = waits ? holdTheRunner(*manager) : QString();
    QVERIFY(!waits || !holdId.isEmpty());
    QCoro::waitFor(manager->addDownload(slow.pageUrl));
    const QString id = manager->downloads().last().id();
    if (waits)
        releaseTheRunner(*manager, holdId);
    QTRY_VERIFY_WITH_TIMEOUT(manager->downloads().at(manager->indexOf(id)).progress().value_or(0) > 3, 60000);

    // The run loads the lookup's answer, yt-dlp's description of the page, and reads no page.
    QCOMPARE(m_fixture.server().requestCount(pagePath(QStringLiteral("slow"))), 1);
    const QStringList running = processesMentioning(m_fixture.sandbox().tools);
    QVERIFY2(running.filter(QStringLiteral(" --load-info-json -")).size() == (waits ? 0 : 1),
             qPrintable(running.join(QLatin1Char('\n'))));
    const QString answerPath = m_fixture.sandbox().unfinishedPath(answerName);
    QCOMPARE(answerPath.isEmpty(), !waits);
    QByteArray answer;
    if (waits) {
        QFile file(answerPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        answer = file.readAll();
        const QJsonObject description = QJsonDocument::fromJson(answer).object();
        QCOMPARE(description.value(QStringLiteral("webpage_url")).toString(), slow.pageUrl);
        QVERIFY(!description.value(QStringLiteral("formats")).toArray().isEmpty());
    } else {
        answer = QByteArray(R"({"webpage_url": "left by a killed run"})");
    }

    manager->pauseDownload(id);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->hasActiveProcess(id), 20000);
    QCOMPARE(status(*manager, id), QStringLiteral("Paused"));
    // What stays for the resume is yt-dlp's partial file; the answer went with its run.
    const QStringList unfinished = m_fixture.sandbox().unfinishedFiles();
    QVERIFY2(unfinished.contains(QStringLiteral("Slow.mp4.part")), qPrintable(unfinished.join(u' ')));
    QVERIFY2(!unfinished.contains(answerName), qPrintable(unfinished.join(u' ')));
    QVERIFY(m_fixture.sandbox().savedFiles().isEmpty());

    // An application killed during the run leaves the answer behind: the resume is not disturbed.
    {
        QFile file(
            QFileInfo(m_fixture.sandbox().unfinishedPath(QStringLiteral("Slow.mp4.part"))).dir().filePath(answerName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(answer), answer.size());
    }
    QCoro::waitFor(manager->resumeDownload(id));
    QCOMPARE(status(*manager, id), QStringLiteral("Completed"));
    QCOMPARE(m_fixture.sandbox().savedFiles(), QStringList{QStringLiteral("Slow.mp3")});
    QVERIFY(probeDuration(m_fixture.sandbox().save + QStringLiteral("/QUOR/Slow.mp3")) > 24);
    QVERIFY(noWorkFolderLeft());
}

void TestOneExtraction::onlyAFailureBeforeAnyMediaGoesBackToTheAddress_data()
{
    QTest::addColumn<QString>("reused"); // how the run from the answer behaves (the fake's parameters)
    QTest::addColumn<QString>("stop");   // "pause" or "cancel" while it runs, or nothing
    QTest::addColumn<QString>("final");
    QTest::addColumn<QStringList>("runs"); // what each download run loaded: "answer" or "address"
    QTest::addColumn<QString>("firstEnd"); // how the answer's run ended: "exit <code>" or "signal"
    const QStringList once{QStringLiteral("answer")};
    QTest::newRow("fails before writing anything")
        << "reused=fail&after=0"
        << ""
        << "Completed" << QStringList{QStringLiteral("answer"), QStringLiteral("address")} << "exit 1";
    QTest::newRow("fails after progress") << "reused=fail&after=1"
                                          << ""
                                          << "Failed" << once << "exit 1";
    QTest::newRow("fails having written media, without a progress line") << "reused=fail&after=1&progress=0"
                                                                         << ""
                                                                         << "Failed" << once << "exit 1";
    QTest::newRow("paused before writing anything") << "reused=slow&stall=0&every=0"
                                                    << "pause"
                                                    << "Paused" << once << "signal";
    QTest::newRow("cancelled before writing anything") << "reused=slow&stall=0&every=0"
                                                       << "cancel"
                                                       << "Cancelled" << once << "signal";
}

void TestOneExtraction::onlyAFailureBeforeAnyMediaGoesBackToTheAddress()
{
    QFETCH(QString, reused);
    QFETCH(QString, stop);
    QFETCH(QString, final);
    QFETCH(QStringList, runs);
    QFETCH(QString, firstEnd);
    DownloadSandbox fake(Tools::Fake);
    QVERIFY2(fake.isReady(), "the fake yt-dlp needs python3 and tests/support/fake-yt-dlp.py");
    // The lookup names the media, so the download loads its answer; the address's own run succeeds.
    const QString address =
        fakeAddress(QStringLiteral("ok"), QStringLiteral("Song"), QStringLiteral("formats=1&") + reused);
    auto manager = fake.makeManager({.pause = 30ms});
    StatusLog log(*manager);
    QCoro::waitFor(manager->addDownload(address));
    const QString id = manager->downloads().last().id();
    if (!stop.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(fakeDownloads(fake.tools).size(), 1, 20000);
        stop == QLatin1String("pause") ? manager->pauseDownload(id) : manager->cancelDownload(id);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 20000);
    QCOMPARE(status(*manager, id), final);
    // A run that goes back to the address does so before anything is shown as failed.
    if (final != QLatin1String("Failed"))
        QVERIFY2(!log.of(id).contains(QStringLiteral("Failed")), qPrintable(log.of(id).join(QLatin1String(" | "))));

    QStringList loaded;
    for (const FakeRun &run : fakeDownloads(fake.tools)) {
        QCOMPARE(run.address, address);
        const bool fromAnswer = run.hasArgument(QStringLiteral("--load-info-json"));
        loaded << (fromAnswer ? QStringLiteral("answer") : QStringLiteral("address"));
        // The answer's run names no address; the address's run ends with it, after "--".
        QCOMPARE(run.arguments.contains(QStringLiteral("--")), !fromAnswer);
    }
    QCOMPARE(loaded, runs);
    const QList<FakeRun> all = fakeRuns(fake.tools);
    const qint64 firstPid = fakeDownloads(fake.tools).first().pid;
    const auto end = std::find_if(all.begin(), all.end(), [&](const FakeRun &run) {
        return run.event == QLatin1String("end") && run.pid == firstPid;
    });
    QVERIFY(end != all.end());
    QCOMPARE(end->how == QLatin1String("exit") ? QStringLiteral("exit %1").arg(end->code) : end->how, firstEnd);
    if (final == QLatin1String("Failed"))
        QVERIFY(!manager->downloads().at(manager->indexOf(id)).text(u"failureReason").isEmpty());
    QCOMPARE(fake.savedFiles(),
             final == QLatin1String("Completed") ? QStringList{QStringLiteral("Song.mp3")} : QStringList());
    // The answer is never left for a resume, nor moved out.
    QVERIFY(!fake.unfinishedFiles().contains(answerName));
    QTRY_VERIFY_WITH_TIMEOUT(processesMentioning(fake.tools).isEmpty(), 10000);
}

void TestOneExtraction::ytDlpStartsDuringTheLookupWhenNothingElseRuns_data()
{
    QTest::addColumn<QString>("during"); // what happens while the lookup runs
    QTest::addColumn<QString>("file");   // what the download leaves in the download folder
    QTest::addColumn<QString>("final");
    QTest::newRow("nothing") << ""
                             << "Warm_Clip.mp3"
                             << "Completed";
    // The choices belong to the download: a format chosen after the paste does not change it, and
    // the yt-dlp started ahead for it is used.
    QTest::newRow("the format is changed") << "aac"
                                           << "Warm_Clip.mp3"
                                           << "Completed";
    QTest::newRow("the lookup fails") << "404"
                                      << ""
                                      << "Failed";
}

// With nothing else running, the download's yt-dlp is started while the address is looked up, so
// that it has loaded itself when the answer comes; it is ended when the lookup fails.
void TestOneExtraction::ytDlpStartsDuringTheLookupWhenNothingElseRuns()
{
    QFETCH(QString, during);
    QFETCH(QString, file);
    QFETCH(QString, final);
    choose(QStringLiteral("Audio"), QStringLiteral("mp3"));
    const QString slug = QStringLiteral("warm-") + QString::number(qHash(QTest::currentDataTag()));
    const VideoSite::Video video = m_fixture.site().addVideo(slug, QStringLiteral("Warm Clip"), 65, 2);
    QVERIFY(!video.pageUrl.isEmpty());
    if (during == QLatin1String("404"))
        m_fixture.server().setResponse(pagePath(slug), FixtureResponse{.status = 404, .body = "gone"});
    ConsoleCapture console;
    auto manager = makeManager();
    StatusLog log(*manager);
    QCoro::Task<> adding = manager->addDownload(video.pageUrl);
    // The lookup and the waiting download run side by side.
    const auto waiting = [this] {
        return processesMentioning(m_fixture.sandbox().tools).filter(QStringLiteral(" --load-info-json -")).size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(waiting(), 1, 20000);
    QVERIFY(processesMentioning(m_fixture.sandbox().tools).filter(QStringLiteral(" -j ")).size() == 1
            || manager->downloads().size() == 1);
    if (during == QLatin1String("aac"))
        choose(QStringLiteral("Audio"), QStringLiteral("aac"));
    QCoro::waitFor(std::move(adding));
    QCOMPARE(manager->downloads().size(), 1);
    const QString id = manager->downloads().last().id();
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading() && manager->queuedCount() == 0, 120000);
    QCOMPARE(status(*manager, id), final);
    QCOMPARE(m_fixture.sandbox().savedFiles(), file.isEmpty() ? QStringList() : QStringList{file});
    if (!file.isEmpty())
        QVERIFY(probeDuration(m_fixture.sandbox().save + QStringLiteral("/QUOR/") + file) > 1.0);
    // The page was read once, by the lookup, whether or not the waiting yt-dlp was used.
    if (during != QLatin1String("404"))
        QCOMPARE(m_fixture.server().requestCount(pagePath(slug)), 1);
    QCOMPARE(console.contains(QStringLiteral("the yt-dlp started ahead is not used")), during == QLatin1String("404"));
    QCOMPARE(waiting(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(noWorkFolderLeft(), 20000);
}

QUOR_TEST_MAIN_CORE(TestOneExtraction)
#include "test_oneextraction.moc"
