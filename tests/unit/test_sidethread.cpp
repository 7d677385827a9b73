// A start-up helper thread: it runs its work and is waited for.

#include "base/SideThread.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

class TestSideThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
