#pragma once

#include "download/QueueEntry.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// The queue of waiting downloads and the runner that works through it: first in, first out, one
// job at a time, with a pause after each job before the next one starts. A job that throws is
// written to the console and the runner goes on with the next.
class DownloadRunner : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<QCoro::Task<>(QueueEntry)>;

    DownloadRunner(Job job, std::chrono::milliseconds pauseBetweenJobs, QObject *parent = nullptr);

    void enqueue(const QueueEntry &entry) { _downloadQueue.append(entry); }
    // Takes a waiting job off the queue; a job already started is not affected.
    void remove(const QString &id);
    int queuedCount() const { return static_cast<int>(_downloadQueue.size()); }
    // True from the start of the first job until the pause after the last one has ended.
    bool isBusy() const { return _isDownloading; }

    // Starts working through the queue: completes when the first job has ended (the rest follow,
    // each after the pause); returns at once when the runner is already busy.
    QCoro::Task<> run();

Q_SIGNALS:
    // The queue is empty and the pause after the last job has ended.
    void finished();

private:
    // Runs the first waiting job and then starts the pause; ends the runner when none waits.
    QCoro::Task<> runNext();

    Job m_job;
    QTimer m_pauseTimer;
    QList<QueueEntry> _downloadQueue;
    bool _isDownloading = false;
};
