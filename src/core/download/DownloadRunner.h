#pragma once

#include "download/QueueEntry.h"

#include <QList>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

// The queue of waiting downloads and the runner that works through it: first in, first out, in a
// number of slots that each run one job at a time, with a pause after each job before that slot
// takes the next one. The number of slots is asked of `maxRunning` each time a job could start
// (1 when none is given), so a changed setting applies to the next start; with one slot the jobs
// run strictly one after another. The pause belongs to the slot: with several slots, a job that
// ends keeps its slot closed for the pause while the other slots go on. A job that throws is
// written to the console and its slot goes on with the next.
class DownloadRunner : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<QCoro::Task<>(QueueEntry)>;

    DownloadRunner(Job job, std::chrono::milliseconds pauseBetweenJobs, std::function<int()> maxRunning = {},
                   QObject *parent = nullptr);

    void enqueue(const QueueEntry &entry) { _downloadQueue.append(entry); }
    // Takes a waiting job off the queue; a job already started is not affected.
    void remove(const QString &id);
    int queuedCount() const { return static_cast<int>(_downloadQueue.size()); }
    // The jobs that have started and not yet ended.
    int runningCount() const { return m_running; }
    // True from the start of the first job while any job runs or any slot's pause after a job is
    // under way: until the pause after the last job has ended.
    bool isBusy() const { return _isDownloading; }

    // Starts waiting jobs in every free slot (a slot in its pause is not free): completes when the
    // first job started here has ended (the rest follow, each slot after its pause); returns at once
    // when no slot is free.
    QCoro::Task<> run();

Q_SIGNALS:
    // Nothing waits, nothing runs and every slot's pause has ended.
    void finished();

private:
    // How many jobs may run at once now: maxRunning's answer, at least 1.
    int slotCount() const;
    // Starts waiting jobs while a slot is free; yields the first one's task, if any started.
    std::optional<QCoro::Task<>> fillFreeSlots();
    // One job in its slot, then the slot's pause.
    QCoro::Task<> runJob(QueueEntry job);
    // A slot's pause has ended: its place goes to the next waiting job, or the runner ends.
    void pauseEnded();

    Job m_job;
    std::chrono::milliseconds m_pause;
    std::function<int()> m_maxRunning;
    QList<QueueEntry> _downloadQueue;
    int m_running = 0; // jobs under way
    int m_pausing = 0; // slots in their pause after a job
    bool _isDownloading = false;
};
