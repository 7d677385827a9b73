// A start-up helper thread: it begins on another core than the thread that makes it, may then run
// on all of its maker's cores, and is waited for.

#include "base/SideThread.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

#if defined(__linux__)
std::vector<int> coresOf(const cpu_set_t &set)
{
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &set))
            cores.push_back(core);
    }
    return cores;
}

std::vector<int> ownCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? coresOf(set) : std::vector<int>();
}

bool keepTo(const std::vector<int> &cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int core : cores)
        CPU_SET(core, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}
#endif

} // namespace

class TestSideThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startCores_data()
    {
        QTest::addColumn<std::vector<int>>("allowed");
        QTest::addColumn<int>("current");
        QTest::addColumn<std::vector<int>>("expected");
        QTest::newRow("four cores, on the second") << std::vector{0, 1, 2, 3} << 1 << std::vector{0, 2, 3};
        QTest::newRow("two cores, on the last") << std::vector{2, 5} << 5 << std::vector{2};
        QTest::newRow("one core: no choice") << std::vector{0} << 0 << std::vector<int>();
        QTest::newRow("current core not known: no choice") << std::vector{0, 1} << -1 << std::vector<int>();
        QTest::newRow("running outside the cores given") << std::vector{0, 1} << 3 << std::vector{0, 1};
        QTest::newRow("no cores known") << std::vector<int>() << 0 << std::vector<int>();
    }

    void startCores()
    {
        QFETCH(std::vector<int>, allowed);
        QFETCH(int, current);
        QFETCH(std::vector<int>, expected);
        QCOMPARE(SideThread::startCores(allowed, current), expected);
    }

    // The maker is kept to two cores, the other of which is kept busy: a plain new thread would
    // often begin on the maker's own core. Each round that the maker did not move during, the new
    // thread must begin on the other core, and may then run on both.
    void beginsBesideItsMakerThenRunsAnywhere()
    {
#if !defined(__linux__)
        QSKIP("Only Linux lets a thread be made on chosen cores.");
#else
        const std::vector<int> all = ownCores();
        if (all.size() < 2)
            QSKIP("This machine gives the tests a single core.");
        const std::vector<int> pair{all[0], all[1]};

        std::atomic<bool> done{false};
        std::thread busy([&] {
            keepTo({pair[1]});
            while (!done.load(std::memory_order_relaxed)) { }
        });

        int rounds = 0;
        int checked = 0;
        QString failure;
        std::thread maker([&] {
            if (!keepTo(pair)) {
                failure = QStringLiteral("cannot keep the maker to two cores");
                return;
            }
            for (; rounds < 40 && failure.isEmpty(); ++rounds) {
                int began = -1;
                std::vector<int> afterwards;
                const int before = sched_getcpu();
                {
                    SideThread side([&] {
                        began = sched_getcpu();
                        afterwards = ownCores();
                    });
                }
                if (afterwards != pair)
                    failure = QStringLiteral("the thread was not given back both of its maker's cores");
                if (sched_getcpu() != before)
                    continue; // the maker moved: which core was its own is not known
                ++checked;
                if (began == before)
                    failure = QStringLiteral("round %1 began on its maker's core %2").arg(rounds).arg(before);
            }
        });
        maker.join();
        done = true;
        busy.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(checked >= 10,
                 qPrintable(QStringLiteral("the maker moved in %1 of %2 rounds").arg(rounds - checked).arg(rounds)));
#endif
    }

    void isWaitedFor()
    {
        std::atomic<bool> ended{false};
        {
            SideThread side([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ended = true;
            });
        }
        QVERIFY(ended);

        std::atomic<int> runs{0};
        SideThread side([&] { ++runs; });
        side.join();
        QCOMPARE(runs.load(), 1);
        side.join(); // a second wait returns at once
        QCOMPARE(runs.load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSideThread)
#include "test_sidethread.moc"
