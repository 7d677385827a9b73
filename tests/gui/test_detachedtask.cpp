// Tasks that the window starts without waiting for them (a paste, Resume, Delete, the update
// check): a failure still reaches the console, as "<what was being done> failed: <reason>".

#include "TestEnvironment.h"
#include "base/DetachedTask.h"
#include "base/QuorError.h"

#include <QtTest>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace testsupport;

namespace {

enum class Ending { Succeeds, ThrowsQuorError, ThrowsStdError, ThrowsSomethingElse };

// Ends as told, at once or after a turn of the event loop; `finished` is set just before it ends.
QCoro::Task<> work(Ending ending, bool waitsFirst, std::shared_ptr<bool> finished)
{
    if (waitsFirst)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    *finished = true;
    switch (ending) {
    case Ending::Succeeds:
        co_return;
    case Ending::ThrowsQuorError:
        throw QuorError(QStringLiteral("yt-dlp could not be started"));
    case Ending::ThrowsStdError:
        throw std::runtime_error("disk full");
    case Ending::ThrowsSomethingElse:
        throw 42;
    }
}

} // namespace

class TestDetachedTask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failureIsReportedWithWhatWasBeingDone_data();
    void failureIsReportedWithWhatWasBeingDone();
};

void TestDetachedTask::failureIsReportedWithWhatWasBeingDone_data()
{
    QTest::addColumn<QString>("doing");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("waitsFirst");
    QTest::addColumn<QStringList>("console");

    QTest::newRow("fails at once") << QStringLiteral("Resume") << Ending::ThrowsQuorError << false
                                   << QStringList{QStringLiteral("Resume failed: yt-dlp could not be started")};
    QTest::newRow("fails later") << QStringLiteral("Adding a download") << Ending::ThrowsQuorError << true
                                 << QStringList{
                                        QStringLiteral("Adding a download failed: yt-dlp could not be started")};
    QTest::newRow("standard error") << QStringLiteral("Delete") << Ending::ThrowsStdError << true
                                    << QStringList{QStringLiteral("Delete failed: disk full")};
    QTest::newRow("not an exception") << QStringLiteral("Loading the download history") << Ending::ThrowsSomethingElse
                                      << true << QStringList{QStringLiteral("Loading the download history failed")};
    QTest::newRow("success says nothing")
        << QStringLiteral("Update check") << Ending::Succeeds << true << QStringList{};
}

void TestDetachedTask::failureIsReportedWithWhatWasBeingDone()
{
    QFETCH(QString, doing);
    QFETCH(Ending, ending);
    QFETCH(bool, waitsFirst);
    QFETCH(QStringList, console);

    ConsoleCapture capture;
    const auto finished = std::make_shared<bool>(false);
    startDetached(work(ending, waitsFirst, finished), doing);
    // A task that waits has not ended yet: the caller went on without it.
    QCOMPARE(*finished, !waitsFirst);
    if (waitsFirst)
        QVERIFY(capture.lines(QStringLiteral("quor")).isEmpty());

    QTRY_VERIFY(*finished);
    QCoreApplication::processEvents();
    QCOMPARE(capture.lines(QStringLiteral("quor")), console);
}

QUOR_TEST_MAIN_CORE(TestDetachedTask)
#include "test_detachedtask.moc"
