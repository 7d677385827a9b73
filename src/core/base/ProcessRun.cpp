#include "base/ProcessRun.h"

#include "base/ProcessTree.h"
#include "base/QuorError.h"

#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QTimer>

#include <coroutine>
#include <utility>

namespace {

// The wait for one process to start or to end: that moment, the time limit, or the end of the
// application, whichever comes first. Without the last one, a run still going when the application object is
// destroyed would leave its coroutine (and every caller awaiting it) suspended for ever.
class ProcessWait
{
public:
    enum class End { Reached, TimedOut, Closing };
    enum class Moment { Started, Finished };

    ProcessWait(QProcess &process, Moment moment, std::chrono::milliseconds timeLimit)
        : m_process(process)
        , m_moment(moment)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(timeLimit);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { resume(End::TimedOut); });
        // Queued: the waiter resumes from the event loop, not inside QProcess's own signals.
        const auto reached = [this] {
            if (isReached())
                resume(End::Reached);
        };
        QObject::connect(&m_process, &QProcess::started, &m_timer, reached, Qt::QueuedConnection);
        QObject::connect(&m_process, &QProcess::errorOccurred, &m_timer, reached, Qt::QueuedConnection);
        QObject::connect(&m_process, &QProcess::finished, &m_timer, reached, Qt::QueuedConnection);
    }
    ProcessWait(const ProcessWait &) = delete;
    ProcessWait &operator=(const ProcessWait &) = delete;
    ~ProcessWait() { waits().removeOne(this); }

    // What the coroutine awaits, so that the wait itself is never copied: see README, Conventions
    // (coroutines).
    struct Awaiter
    {
        ProcessWait &wait;
        bool await_ready() const noexcept { return wait.isReached(); }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            wait.m_waiter = waiter;
            waits().append(&wait);
            wait.m_timer.start();
        }
        End await_resume() const noexcept { return wait.m_end; }
    };
    Awaiter end() { return Awaiter{*this}; }

    // Whether the application is being torn down: nothing new is started then.
    static bool closing() { return s_closing; }

    // Ends every wait, and the process it waits for, as the application object goes.
    static void endAll()
    {
        s_closing = true;
        for (ProcessWait *wait : std::exchange(waits(), {})) {
            ProcessTree::terminate(wait->m_process);
            wait->m_process.kill();
            wait->m_process.waitForFinished(2000);
            wait->resume(End::Closing);
        }
    }

    // Makes endAll() run when the application object is destroyed (once per process).
    static void watchApplicationEnd()
    {
        static const bool registered = [] {
            qAddPostRoutine(&ProcessWait::endAll);
            return true;
        }();
        Q_UNUSED(registered);
    }

private:
    static QList<ProcessWait *> &waits()
    {
        static QList<ProcessWait *> list;
        return list;
    }

    // Started: no longer starting (running, failed to start, or already ended). Finished: ended.
    bool isReached() const
    {
        const QProcess::ProcessState state = m_process.state();
        return m_moment == Moment::Started ? state != QProcess::Starting : state == QProcess::NotRunning;
    }

    void resume(End end)
    {
        const std::coroutine_handle<> waiter = std::exchange(m_waiter, nullptr);
        if (!waiter)
            return;
        m_end = end;
        m_timer.stop();
        waits().removeOne(this);
        waiter.resume();
    }

    QProcess &m_process;
    const Moment m_moment;
    QTimer m_timer;
    std::coroutine_handle<> m_waiter;
    End m_end = End::Reached;
    static inline bool s_closing = false;
};

QString closingError(const QString &program)
{
    return QStringLiteral("%1 was not run to its end: the application is closing").arg(program);
}

} // namespace

QCoro::Task<ProcessResult> runToCompletion(QString program, QStringList arguments, std::chrono::milliseconds timeLimit)
{
    if (ProcessWait::closing())
        throw QuorError(closingError(program));
    ProcessWait::watchApplicationEnd();
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    ProcessTree::prepare(process);
    process.start();
    ProcessWait::End end = ProcessWait::End::Reached;
    {
        ProcessWait wait(process, ProcessWait::Moment::Started, timeLimit);
        end = co_await wait.end();
    }
    if (end == ProcessWait::End::Reached && process.error() == QProcess::FailedToStart)
        throw QuorError(QStringLiteral("%1 could not be started: %2").arg(program, process.errorString()));
    if (end == ProcessWait::End::Reached) {
        ProcessWait wait(process, ProcessWait::Moment::Finished, timeLimit);
        end = co_await wait.end();
    }
    if (end == ProcessWait::End::Closing)
        throw QuorError(closingError(program));
    if (end == ProcessWait::End::TimedOut) {
        ProcessTree::terminate(process);
        process.kill();
        process.waitForFinished(2000);
        throw QuorError(QStringLiteral("%1 did not finish within %2 seconds")
                            .arg(program)
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count()));
    }
    ProcessResult result;
    result.exitCode = process.exitCode();
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    co_return result;
}
