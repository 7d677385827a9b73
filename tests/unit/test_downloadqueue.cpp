// The download engine's queue, runner and control of one download, against a fake yt-dlp
// (tests/support/fake-yt-dlp.py) whose every run is chosen by its address and recorded: fast
// enough to try each state of the engine, while tests/e2e keep the real tools.

#include "EngineFixture.h"
#include "FakeYtDlp.h"
#include "Processes.h"
#include "StatusLog.h"
#include "TestEnvironment.h"
#include "base/Preferences.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

const QString completed = QStringLiteral("Completed");
const QString failed = QStringLiteral("Failed");
const QString starting = QStringLiteral("Starting...");
const QString queued = QStringLiteral("Queued");
const QString playlistAddress = QStringLiteral("https://www.youtube.com/playlist?list=PLfake");

// A playlist listing (yt-dlp's --flat-playlist -J answer) of videos with these addresses, titled
// "Video 1", "Video 2", ... with ids "v1", "v2", ...
QByteArray playlistListing(const QString &title, const QStringList &addresses)
{
    QJsonArray entries;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        entries.append(QJsonObject{{QStringLiteral("_type"), QStringLiteral("url")},
                                   {QStringLiteral("id"), QStringLiteral("v%1").arg(i + 1)},
                                   {QStringLiteral("title"), QStringLiteral("Video %1").arg(i + 1)},
                                   {QStringLiteral("duration"), 65},
                                   {QStringLiteral("url"), addresses.at(i)}});
    }
    const QJsonObject playlist{{QStringLiteral("_type"), QStringLiteral("playlist")},
                               {QStringLiteral("id"), QStringLiteral("PLfake")},
                               {QStringLiteral("title"), title},
                               {QStringLiteral("entries"), entries}};
    return QJsonDocument(playlist).toJson(QJsonDocument::Compact);
}

// Everything an engine announced about its entries, in order, each with what the engine said at
// that moment about its runner and its processes.
class Timeline : public QObject
{
public:
    struct Event
    {
        QString id;
        QString status;
        bool changed = false; // entryChanged (else entriesAppended)
        bool busy = false;    // isDownloading()
        int queued = 0;       // queuedCount()
        QStringList running;  // ids with a running process
    };

    explicit Timeline(DownloadManager &manager)
        : m_manager(manager)
    {
        connect(&manager, &DownloadManager::entriesAppended, this, [this](int first, int count) {
            for (int i = first; i < first + count; ++i)
                note(i, false);
        });
        connect(&manager, &DownloadManager::entryChanged, this, [this](int index) { note(index, true); });
    }

    const QList<Event> &events() const { return m_events; }

    // Position of the first event of the id with another status than `besides`, or -1.
    qsizetype firstOther(const QString &id, const QString &besides) const
    {
        for (qsizetype i = 0; i < m_events.size(); ++i) {
            if (m_events.at(i).id == id && m_events.at(i).status != besides)
                return i;
        }
        return -1;
    }

    // Position of the last event of the id, or -1.
    qsizetype last(const QString &id) const
    {
        for (qsizetype i = m_events.size() - 1; i >= 0; --i) {
            if (m_events.at(i).id == id)
                return i;
        }
        return -1;
    }

    // "id: status [busy] (running ids)" lines, for failure messages.
    QString describe() const
    {
        QStringList lines;
        for (const Event &event : m_events) {
            lines << QStringLiteral("%1: %2%3, %4 queued, running: %5")
                         .arg(event.id, event.status, event.busy ? QStringLiteral(" [busy]") : QString(),
                              QString::number(event.queued), event.running.join(QLatin1Char(' ')));
        }
        return lines.join(QLatin1Char('\n'));
    }

private:
    void note(int index, bool changed)
    {
        Event event;
        event.id = m_manager.downloads().at(index).id();
        event.status = m_manager.downloads().at(index).text(EntryKey::status);
        event.changed = changed;
        event.busy = m_manager.isDownloading();
        event.queued = m_manager.queuedCount();
        for (const DownloadEntry &entry : m_manager.downloads()) {
            if (m_manager.hasActiveProcess(entry.id()))
                event.running << entry.id();
        }
        m_events.append(event);
    }

    DownloadManager &m_manager;
    QList<Event> m_events;
};

} // namespace

class TestDownloadQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void runsOneJobAtATimeInOrder_data();
    void runsOneJobAtATimeInOrder();
    void nextRunWaitsForThePause();
    void runsAsManyAtOnceAsThePreferenceSays_data();
    void runsAsManyAtOnceAsThePreferenceSays();
    void statusFollowsTheRun_data();
    void statusFollowsTheRun();
    void stopKeepsItsWord_data();
    void stopKeepsItsWord();
    void resumeContinuesTheSameFile_data();
    void resumeContinuesTheSameFile();
    void resumeWhileItsProcessRunsDoesNothing();
    void resumeOfAPlaylistVideoUsesItsFirstFolder();
    void resumeOfAWaitingDownloadRunsItOnce();
    void deleteOfTheRunningDownload();
    void deleteOfAWaitingDownload();
    void missingToolFailsTheDownload_data();
    void missingToolFailsTheDownload();
    void folderThatCannotBeMadeFailsTheDownload();
    void existingFilesAreNeverReplaced();
    void deleteRemovesOnlyWhatIsUnfinished_data();
    void deleteRemovesOnlyWhatIsUnfinished();

private:
    std::unique_ptr<DownloadManager> makeManager(std::chrono::milliseconds pause = 30ms) const
    {
        return m_fixture.makeManager({.pause = pause});
    }
    // Adds the address, waits for the add to finish and yields the new entry's id.
    static QString add(DownloadManager &manager, const QString &address)
    {
        QCoro::waitFor(manager.addDownload(address));
        return manager.downloads().isEmpty() ? QString() : manager.downloads().last().id();
    }
    static QString status(const DownloadManager &manager, const QString &id)
    {
        const int index = manager.indexOf(id);
        return index < 0 ? QStringLiteral("<gone>") : manager.downloads().at(index).text(EntryKey::status);
    }
    static bool hasProgress(const DownloadManager &manager, const QString &id)
    {
        const int index = manager.indexOf(id);
        return index >= 0 && !manager.downloads().at(index).value(u"progress").isNull();
    }
    QStringList savedFiles(const QString &folder = QString()) const { return m_fixture.sandbox().savedFiles(folder); }
    QString savedPath(const QString &name) const { return m_fixture.sandbox().save + QStringLiteral("/QUOR/") + name; }
    QList<FakeRun> runs() const { return fakeRuns(m_fixture.sandbox().tools); }
    QList<FakeRun> downloadRuns() const { return fakeDownloads(m_fixture.sandbox().tools); }
    // The addresses of the download runs, in the order they started.
    QStringList downloadAddresses() const
    {
        QStringList addresses;
        for (const FakeRun &run : downloadRuns())
            addresses << run.address;
        return addresses;
    }
    // The end line of the run with the pid; an empty run when it has none (yet).
    FakeRun endOf(qint64 pid) const
    {
        for (const FakeRun &run : runs()) {
            if (run.event == QLatin1String("end") && run.pid == pid)
                return run;
        }
        return FakeRun{};
    }

    EngineFixture m_fixture;
};

void TestDownloadQueue::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    // Playlists are listed by yt-dlp (here the fake) itself, from the default video site.
    qunsetenv("QUOR_PLAYLIST_SERVICE_KEY");
    qunsetenv("QUOR_VIDEO_SITE_URL");
}

void TestDownloadQueue::init()
{
    HistoryStore::instance().clear();
    QVERIFY2(m_fixture.newSandbox(Tools::Fake), "the fake yt-dlp needs python3 and tests/support/fake-yt-dlp.py");
}

void TestDownloadQueue::cleanup()
{
    // Nothing a test started outlives it (each test's engine is gone by now).
    QTRY_COMPARE_WITH_TIMEOUT(processesMentioning(m_fixture.sandbox().tools), QStringList(), 10000);
    m_fixture.dropSandbox();
}

void TestDownloadQueue::runsOneJobAtATimeInOrder_data()
{
    QTest::addColumn<bool>("asPlaylist"); // one playlist add that queues them all, or one add each
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("finals");
    const QString ok = QStringLiteral("ok");
    const QString fail = QStringLiteral("fail");
    QTest::newRow("three adds that succeed")
        << false
        << QStringList{fakeAddress(ok, QStringLiteral("One")), fakeAddress(ok, QStringLiteral("Two")),
                       fakeAddress(ok, QStringLiteral("Three"))}
        << QStringList{completed, completed, completed};
    QTest::newRow("a failure in the middle")
        << false
        << QStringList{fakeAddress(ok, QStringLiteral("One")),
                       fakeAddress(fail, QStringLiteral("Two"), QStringLiteral("after=2")),
                       fakeAddress(ok, QStringLiteral("Three"))}
        << QStringList{completed, failed, completed};
    QTest::newRow("a failure before any progress, then a failed lookup")
        << false
        << QStringList{fakeAddress(fail, QStringLiteral("One"), QStringLiteral("after=0")),
                       fakeAddress(ok, QStringLiteral("Two"), QStringLiteral("lookup=fail"))}
        << QStringList{failed, completed};
    QTest::newRow("a playlist of three, the first failing")
        << true
        << QStringList{fakeAddress(fail, QStringLiteral("One")), fakeAddress(ok, QStringLiteral("Two")),
                       fakeAddress(ok, QStringLiteral("Three"))}
        << QStringList{failed, completed, completed};
}

void TestDownloadQueue::runsOneJobAtATimeInOrder()
{
    QFETCH(bool, asPlaylist);
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, finals);
    if (asPlaylist) {
        FakeTools tools;
        tools.playlist = playlistListing(QStringLiteral("Mix"), addresses);
        QVERIFY(makeFakeTools(m_fixture.sandbox().tools, tools));
    }
    auto manager = makeManager();
    Timeline timeline(*manager);
    if (asPlaylist) {
        add(*manager, playlistAddress);
        QVERIFY(manager->isDownloading());
        QCOMPARE(manager->queuedCount(), addresses.size() - 1);
    } else {
        for (const QString &address : addresses) {
            add(*manager, address);
            // Busy from each add on (an earlier job may be over, the runner idle again before it).
            QVERIFY(manager->isDownloading());
        }
    }
    QStringList ids;
    for (const DownloadEntry &entry : manager->downloads())
        ids << entry.id();
    QCOMPARE(ids.size(), addresses.size());

    for (qsizetype i = 0; i < ids.size(); ++i)
        QTRY_COMPARE_WITH_TIMEOUT(status(*manager, ids.at(i)), finals.at(i), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);
    for (const QString &id : ids)
        QVERIFY(!hasProgress(*manager, id));

    // Each address ran once, in the order of adding.
    QCOMPARE(downloadAddresses(), addresses);

    // Never two at once: each run ended before the next one started.
    qint64 runningPid = 0;
    for (const FakeRun &run : runs()) {
        if (run.kind != QLatin1String("download"))
            continue;
        if (run.event == QLatin1String("start")) {
            QVERIFY2(runningPid == 0, qPrintable(run.address));
            runningPid = run.pid;
        } else {
            QCOMPARE(run.pid, runningPid);
            runningPid = 0;
        }
    }
    QCOMPARE(runningPid, 0);

    // As the engine told it: at most one process at any moment; the runner busy at every change
    // of a download while anything runs or waits (with one playlist add, that is until the end);
    // each download's first word after the one it was added with only after the previous one's last.
    const QList<Timeline::Event> &events = timeline.events();
    for (const Timeline::Event &event : events) {
        QVERIFY2(event.running.size() <= 1, qPrintable(timeline.describe()));
        if (event.changed && (asPlaylist || event.queued > 0 || !event.running.isEmpty()))
            QVERIFY2(event.busy, qPrintable(timeline.describe()));
    }
    for (qsizetype i = 1; i < ids.size(); ++i) {
        const qsizetype begins = timeline.firstOther(ids.at(i), asPlaylist ? queued : starting);
        QVERIFY2(begins > timeline.last(ids.at(i - 1)), qPrintable(timeline.describe()));
    }
}

void TestDownloadQueue::nextRunWaitsForThePause()
{
    const auto pause = 150ms;
    // One playlist add queues both at once, so the second surely waits when the first ends.
    FakeTools tools;
    tools.playlist =
        playlistListing(QStringLiteral("Pair"),
                        {fakeAddress(QStringLiteral("ok"), QStringLiteral("First"), QStringLiteral("steps=2")),
                         fakeAddress(QStringLiteral("ok"), QStringLiteral("Second"), QStringLiteral("steps=2"))});
    QVERIFY(makeFakeTools(m_fixture.sandbox().tools, tools));
    QObject probing; // ends the probes' connection and timers with the test
    auto manager = makeManager(pause);
    add(*manager, playlistAddress);
    QCOMPARE(manager->downloads().size(), 2);
    const QString first = manager->downloads().at(0).id();
    const QString second = manager->downloads().at(1).id();

    // A third of the pause after each download ends, the engine is looked at: still busy, the
    // next download not started. (The engine's pause timer is set after this probe's; Qt fires
    // timers in the order they fall due, so the probe always sees the middle of the pause.)
    struct Probe
    {
        QString after;
        bool busy = false;
        bool secondRunning = false;
        QString secondStatus;
        qsizetype downloadRuns = 0;
    };
    QList<Probe> probes;
    DownloadManager *engine = manager.get();
    connect(engine, &DownloadManager::entryChanged, &probing, [&, engine](int index) {
        const DownloadEntry &entry = engine->downloads().at(index);
        if (entry.text(EntryKey::status) != completed)
            return;
        QTimer::singleShot(pause / 3, Qt::PreciseTimer, &probing, [&, engine, id = entry.id()] {
            probes.append(Probe{id, engine->isDownloading(), engine->hasActiveProcess(second), status(*engine, second),
                                downloadRuns().size()});
        });
    });

    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, second), completed, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(probes.size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);
    QCOMPARE(status(*manager, first), completed);

    // In the pause after the first: busy, the second waiting and not started.
    QCOMPARE(probes.at(0).after, first);
    QVERIFY(probes.at(0).busy);
    QVERIFY(!probes.at(0).secondRunning);
    QCOMPARE(probes.at(0).secondStatus, queued);
    QCOMPARE(probes.at(0).downloadRuns, 1);
    // In the pause after the last: still busy, though nothing waits.
    QCOMPARE(probes.at(1).after, second);
    QVERIFY(probes.at(1).busy);
    QCOMPARE(probes.at(1).downloadRuns, 2);
}

void TestDownloadQueue::runsAsManyAtOnceAsThePreferenceSays_data()
{
    QTest::addColumn<QString>("concurrent"); // the stored "concurrentDownloads"
    QTest::addColumn<int>("atOnce");
    QTest::newRow("two") << QStringLiteral("2") << 2;
    QTest::newRow("four") << QStringLiteral("4") << 4;
    QTest::newRow("nine reads as four") << QStringLiteral("9") << 4;
}

void TestDownloadQueue::runsAsManyAtOnceAsThePreferenceSays()
{
    QFETCH(QString, concurrent);
    QFETCH(int, atOnce);
    Preferences::instance().setText(QStringLiteral("concurrentDownloads"), concurrent);
    auto manager = makeManager();
    Timeline timeline(*manager);
    // One more download than there are slots; each stalls a quarter of the way until it is stopped.
    QStringList ids;
    for (int i = 1; i <= atOnce + 1; ++i)
        ids << add(*manager,
                   fakeAddress(QStringLiteral("slow"), QStringLiteral("Slow%1").arg(i), QStringLiteral("every=0")));
    const auto running = [&] {
        QStringList found;
        for (const QString &id : ids) {
            if (manager->hasActiveProcess(id))
                found << id;
        }
        return found;
    };
    // Each add started its download at once while a slot was free; the last one waits.
    QTRY_COMPARE_WITH_TIMEOUT(running(), ids.mid(0, atOnce), 20000);
    for (const QString &id : ids.mid(0, atOnce))
        QTRY_COMPARE_WITH_TIMEOUT(status(*manager, id), QStringLiteral("25.00%"), 20000);
    QCOMPARE(manager->queuedCount(), 1);
    QCOMPARE(downloadRuns().size(), atOnce);

    // A paused download frees its slot: after the pause the waiting one runs beside the others.
    manager->pauseDownload(ids.first());
    QTRY_COMPARE_WITH_TIMEOUT(running(), ids.mid(1), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, ids.last()), QStringLiteral("25.00%"), 20000);
    QCOMPARE(status(*manager, ids.first()), QStringLiteral("Paused"));
    for (const QString &id : ids.mid(1))
        manager->pauseDownload(id);
    QTRY_COMPARE_WITH_TIMEOUT(running(), QStringList(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->isIdle(), 10000);
    for (const Timeline::Event &event : timeline.events())
        QVERIFY2(event.running.size() <= atOnce, qPrintable(timeline.describe()));
    QCOMPARE(downloadAddresses().size(), atOnce + 1);

    // Resumed all at once, they end together; the stored history has every one's end.
    std::vector<QCoro::Task<>> resumes;
    for (const QString &id : ids)
        resumes.push_back(manager->resumeDownload(id));
    for (QCoro::Task<> &resume : resumes)
        QCoro::waitFor(std::move(resume));
    QStringList expectedFiles;
    for (int i = 1; i <= atOnce + 1; ++i)
        expectedFiles << QStringLiteral("Slow%1.mp3").arg(i);
    QCOMPARE(savedFiles(), expectedFiles);
    HistoryStore::instance().forget(); // waits for the writes, then reads the file afresh
    const QJsonArray stored =
        QJsonDocument::fromJson(HistoryStore::instance().read().value_or(QString()).toUtf8()).array();
    QCOMPARE(stored.size(), ids.size());
    for (const QJsonValue &entry : stored) {
        QVERIFY(ids.contains(entry[QStringLiteral("id")].toString()));
        QCOMPARE(entry[QStringLiteral("status")].toString(), completed);
    }
}

void TestDownloadQueue::statusFollowsTheRun_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QStringList>("files");      // finished, in the download folder
    QTest::addColumn<QStringList>("unfinished"); // left in the download's work folder
    QTest::addColumn<QString>("reason");         // why it failed
    const QString audio = QStringLiteral("Audio");
    const QString serverError = QStringLiteral("Unable to download video data: HTTP Error 500: Internal Server Error");
    QTest::newRow("eight steps into mp3")
        << audio << QStringLiteral("mp3")
        << fakeAddress(QStringLiteral("ok"), QStringLiteral("Song"), QStringLiteral("steps=8"))
        << QStringList{starting,
                       QStringLiteral("12.50%"),
                       QStringLiteral("25.00%"),
                       QStringLiteral("37.50%"),
                       QStringLiteral("50.00%"),
                       QStringLiteral("62.50%"),
                       QStringLiteral("75.00%"),
                       QStringLiteral("87.50%"),
                       QStringLiteral("100.00%"),
                       completed}
        << QStringList{QStringLiteral("Song.mp3")} << QStringList() << QString();
    QTest::newRow("video into mkv") << QStringLiteral("Video") << QStringLiteral("mkv")
                                    << fakeAddress(QStringLiteral("ok"), QStringLiteral("Film"),
                                                   QStringLiteral("steps=2"))
                                    << QStringList{starting, QStringLiteral("50.00%"), QStringLiteral("100.00%"),
                                                   completed}
                                    << QStringList{QStringLiteral("Film.mkv")} << QStringList() << QString();
    QTest::newRow("failure after two of four")
        << audio << QStringLiteral("mp3")
        << fakeAddress(QStringLiteral("fail"), QStringLiteral("Song"), QStringLiteral("after=2"))
        << QStringList{starting, QStringLiteral("25.00%"), QStringLiteral("50.00%"), failed} << QStringList()
        << QStringList{QStringLiteral("Song.mp3.part")} << serverError;
    QTest::newRow("failure before any progress")
        << audio << QStringLiteral("mp3")
        << fakeAddress(QStringLiteral("fail"), QStringLiteral("Song"), QStringLiteral("after=0"))
        << QStringList{starting, failed} << QStringList() << QStringList() << serverError;
}

void TestDownloadQueue::statusFollowsTheRun()
{
    QFETCH(QString, type);
    QFETCH(QString, format);
    QFETCH(QString, address);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, files);
    QFETCH(QStringList, unfinished);
    QFETCH(QString, reason);
    const bool isAudio = type == QLatin1String("Audio");
    Preferences::instance().setText(QStringLiteral("downloadType"), type);
    Preferences::instance().setText(isAudio ? QStringLiteral("audioFormat") : QStringLiteral("videoFormat"), format);

    auto manager = makeManager();
    StatusLog log(*manager);
    const QString id = add(*manager, address);
    QCOMPARE(status(*manager, id), starting);
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, id), statuses.last(), 20000);
    QCOMPARE(log.of(id), statuses);
    QVERIFY(!hasProgress(*manager, id));
    QCOMPARE(savedFiles(), files);
    QCOMPARE(m_fixture.sandbox().unfinishedFiles(), unfinished);
    // A failed run says why: yt-dlp's error in one sentence, also for the list's tooltip and screen readers.
    const DownloadEntry &entry = manager->downloads().at(manager->indexOf(id));
    QCOMPARE(entry.text(u"failureReason"), reason);
    DownloadListModel model(manager.get());
    const QModelIndex cell = model.index(model.rowOf(id), DownloadListModel::StatusColumn);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), reason);
    QCOMPARE(cell.data(Qt::AccessibleDescriptionRole).toString(), reason);
    QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(),
             reason.isEmpty() ? statuses.last() : statuses.last() + QStringLiteral(": ") + reason);
    // Only a finished run names its file.
    QCOMPARE(entry.text(u"filePath"), files.isEmpty() ? QString() : savedPath(files.first()));

    // The run's command line: the preferences' format, the address after the end of the options.
    const QList<FakeRun> downloads = downloadRuns();
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(
        downloads.first().option(isAudio ? QStringLiteral("--audio-format") : QStringLiteral("--merge-output-format")),
        format);
    QCOMPARE(downloads.first().arguments.mid(downloads.first().arguments.size() - 2),
             (QStringList{QStringLiteral("--"), address}));
    QVERIFY(!downloads.first().hasArgument(QStringLiteral("--continue")));
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);
}

void TestDownloadQueue::stopKeepsItsWord_data()
{
    QTest::addColumn<bool>("pause");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("lateOutput");
    QTest::newRow("pause") << true << QStringLiteral("Paused") << false;
    QTest::newRow("stop") << false << QStringLiteral("Cancelled") << false;
    // The process prints one more progress line as it goes: output already on its way when the
    // stop came, read by the engine after it.
    QTest::newRow("pause, output after the stop") << true << QStringLiteral("Paused") << true;
    QTest::newRow("stop, output after the stop") << false << QStringLiteral("Cancelled") << true;
}

void TestDownloadQueue::stopKeepsItsWord()
{
    QFETCH(bool, pause);
    QFETCH(QString, word);
    QFETCH(bool, lateOutput);
    auto manager = makeManager();
    StatusLog log(*manager);
    const QString slowAddress =
        fakeAddress(QStringLiteral("slow"), QStringLiteral("Slow"),
                    lateOutput ? QStringLiteral("every=0&lastwords=1") : QStringLiteral("every=0"));
    const QString slow = add(*manager, slowAddress);
    const QString next = add(*manager, fakeAddress(QStringLiteral("ok"), QStringLiteral("Next")));
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, slow), QStringLiteral("25.00%"), 20000);
    QVERIFY(manager->hasActiveProcess(slow));

    pause ? manager->pauseDownload(slow) : manager->cancelDownload(slow);
    QCOMPARE(status(*manager, slow), word);

    // The process is ended by the signal, and the next download runs.
    QTRY_VERIFY_WITH_TIMEOUT(!manager->hasActiveProcess(slow), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, next), completed, 20000);
    const QList<FakeRun> downloads = downloadRuns();
    QCOMPARE(downloads.size(), 2);
    QCOMPARE(endOf(downloads.at(0).pid).how, QStringLiteral("signal"));
    QCOMPARE(downloads.at(1).address, fakeAddress(QStringLiteral("ok"), QStringLiteral("Next")));

    // The stopped download keeps its word, whatever output was still on its way.
    QCOMPARE(status(*manager, slow), word);
    QVERIFY(!log.of(slow).contains(failed));
    QVERIFY(!log.of(slow).contains(completed));
    // The partial file stays for a later resume, out of sight in the download's work folder.
    QCOMPARE(savedFiles(), QStringList{QStringLiteral("Next.mp3")});
    QCOMPARE(m_fixture.sandbox().unfinishedFiles(), QStringList{QStringLiteral("Slow.mp3.part")});
    // The history keeps yt-dlp's percentage; the row shows how far the whole job got: a quarter of
    // the download, which takes 90% of the way before the conversion to mp3.
    QCOMPARE(manager->downloads().at(manager->indexOf(slow)).progress(), std::optional<double>(25));
    DownloadListModel model(manager.get());
    const QModelIndex cell = model.index(model.rowOf(slow), DownloadListModel::StatusColumn);
    QCOMPARE(cell.data().toString(), word + QStringLiteral(" \u00B7 23%"));
    QCOMPARE(cell.data(DownloadListModel::ReachedRole).toDouble(), 22.5);
    QVERIFY(!cell.data(DownloadListModel::ProgressRole).isValid());

    // Nothing to stop any more: nothing changes.
    const QString stoppedWord = status(*manager, slow);
    manager->cancelDownload(slow);
    manager->pauseDownload(next);
    QCOMPARE(status(*manager, slow), stoppedWord);
    QCOMPARE(status(*manager, next), completed);
}

void TestDownloadQueue::resumeContinuesTheSameFile_data()
{
    QTest::addColumn<bool>("pause");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("file"); // the title as --restrict-filenames makes it
    QTest::newRow("after pause") << true << QStringLiteral("Slow") << QStringLiteral("Slow.mp3");
    QTest::newRow("after stop") << false << QStringLiteral("Slow") << QStringLiteral("Slow.mp3");
    // A resume asks yt-dlp to print the title (--print title) before its progress lines.
    QTest::newRow("a title with a percentage")
        << true << QStringLiteral("Top 40% Hits") << QStringLiteral("Top_40_Hits.mp3");
}

void TestDownloadQueue::resumeContinuesTheSameFile()
{
    QFETCH(bool, pause);
    QFETCH(QString, title);
    QFETCH(QString, file);
    auto manager = makeManager();
    StatusLog log(*manager);
    const QString address = fakeAddress(QStringLiteral("slow"), title, QStringLiteral("stall=2&every=0"));
    const QString id = add(*manager, address);
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, id), QStringLiteral("50.00%"), 20000);
    pause ? manager->pauseDownload(id) : manager->cancelDownload(id);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->hasActiveProcess(id), 10000);
    QCOMPARE(QFileInfo(m_fixture.sandbox().unfinishedPath(file + QStringLiteral(".part"))).size(), 2000);
    QVERIFY(savedFiles().isEmpty());

    // A save folder chosen meanwhile does not split the download in two.
    Preferences::instance().setText(QStringLiteral("downloadPath"),
                                    m_fixture.sandbox().path(QStringLiteral("elsewhere")));
    auto resumed = manager->resumeDownload(id);
    QCOMPARE(status(*manager, id), QStringLiteral("Resuming..."));
    QCoro::waitFor(std::move(resumed));
    QCOMPARE(status(*manager, id), completed);
    QVERIFY(!hasProgress(*manager, id));
    QVERIFY(!manager->hasActiveProcess(id));

    // Progress as in a first run, from where the first run stopped. Only yt-dlp's progress lines set
    // it: the title that the resume prints ("Top 40% Hits") is no "40.00%".
    const QStringList statuses = log.of(id);
    const qsizetype resuming = statuses.lastIndexOf(QStringLiteral("Resuming..."));
    QVERIFY(resuming > 0);
    QCOMPARE(
        statuses.mid(resuming),
        (QStringList{QStringLiteral("Resuming..."), QStringLiteral("75.00%"), QStringLiteral("100.00%"), completed}));

    // The second run continued the first run's file in the first run's folder.
    const QList<FakeRun> downloads = downloadRuns();
    QCOMPARE(downloads.size(), 2);
    QVERIFY(!downloads.at(0).hasArgument(QStringLiteral("--continue")));
    QVERIFY(downloads.at(1).hasArgument(QStringLiteral("--continue")));
    QCOMPARE(downloads.at(1).address, address);
    QCOMPARE(downloads.at(1).option(QStringLiteral("-o")), downloads.at(0).option(QStringLiteral("-o")));
    QCOMPARE(downloads.at(1).continuedFrom, 2000);
    QCOMPARE(savedFiles(), QStringList{file});
    QCOMPARE(QFileInfo(savedPath(file)).size(), 4000);
    // Nothing unfinished is left behind.
    QVERIFY(QDir(savedPath(QString())).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(!QFileInfo::exists(m_fixture.sandbox().path(QStringLiteral("elsewhere/QUOR"))));
    // The history has the end of the resumed run.
    QVERIFY(HistoryStore::instance().read().value_or(QString()).contains(QStringLiteral("\"status\":\"Completed\"")));
}

void TestDownloadQueue::resumeWhileItsProcessRunsDoesNothing()
{
    auto manager = makeManager();
    // Keeps printing its last line while it stalls.
    const QString id = add(*manager, fakeAddress(QStringLiteral("slow"), QStringLiteral("Slow")));
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, id), QStringLiteral("25.00%"), 20000);

    // Had it started a second run, the wait would last until that run's end (a run with
    // --continue goes to the end) and the status would have moved on.
    QCoro::waitFor(manager->resumeDownload(id));
    QCOMPARE(status(*manager, id), QStringLiteral("25.00%"));
    QVERIFY(manager->hasActiveProcess(id));
    QCOMPARE(downloadRuns().size(), 1);
    QCOMPARE(processesMentioning(m_fixture.sandbox().tools + QStringLiteral("/yt-dlp")).size(), 1);

    manager->cancelDownload(id);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->hasActiveProcess(id), 10000);
    QCOMPARE(downloadRuns().size(), 1);
}

void TestDownloadQueue::resumeOfAPlaylistVideoUsesItsFirstFolder()
{
    const QString address =
        fakeAddress(QStringLiteral("slow"), QStringLiteral("Slow Song"), QStringLiteral("stall=2&every=0"));
    FakeTools tools;
    tools.playlist = playlistListing(QStringLiteral("Road Trip"), {address});
    QVERIFY(makeFakeTools(m_fixture.sandbox().tools, tools));

    auto manager = makeManager();
    QCoro::waitFor(manager->addDownload(playlistAddress));
    QCOMPARE(manager->downloads().size(), 1);
    const DownloadEntry entry = manager->downloads().at(0);
    const QString id = entry.id();
    QCOMPARE(id.section(QLatin1Char('_'), 1), QStringLiteral("v1"));
    QCOMPARE(entry.text(u"file"), QStringLiteral("Video 1"));
    QCOMPARE(entry.text(u"duration"), QStringLiteral("01:05"));
    QCOMPARE(entry.text(u"playlistTitle"), QStringLiteral("Road Trip"));
    QCOMPARE(entry.text(u"url"), address);
    // The listing was asked for with the end-of-options marker before the address.
    const QList<FakeRun> all = runs();
    QVERIFY(!all.isEmpty());
    QCOMPARE(all.first().kind, QStringLiteral("listing"));
    QCOMPARE(all.first().arguments.mid(0, 2), (QStringList{QStringLiteral("--flat-playlist"), QStringLiteral("-J")}));
    QCOMPARE(all.first().arguments.mid(all.first().arguments.size() - 2),
             (QStringList{QStringLiteral("--"), playlistAddress}));

    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, id), QStringLiteral("50.00%"), 20000);
    manager->pauseDownload(id);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->hasActiveProcess(id), 10000);
    QCOMPARE(m_fixture.sandbox().unfinishedFiles(QStringLiteral("Road Trip")),
             QStringList{QStringLiteral("Slow_Song.mp3.part")});

    Preferences::instance().setText(QStringLiteral("downloadPath"),
                                    m_fixture.sandbox().path(QStringLiteral("elsewhere")));
    QCoro::waitFor(manager->resumeDownload(id));
    QCOMPARE(status(*manager, id), completed);
    QCOMPARE(savedFiles(QStringLiteral("Road Trip")), QStringList{QStringLiteral("Slow_Song.mp3")});
    QVERIFY(!QFileInfo::exists(m_fixture.sandbox().path(QStringLiteral("elsewhere/QUOR"))));
    const QList<FakeRun> downloads = downloadRuns();
    QCOMPARE(downloads.size(), 2);
    QCOMPARE(downloads.at(1).continuedFrom, 2000);
}

void TestDownloadQueue::resumeOfAWaitingDownloadRunsItOnce()
{
    auto manager = makeManager();
    const QString running =
        add(*manager, fakeAddress(QStringLiteral("slow"), QStringLiteral("Running"), QStringLiteral("every=0")));
    const QString waitingAddress =
        fakeAddress(QStringLiteral("ok"), QStringLiteral("Waiting"), QStringLiteral("steps=2"));
    const QString waiting = add(*manager, waitingAddress);
    QCOMPARE(manager->queuedCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, running), QStringLiteral("25.00%"), 20000);

    // Resumed while it waits: it leaves the queue and runs now.
    auto resumed = manager->resumeDownload(waiting);
    QCOMPARE(manager->queuedCount(), 0);
    QCoro::waitFor(std::move(resumed));
    QCOMPARE(status(*manager, waiting), completed);
    QVERIFY(savedFiles().contains(QStringLiteral("Waiting.mp3")));

    // The runner finds nothing more to do once the running one is stopped: the waiting one ran once.
    manager->cancelDownload(running);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);
    QCOMPARE(status(*manager, waiting), completed);
    const QStringList addresses = downloadAddresses();
    QCOMPARE(addresses.count(waitingAddress), 1);
    QCOMPARE(addresses.size(), 2);
}

void TestDownloadQueue::deleteOfTheRunningDownload()
{
    auto manager = makeManager();
    const QString firstAddress =
        fakeAddress(QStringLiteral("slow"), QStringLiteral("First"), QStringLiteral("every=0"));
    const QString slowAddress = fakeAddress(QStringLiteral("slow"), QStringLiteral("Slow"));
    const QString lastAddress = fakeAddress(QStringLiteral("ok"), QStringLiteral("Last"), QStringLiteral("steps=2"));
    const QString first = add(*manager, firstAddress);
    const QString slow = add(*manager, slowAddress);
    const QString last = add(*manager, lastAddress);
    // The end of the first stores the list, the slow one with it.
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, first), QStringLiteral("25.00%"), 20000);
    manager->cancelDownload(first);
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, slow), QStringLiteral("25.00%"), 20000);
    QVERIFY(HistoryStore::instance().read().value_or(QString()).contains(slow));

    manager->deleteDownload(slow);
    QCOMPARE(manager->indexOf(slow), -1);
    QCOMPARE(manager->downloads().size(), 2);
    QVERIFY(!manager->hasActiveProcess(slow));
    QVERIFY(!HistoryStore::instance().read().value_or(QString()).contains(slow));

    // Its process is ended; the runner carries on with the next one.
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, last), completed, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);
    const QList<FakeRun> downloads = downloadRuns();
    QCOMPARE(downloadAddresses(), (QStringList{firstAddress, slowAddress, lastAddress}));
    QCOMPARE(endOf(downloads.at(1).pid).how, QStringLiteral("signal"));
    QVERIFY(!HistoryStore::instance().read().value_or(QString()).contains(slow));
    QCOMPARE(savedFiles().filter(QRegularExpression(QStringLiteral("\\.mp3$"))),
             QStringList{QStringLiteral("Last.mp3")});
    // The deleted download's partial file went with it; the stopped one keeps its own.
    QCOMPARE(m_fixture.sandbox().unfinishedFiles(), QStringList{QStringLiteral("First.mp3.part")});
}

void TestDownloadQueue::deleteOfAWaitingDownload()
{
    auto manager = makeManager();
    const QString firstAddress =
        fakeAddress(QStringLiteral("slow"), QStringLiteral("First"), QStringLiteral("every=0"));
    const QString waitingAddress = fakeAddress(QStringLiteral("ok"), QStringLiteral("Waiting"));
    const QString first = add(*manager, firstAddress);
    const QString waiting = add(*manager, waitingAddress);
    QCOMPARE(manager->queuedCount(), 1);

    // Deleted while it waits: gone from the list and the queue, and never run (decision 5).
    manager->deleteDownload(waiting);
    QCOMPARE(manager->indexOf(waiting), -1);
    QCOMPARE(manager->downloads().size(), 1);
    QCOMPARE(manager->queuedCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, first), QStringLiteral("25.00%"), 20000);
    manager->cancelDownload(first);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);
    QCOMPARE(downloadAddresses(), QStringList{firstAddress});
    QCOMPARE(m_fixture.sandbox().unfinishedFiles(), QStringList{QStringLiteral("First.mp3.part")});
}

void TestDownloadQueue::missingToolFailsTheDownload_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<int>("lines"); // console lines naming the missing tool, for two downloads
    QTest::newRow("yt-dlp") << QStringLiteral("yt-dlp") << 4; // each lookup and each run
    QTest::newRow("ffmpeg") << QStringLiteral("ffmpeg") << 2; // each run
}

void TestDownloadQueue::missingToolFailsTheDownload()
{
    QFETCH(QString, missing);
    QFETCH(int, lines);
    FakeTools tools;
    tools.ytDlp = missing != QLatin1String("yt-dlp");
    tools.ffmpeg = missing != QLatin1String("ffmpeg");
    QVERIFY(makeFakeTools(m_fixture.sandbox().tools, tools));
    ConsoleCapture console;
    auto manager = makeManager();

    const QString one = add(*manager, fakeAddress(QStringLiteral("ok"), QStringLiteral("One")));
    const QString two = add(*manager, fakeAddress(QStringLiteral("ok"), QStringLiteral("Two")));
    const QString expected =
        missing + QStringLiteral(" not found at ") + m_fixture.sandbox().tools + QLatin1Char('/') + missing;
    // Both runs were tried, one after the other; neither waits for ever: each failed and says why.
    QTRY_COMPARE_WITH_TIMEOUT(console.lines().count(expected), lines, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);
    const QString reason = missing + QStringLiteral(" is missing from the tools folder");
    for (const QString &id : {one, two}) {
        QCOMPARE(status(*manager, id), failed);
        QCOMPARE(manager->downloads().at(manager->indexOf(id)).text(u"failureReason"), reason);
    }
    QVERIFY(downloadRuns().isEmpty());
    QVERIFY(savedFiles().isEmpty());
    QVERIFY(HistoryStore::instance().read().value_or(QString()).contains(reason));

    // With the tool back, the engine goes on with what is added next; the two are not run again.
    QVERIFY(makeFakeTools(m_fixture.sandbox().tools));
    const QString threeAddress = fakeAddress(QStringLiteral("ok"), QStringLiteral("Three"));
    const QString three = add(*manager, threeAddress);
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, three), completed, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);
    QCOMPARE(status(*manager, one), failed);
    QCOMPARE(status(*manager, two), failed);
    QCOMPARE(downloadAddresses(), QStringList{threeAddress});
}

void TestDownloadQueue::folderThatCannotBeMadeFailsTheDownload()
{
    // The save folder is a file: no download folder can be made inside it.
    const QString blocked = m_fixture.sandbox().path(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    Preferences::instance().setText(QStringLiteral("downloadPath"), blocked);
    auto manager = makeManager();
    const QString id = add(*manager, fakeAddress(QStringLiteral("ok"), QStringLiteral("Song")));
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, id), failed, 10000);
    QCOMPARE(manager->downloads().at(manager->indexOf(id)).text(u"failureReason"),
             QStringLiteral("The download folder %1/QUOR could not be created").arg(blocked));
    QVERIFY(downloadRuns().isEmpty());
}

void TestDownloadQueue::existingFilesAreNeverReplaced()
{
    // A file of the user's under the name a download would take, and two downloads of one title.
    QVERIFY(QDir().mkpath(savedPath(QString())));
    QFile mine(savedPath(QStringLiteral("Song.mp3")));
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    auto manager = makeManager();
    const QString address = fakeAddress(QStringLiteral("ok"), QStringLiteral("Song"));
    const QString first = add(*manager, address);
    const QString second = add(*manager, address);
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, second), completed, 20000);
    QCOMPARE(status(*manager, first), completed);

    // Each download made its own file under a free name; the user's file is as it was.
    QCOMPARE(savedFiles(),
             (QStringList{QStringLiteral("Song (1).mp3"), QStringLiteral("Song (2).mp3"), QStringLiteral("Song.mp3")}));
    QCOMPARE(mine.open(QIODevice::ReadOnly) ? mine.readAll() : QByteArray(), QByteArray("mine"));
    QCOMPARE(QFileInfo(savedPath(QStringLiteral("Song (1).mp3"))).size(), 4000);
    QCOMPARE(QFileInfo(savedPath(QStringLiteral("Song (2).mp3"))).size(), 4000);
    QCOMPARE(manager->downloads().at(manager->indexOf(first)).text(u"filePath"),
             savedPath(QStringLiteral("Song (1).mp3")));
    QCOMPARE(manager->downloads().at(manager->indexOf(second)).text(u"filePath"),
             savedPath(QStringLiteral("Song (2).mp3")));
    // yt-dlp never saw a finished file: each run wrote into a folder of its own.
    const QList<FakeRun> downloads = downloadRuns();
    QCOMPARE(downloads.size(), 2);
    QVERIFY(downloads.at(0).option(QStringLiteral("-o")) != downloads.at(1).option(QStringLiteral("-o")));
}

void TestDownloadQueue::deleteRemovesOnlyWhatIsUnfinished_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("paused") << QStringLiteral("Paused");
    QTest::newRow("cancelled") << QStringLiteral("Cancelled");
    QTest::newRow("failed") << QStringLiteral("Failed");
    QTest::newRow("completed") << QStringLiteral("Completed");
}

void TestDownloadQueue::deleteRemovesOnlyWhatIsUnfinished()
{
    QFETCH(QString, state);
    auto manager = makeManager();
    const QString done = add(*manager, fakeAddress(QStringLiteral("ok"), QStringLiteral("Kept")));
    QTRY_COMPARE_WITH_TIMEOUT(status(*manager, done), completed, 20000);
    QString id = done;
    if (state == failed) {
        id = add(*manager, fakeAddress(QStringLiteral("fail"), QStringLiteral("Broken"), QStringLiteral("after=2")));
        QTRY_COMPARE_WITH_TIMEOUT(status(*manager, id), failed, 20000);
    } else if (state != completed) {
        id = add(*manager, fakeAddress(QStringLiteral("slow"), QStringLiteral("Stopped"), QStringLiteral("every=0")));
        QTRY_COMPARE_WITH_TIMEOUT(status(*manager, id), QStringLiteral("25.00%"), 20000);
        state == QLatin1String("Paused") ? manager->pauseDownload(id) : manager->cancelDownload(id);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->hasActiveProcess(id), 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);
    QCOMPARE(status(*manager, id), state);
    QCOMPARE(m_fixture.sandbox().unfinishedFiles().isEmpty(), state == completed);

    manager->deleteDownload(id);
    QCOMPARE(manager->indexOf(id), -1);
    // The partial files and their folder are gone; the finished file stays.
    QCOMPARE(QDir(savedPath(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Kept.mp3")});
}

QUOR_TEST_MAIN_CORE(TestDownloadQueue)
#include "test_downloadqueue.moc"
