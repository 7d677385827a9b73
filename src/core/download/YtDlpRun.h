#pragma once

#include "base/LineBuffer.h"

#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>

class QProcess;

// One run of yt-dlp for one download: it owns the process, reads its standard output line by line
// into a callback and its standard error into the console, and remembers whether the run was asked
// to stop. The process starts in its own process group, so stopping it also ends the ffmpeg it
// started. Destroying a run that is still going ends its process tree and reports nothing more;
// a run() waiting on it then completes at once with an empty Outcome, so no coroutine is left
// suspended on a process that no longer exists.
class YtDlpRun : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        bool succeeded = false;     // the process ended by itself with exit code 0
        bool stopRequested = false; // stop() was called before it ended
        int exitCode = -1;          // the exit code; -1 when the process crashed or was killed
        QString errorLine;          // the last "ERROR:" line of its standard error, if any
    };

    // Takes each line of standard output, and the lines of standard error that report yt-dlp's
    // steps after the download (see Progress::stepTemplate()).
    using LineHandler = std::function<void(const QString &line)>;

    YtDlpRun(QString program, QStringList arguments, LineHandler onOutputLine, QObject *parent = nullptr);
    ~YtDlpRun() override;

    // Starts the process and completes when it has ended. Throws QuorError when it cannot start.
    QCoro::Task<Outcome> run();

    bool isRunning() const;
    // Writes the input to the process's standard input and closes it (yt-dlp reading a file
    // named "-" then gets exactly this). Nothing happens once the process has ended.
    void feedInput(const QByteArray &input);
    bool stopRequested() const { return m_stopRequested; }
    // Ends the process tree and marks the run as stopped on purpose.
    void stop();
    // Ends the process tree without marking it (the download it belonged to is gone).
    void terminate();

private:
    void readOutput();
    void readErrors();
    void flushLastLines();
    void takeErrorLine(const QString &line);
    // Resumes the coroutine waiting in run() for the end of the process, if any.
    void resumeWaiter();

    // What run() awaits: the next moment of the process (started, failed, ended), or the
    // destruction of the run.
    struct ProcessMoment
    {
        YtDlpRun *run;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { run->m_waiter = waiter; }
        void await_resume() const noexcept { }
    };

    QProcess *m_process;
    LineHandler m_onOutputLine;
    LineBuffer m_output;
    LineBuffer m_errors;
    bool m_stopRequested = false;
    QString m_lastError;
    bool m_abandoned = false; // the run is being destroyed while run() waited
    std::coroutine_handle<> m_waiter;
};
