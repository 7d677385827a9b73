#include "download/DownloadRunner.h"

#include "base/Console.h"
#include "base/QuorError.h"

#include <QPointer>

#include <optional>

DownloadRunner::DownloadRunner(Job job, std::chrono::milliseconds pauseBetweenJobs, QObject *parent)
    : QObject(parent)
    , m_job(std::move(job))
{
    m_pauseTimer.setSingleShot(true);
    m_pauseTimer.setInterval(pauseBetweenJobs);
    // The next job starts when the pause has ended; the task runs on by itself.
    connect(&m_pauseTimer, &QTimer::timeout, this, [this] { runNext(); });
}

void DownloadRunner::remove(const QString &id)
{
    _downloadQueue.removeIf([&id](const QueueEntry &entry) { return entry.id == id; });
}

QCoro::Task<> DownloadRunner::run()
{
    if (_isDownloading)
        co_return;
    _isDownloading = true;
    co_await runNext();
}

QCoro::Task<> DownloadRunner::runNext()
{
    if (_downloadQueue.isEmpty()) {
        _isDownloading = false;
        Q_EMIT finished();
        co_return;
    }
    QPointer<DownloadRunner> self(this);
    const QueueEntry job = _downloadQueue.takeFirst();
    std::optional<QString> failure;
    try {
        co_await m_job(job);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (failure)
        consoleLine(QStringLiteral("Download %1 ended with an error: %2").arg(job.id, *failure));
    // The pause is a timer of the runner, not a suspended coroutine: a runner destroyed during the
    // pause leaves nothing waiting behind.
    m_pauseTimer.start();
}
