#include "download/YtDlpRun.h"

#include "base/Console.h"
#include "base/ProcessTree.h"
#include "base/QuorError.h"
#include "download/FailureReason.h"
#include "download/Progress.h"

#include <QPointer>
#include <QProcess>

#include <utility>

YtDlpRun::YtDlpRun(QString program, QStringList arguments, LineHandler onOutputLine, QObject *parent)
    : QObject(parent)
    , m_process(new QProcess(this))
    , m_onOutputLine(std::move(onOutputLine))
{
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    ProcessTree::prepare(*m_process);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &YtDlpRun::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &YtDlpRun::readErrors);
    // The waiter resumes from the event loop, not inside QProcess's own signal.
    connect(m_process, &QProcess::started, this, &YtDlpRun::resumeWaiter, Qt::QueuedConnection);
    connect(m_process, &QProcess::errorOccurred, this, &YtDlpRun::resumeWaiter, Qt::QueuedConnection);
    connect(m_process, &QProcess::finished, this, &YtDlpRun::resumeWaiter, Qt::QueuedConnection);
}

YtDlpRun::~YtDlpRun()
{
    // Nothing is reported from a run that is being destroyed, even while the process is reaped.
    m_process->disconnect(this);
    terminate();
    // A run() still waiting ends now, before this object goes; it sees m_abandoned and reports
    // nothing. Without this its coroutine frames would wait for ever.
    if (m_waiter) {
        m_abandoned = true;
        resumeWaiter();
    }
}

void YtDlpRun::resumeWaiter()
{
    if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, nullptr))
        waiter.resume();
}

bool YtDlpRun::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

void YtDlpRun::feedInput(const QByteArray &input)
{
    if (!isRunning())
        return;
    m_process->write(input);
    m_process->closeWriteChannel();
}

void YtDlpRun::stop()
{
    m_stopRequested = true;
    terminate();
}

void YtDlpRun::terminate()
{
    ProcessTree::terminate(*m_process);
}

QCoro::Task<YtDlpRun::Outcome> YtDlpRun::run()
{
    QPointer<YtDlpRun> self(this);
    // Each wait may wake early (a signal of an earlier moment, still queued): the state decides.
    m_process->start();
    while (m_process->state() == QProcess::Starting) {
        co_await ProcessMoment{this};
        if (!self || m_abandoned) // resumed from the destructor: the members are still there
            co_return Outcome{};
    }
    if (m_process->error() == QProcess::FailedToStart)
        throw QuorError(QStringLiteral("yt-dlp could not be started: ") + m_process->errorString());
    while (m_process->state() != QProcess::NotRunning) {
        co_await ProcessMoment{this};
        if (!self || m_abandoned)
            co_return Outcome{};
    }
    flushLastLines();
    const bool normalExit = m_process->exitStatus() == QProcess::NormalExit;
    co_return Outcome{normalExit && m_process->exitCode() == 0, m_stopRequested,
                      normalExit ? m_process->exitCode() : -1, m_lastError};
}

void YtDlpRun::readOutput()
{
    for (const QString &line : m_output.append(m_process->readAllStandardOutput()))
        m_onOutputLine(line);
}

void YtDlpRun::readErrors()
{
    for (const QString &line : m_errors.append(m_process->readAllStandardError()))
        takeErrorLine(line);
}

void YtDlpRun::takeErrorLine(const QString &line)
{
    // A quiet yt-dlp writes its steps after the download to standard error.
    if (Progress::parseStep(line)) {
        m_onOutputLine(line);
        return;
    }
    consoleLine(QStringLiteral("STDERR: ") + line);
    if (FailureReason::isErrorLine(line))
        m_lastError = line;
}

void YtDlpRun::flushLastLines()
{
    // Whatever arrived with the end, and a last line without a line end.
    readOutput();
    readErrors();
    for (const QString &line : m_output.finish())
        m_onOutputLine(line);
    for (const QString &line : m_errors.finish())
        takeErrorLine(line);
}
