#pragma once

#include "base/LineBuffer.h"

#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

class QProcess;

// One run of yt-dlp for one download: it owns the process, reads its standard output line by line
// into a callback and its standard error into the console, and remembers whether the run was asked
// to stop. The process starts in its own process group, so stopping it also ends the ffmpeg it
// started. Destroying a run that is still going ends its process tree and reports nothing more.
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

    using LineHandler = std::function<void(const QString &line)>;

    YtDlpRun(QString program, QStringList arguments, LineHandler onOutputLine, QObject *parent = nullptr);
    ~YtDlpRun() override;

    // Starts the process and completes when it has ended. Throws QuorError when it cannot start.
    QCoro::Task<Outcome> run();

    bool isRunning() const;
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

    QProcess *m_process;
    LineHandler m_onOutputLine;
    LineBuffer m_output;
    LineBuffer m_errors;
    bool m_stopRequested = false;
    QString m_lastError;
};
