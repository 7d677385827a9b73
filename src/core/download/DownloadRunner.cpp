#include "download/DownloadRunner.h"

#include "base/Console.h"
#include "base/QuorError.h"

#include <QPointer>
#include <qcoro/qcorotimer.h>

#include <optional>

DownloadRunner::DownloadRunner(Job job, std::chrono::milliseconds pauseBetweenJobs, QObject *parent)
    : QObject(parent)
    , m_job(std::move(job))
    , m_pause(pauseBetweenJobs)
{
}

void DownloadRunner::remove(const QString &id)
{
    _downloadQueue.removeIf([&id](const QueueEntry &entry) { return entry.id == id; });
}

QCoro::Task<> DownloadRunner::run()
{
    if (_isDownloading)
        co_return;
    QPointer<DownloadRunner> self(this);
    _isDownloading = true;
    while (!_downloadQueue.isEmpty()) {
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

        co_await QCoro::sleepFor(m_pause);
        if (!self)
            co_return;
    }
    _isDownloading = false;
}
