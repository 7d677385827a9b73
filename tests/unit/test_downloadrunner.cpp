// The runner of the download queue with fake jobs that end when the test says so: how many run at
// once, the pause each slot keeps after a job, jobs that throw, and the "concurrentDownloads"
// preference that sets the number of slots.

#include "TestEnvironment.h"
#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "base/QuorError.h"
#include "download/DownloadPrefs.h"
#include "download/DownloadRunner.h"

#include <QPointer>
#include <QSet>
#include <QtTest>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// What one fake job waits for: opened() once.
class Gate : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void opened();
};

// Jobs that start when the runner starts them and end when release() names them; a job whose id
// begins with "throw" throws as it ends. Each start and end is logged with the number running then.
class FakeJobs : public QObject
{
    Q_OBJECT

public:
    QStringList log; // "+id" at a start, "-id" at an end, in order
    QStringList started;
    int running = 0;
    int mostRunning = 0;

    DownloadRunner::Job job()
    {
        return [this](QueueEntry entry) { return run(std::move(entry)); };
    }

    void release(const QString &id)
    {
        if (m_released.contains(id))
            return;
        m_released.insert(id);
        // One emission per gate: a job awaits exactly one.
        Q_EMIT gate(id).opened();
    }
    // The jobs started and not ended, oldest first.
    QStringList runningIds() const
    {
        QStringList ids;
        for (const QString &id : started) {
            if (!log.contains(QLatin1Char('-') + id))
                ids << id;
        }
        return ids;
    }

private:
    Gate &gate(const QString &id)
    {
        std::unique_ptr<Gate> &gate = m_gates[id];
        if (!gate)
            gate = std::make_unique<Gate>();
        return *gate;
    }

    QCoro::Task<> run(QueueEntry entry)
    {
        QPointer<FakeJobs> self(this);
        const QString id = entry.id;
        log << QLatin1Char('+') + id;
        started << id;
        mostRunning = std::max(mostRunning, ++running);
        if (!m_released.contains(id)) {
            co_await qCoro(&gate(id), &Gate::opened);
            if (!self)
                co_return;
        }
        --running;
        log << QLatin1Char('-') + id;
        if (id.startsWith(QLatin1String("throw")))
            throw QuorError(QStringLiteral("the job %1 threw").arg(id));
    }

    QSet<QString> m_released;
    std::map<QString, std::unique_ptr<Gate>> m_gates;
};

QList<QueueEntry> entries(const QStringList &ids)
{
    QList<QueueEntry> queue;
    for (const QString &id : ids)
        queue << QueueEntry{id, QStringLiteral("https://example.invalid/") + id, {}, std::nullopt};
    return queue;
}

QStringList numbered(int count, const QString &prefix = QStringLiteral("job"))
{
    QStringList ids;
    for (int i = 1; i <= count; ++i)
        ids << prefix + QString::number(i);
    return ids;
}

} // namespace

class TestDownloadRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void runsUpToTheSlotCountAtOnce_data();
    void runsUpToTheSlotCountAtOnce();
    void eachSlotWaitsForItsPause_data();
    void eachSlotWaitsForItsPause();
    void lateJobTakesAFreeSlotAtOnce();
    void throwingJobFreesItsSlot();
    void slotCountIsAskedAtEachStart();
    void runWithNothingQueuedEndsAtOnce();
    void concurrentDownloadsPreference_data();
    void concurrentDownloadsPreference();
};

void TestDownloadRunner::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
}

void TestDownloadRunner::runsUpToTheSlotCountAtOnce_data()
{
    QTest::addColumn<int>("slots");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("atOnce"); // the most that may and do run together
    QTest::newRow("one slot, three jobs") << 1 << 3 << 1;
    QTest::newRow("two slots, five jobs") << 2 << 5 << 2;
    QTest::newRow("four slots, seven jobs") << 4 << 7 << 4;
    QTest::newRow("four slots, two jobs") << 4 << 2 << 2;
    QTest::newRow("zero slots reads as one") << 0 << 3 << 1;
}

void TestDownloadRunner::runsUpToTheSlotCountAtOnce()
{
    QFETCH(int, slots);
    QFETCH(int, jobs);
    QFETCH(int, atOnce);
    FakeJobs fake;
    DownloadRunner runner(fake.job(), 10ms, [slots] { return slots; });
    QSignalSpy finished(&runner, &DownloadRunner::finished);
    const QStringList ids = numbered(jobs);
    for (const QueueEntry &entry : entries(ids))
        runner.enqueue(entry);
    QVERIFY(!runner.isBusy());

    QCoro::Task<> run = runner.run();
    // The first jobs start at once, as many as there are slots; the rest wait.
    QCOMPARE(fake.started, ids.mid(0, atOnce));
    QCOMPARE(runner.runningCount(), atOnce);
    QCOMPARE(runner.queuedCount(), jobs - atOnce);
    QVERIFY(runner.isBusy());

    // Ending the oldest running job each time: its slot takes the next one after its pause, so
    // the slots stay full while jobs wait, in queue order.
    for (int ended = 0; ended < jobs; ++ended) {
        const int expected = std::min(atOnce, jobs - ended);
        QTRY_COMPARE_WITH_TIMEOUT(fake.running, expected, 10000);
        QCOMPARE(fake.runningIds(), ids.mid(ended, expected));
        QVERIFY(runner.isBusy());
        QCOMPARE(finished.size(), 0);
        fake.release(ids.at(ended));
        QTRY_VERIFY_WITH_TIMEOUT(fake.log.contains(QLatin1Char('-') + ids.at(ended)), 10000);
        if (ended == 0)
            QTRY_VERIFY_WITH_TIMEOUT(run.isReady(), 10000); // run() ends with the first job it started
    }
    QTRY_VERIFY_WITH_TIMEOUT(!runner.isBusy(), 10000);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(fake.started, ids);
    QCOMPARE(fake.mostRunning, atOnce);
    QCOMPARE(runner.runningCount(), 0);
    if (atOnce == 1) {
        // One at a time: each job ended before the next started.
        QStringList oneByOne;
        for (const QString &id : ids)
            oneByOne << QLatin1Char('+') + id << QLatin1Char('-') + id;
        QCOMPARE(fake.log, oneByOne);
    }
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
}

void TestDownloadRunner::eachSlotWaitsForItsPause_data()
{
    QTest::addColumn<int>("slots");
    QTest::newRow("one slot") << 1;
    QTest::newRow("two slots") << 2;
    QTest::newRow("four slots") << 4;
}

void TestDownloadRunner::eachSlotWaitsForItsPause()
{
    QFETCH(int, slots);
    FakeJobs fake;
    // A pause far longer than the test: a slot that ended a job stays closed until the runner goes.
    auto runner = std::make_unique<DownloadRunner>(fake.job(), 1h, [slots] { return slots; });
    QSignalSpy finished(runner.get(), &DownloadRunner::finished);
    const QStringList ids = numbered(slots + 1);
    for (const QueueEntry &entry : entries(ids))
        runner->enqueue(entry);
    runner->run();
    QCOMPARE(fake.started, ids.mid(0, slots));

    fake.release(ids.first());
    QTRY_COMPARE_WITH_TIMEOUT(fake.running, slots - 1, 10000);
    // The freed slot is in its pause: the waiting job does not start, though fewer jobs run.
    QTest::qWait(200);
    QCOMPARE(fake.started, ids.mid(0, slots));
    QCOMPARE(runner->queuedCount(), 1);
    QVERIFY(runner->isBusy());

    // Every job ended, every slot in its pause: still busy, not finished.
    for (const QString &id : ids.mid(1, slots - 1))
        fake.release(id);
    QTRY_COMPARE_WITH_TIMEOUT(fake.running, 0, 10000);
    QVERIFY(runner->isBusy());
    QCOMPARE(runner->runningCount(), 0);
    QCOMPARE(finished.size(), 0);

    // A runner that goes during the pauses leaves nothing behind: no job starts later.
    runner.reset();
    QTest::qWait(100);
    QCOMPARE(fake.started, ids.mid(0, slots));
    fake.release(ids.last());
}

void TestDownloadRunner::lateJobTakesAFreeSlotAtOnce()
{
    FakeJobs fake;
    DownloadRunner runner(fake.job(), 10ms, [] { return 2; });
    QSignalSpy finished(&runner, &DownloadRunner::finished);
    runner.enqueue(entries({QStringLiteral("first")}).first());
    runner.run();
    QCOMPARE(fake.started, QStringList{QStringLiteral("first")});

    // Added while the first runs: the second slot is free, so it starts now, not after the first.
    runner.enqueue(entries({QStringLiteral("second")}).first());
    runner.run();
    QCOMPARE(fake.runningIds(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // Both slots taken: a third waits.
    runner.enqueue(entries({QStringLiteral("third")}).first());
    runner.run();
    QCOMPARE(runner.queuedCount(), 1);

    fake.release(QStringLiteral("second"));
    QTRY_COMPARE_WITH_TIMEOUT(fake.runningIds(), (QStringList{QStringLiteral("first"), QStringLiteral("third")}),
                              10000);
    fake.release(QStringLiteral("first"));
    fake.release(QStringLiteral("third"));
    QTRY_VERIFY_WITH_TIMEOUT(!runner.isBusy(), 10000);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(fake.mostRunning, 2);
}

void TestDownloadRunner::throwingJobFreesItsSlot()
{
    ConsoleCapture console;
    FakeJobs fake;
    DownloadRunner runner(fake.job(), 10ms, [] { return 2; });
    QSignalSpy finished(&runner, &DownloadRunner::finished);
    const QStringList ids{QStringLiteral("throw1"), QStringLiteral("long"), QStringLiteral("after1"),
                          QStringLiteral("throw2"), QStringLiteral("after2")};
    for (const QueueEntry &entry : entries(ids))
        runner.enqueue(entry);
    runner.run();

    // "long" keeps its slot the whole time; the other slot goes on after each job, thrown or not.
    fake.release(QStringLiteral("throw1"));
    QTRY_COMPARE_WITH_TIMEOUT(fake.runningIds(), (QStringList{QStringLiteral("long"), QStringLiteral("after1")}),
                              10000);
    fake.release(QStringLiteral("after1"));
    QTRY_COMPARE_WITH_TIMEOUT(fake.runningIds(), (QStringList{QStringLiteral("long"), QStringLiteral("throw2")}),
                              10000);
    fake.release(QStringLiteral("throw2"));
    QTRY_COMPARE_WITH_TIMEOUT(fake.runningIds(), (QStringList{QStringLiteral("long"), QStringLiteral("after2")}),
                              10000);
    fake.release(QStringLiteral("after2"));
    fake.release(QStringLiteral("long"));
    QTRY_VERIFY_WITH_TIMEOUT(!runner.isBusy(), 10000);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(fake.started, ids);
    QVERIFY(console.contains(QStringLiteral("Download throw1 ended with an error: the job throw1 threw")));
    QVERIFY(console.contains(QStringLiteral("Download throw2 ended with an error: the job throw2 threw")));
}

void TestDownloadRunner::slotCountIsAskedAtEachStart()
{
    FakeJobs fake;
    int slots = 1;
    DownloadRunner runner(fake.job(), 10ms, [&slots] { return slots; });
    const QStringList ids = numbered(6);
    for (const QueueEntry &entry : entries(ids))
        runner.enqueue(entry);
    runner.run();
    QCOMPARE(fake.runningIds(), ids.mid(0, 1));

    // More slots: the next start (after the first job's pause) fills them all.
    slots = 3;
    fake.release(ids.at(0));
    QTRY_COMPARE_WITH_TIMEOUT(fake.runningIds(), ids.mid(1, 3), 10000);

    // Fewer slots: the jobs under way go on; no new one starts until only one runs.
    slots = 1;
    fake.release(ids.at(1));
    fake.release(ids.at(2));
    QTRY_COMPARE_WITH_TIMEOUT(fake.runningIds(), ids.mid(3, 1), 10000);
    QTest::qWait(100);
    QCOMPARE(fake.runningIds(), ids.mid(3, 1));
    fake.release(ids.at(3));
    QTRY_COMPARE_WITH_TIMEOUT(fake.runningIds(), ids.mid(4, 1), 10000);
    fake.release(ids.at(4));
    QTRY_COMPARE_WITH_TIMEOUT(fake.runningIds(), ids.mid(5, 1), 10000);
    fake.release(ids.at(5));
    QTRY_VERIFY_WITH_TIMEOUT(!runner.isBusy(), 10000);
    QCOMPARE(fake.mostRunning, 3);
}

void TestDownloadRunner::runWithNothingQueuedEndsAtOnce()
{
    FakeJobs fake;
    DownloadRunner runner(fake.job(), 10ms, [] { return 2; });
    QSignalSpy finished(&runner, &DownloadRunner::finished);
    QCoro::Task<> run = runner.run();
    QVERIFY(run.isReady());
    QCOMPARE(finished.size(), 1);
    QVERIFY(!runner.isBusy());
}

void TestDownloadRunner::concurrentDownloadsPreference_data()
{
    QTest::addColumn<QString>("stored"); // "<none>": no value stored
    QTest::addColumn<int>("slots");
    QTest::newRow("missing") << "<none>" << 1;
    QTest::newRow("0") << "0" << 1;
    QTest::newRow("negative") << "-2" << 1;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("4") << "4" << 4;
    QTest::newRow("9") << "9" << 4;
    QTest::newRow("abc") << "abc" << 1;
    QTest::newRow("2.5") << "2.5" << 1;
    QTest::newRow("empty") << "" << 1;
}

void TestDownloadRunner::concurrentDownloadsPreference()
{
    QFETCH(QString, stored);
    QFETCH(int, slots);
    Preferences &preferences = Preferences::instance();
    preferences.clear();
    if (stored != QLatin1String("<none>"))
        preferences.setText(PreferenceKeys::concurrentDownloads, stored);
    QCOMPARE(DownloadPrefs::concurrentDownloads(preferences), slots);
    preferences.clear();
}

QUOR_TEST_MAIN_CORE(TestDownloadRunner)
#include "test_downloadrunner.moc"
