// Pause, stop, resume and delete of one download, named by its id.

#include "base/Console.h"
#include "download/DownloadManager.h"
#include "base/Platform.h"
#include "base/QuorError.h"
#include "download/YtDlpCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

// Carries out pause, stop, resume and delete for one download. Pause and stop share one path that
// flags the run, ends its process tree and sets the status word. Resume builds fresh yt-dlp
// arguments and runs them itself, outside the queue; delete ends the run, then takes away the
// files, the waiting job, the list entry and the stored record. Resume and delete are coroutines,
// so they watch the engine through a QPointer and look the entry up by id again before they change
// the list late.
void DownloadManager::pauseDownload(const QString &id)
{
    _stopDownload(id, QStringLiteral("Paused"));
}

void DownloadManager::cancelDownload(const QString &id)
{
    _stopDownload(id, QStringLiteral("Cancelled"));
}

// A download without a running record is left as it is, so pausing one that still waits in the
// queue changes nothing.
void DownloadManager::_stopDownload(const QString &id, const QString &status)
{
    const auto active = _activeProcesses.find(id);
    if (active == _activeProcesses.end())
        return;
    // The flag goes up before the process is ended, so whatever reacts to that end can already see
    // it was asked for.
    active->stopRequested = true;
    if (active->process)
        Platform::terminateProcessTree(*active->process);
    const int index = indexOf(id);
    if (index < 0)
        return;
    _downloads[index].setStatus(status);
    _changed(index);
}

QCoro::Task<> DownloadManager::resumeDownload(QString id)
{
    QPointer<DownloadManager> self(this);
    int index = indexOf(id);
    if (index < 0 || !_downloads.at(index).contains(u"file"))
        co_return;
    // One process per download: a download that is still running goes on as it is.
    if (hasActiveProcess(id))
        co_return;
    const DownloadEntry &entry = _downloads.at(index);
    const QString address = _sourceAddress(entry.text(u"url"), entry.text(u"videoId"));
    if (address.isEmpty()) {
        consoleLine(QStringLiteral("Cannot resume download %1: its address is unknown").arg(id));
        co_return;
    }
    // Copied now, because a reference into the list must not be used after the waits below.
    const QString firstFolder = entry.text(u"outputFolder");
    // Resuming a download that still waits in the queue starts it now, once.
    _downloadQueue.removeIf([&id](const QueueEntry &job) { return job.id == id; });

    _downloads[index].setStatus(QStringLiteral("Resuming..."));
    _changed(index);

    const QString tools = co_await setupExecutables();
    if (!self)
        co_return;
    const QString ytDlp = Platform::toolPath(tools, Platform::Tool::YtDlp);
    const QString ffmpeg = Platform::toolPath(tools, Platform::Tool::Ffmpeg);
    const DownloadPrefs prefs = co_await _loadDownloadPrefs();
    if (!self)
        co_return;
    // Entries may have come or gone during the waits, so the old index may name another download.
    index = indexOf(id);
    if (index < 0)
        co_return;
    // The first run's folder; an entry that never ran (or came from an older history) goes where a
    // first run would put it now.
    std::optional<QString> playlistTitle;
    if (const QJsonValue title = _downloads.at(index).value(u"playlistTitle"); title.isString())
        playlistTitle = title.toString();
    const QString outputFolder =
        firstFolder.isEmpty() ? _outputFolder(prefs.downloadFolder(), playlistTitle) : firstFolder;
    // yt-dlp finds a partial file by its output name, so the template must lead to the folder of
    // the first run.
    const QStringList arguments = YtDlpCommands::resume(prefs, ffmpeg, _outputTemplate(outputFolder), address);

    const RunOutcome outcome = co_await _runProcess(id, ytDlp, arguments);
    if (!self)
        co_return;
    _finishRun(id, outcome);
    co_await saveDownloadHistory();
}

QCoro::Task<> DownloadManager::deleteDownload(QString id)
{
    QPointer<DownloadManager> self(this);
    const auto active = _activeProcesses.find(id);
    int index = indexOf(id);
    if (index < 0)
        co_return;
    const QString status = _downloads.at(index).text(u"status", QStringLiteral("Unknown"));
    try {
        // A failed download loses only its entry, job and stored record; its files are not
        // touched.
        if (status != QLatin1String("Failed")) {
            if (active != _activeProcesses.end()) {
                if (active->process)
                    Platform::terminateProcessTree(*active->process);
                _activeProcesses.erase(active);
            }
            const QString filePath = _downloads.at(index).text(u"filePath");
            if (!filePath.isEmpty()) {
                // For "a.mp4" this tries "a.mp4" and "a.mp4.part", yt-dlp's name for an unfinished
                // file. A missing file is no error; one that cannot be removed ends the deletion
                // with the entry still listed.
                for (const QString &path : {filePath, filePath + QStringLiteral(".part")}) {
                    if (QFileInfo::exists(path) && !QFile::remove(path))
                        throw QuorError(QStringLiteral("%1 could not be deleted").arg(path));
                }
            }
        }
        // The waiting job goes with its entry: a deleted download never runs.
        _downloadQueue.removeIf([&id](const QueueEntry &job) { return job.id == id; });
        index = indexOf(id);
        if (index >= 0)
            _removeEntry(index);
        co_await _removeFromDownloadHistory(id);
        if (!self)
            co_return;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error while deleting files for download %1: %2").arg(id, errorText(error)));
        co_return;
    }
    if (onUpdate)
        onUpdate();
}

void DownloadManager::_removeEntry(int index)
{
    Q_EMIT entryAboutToBeRemoved(index);
    _downloads.removeAt(index);
    // Reset before entryRemoved(), because removing row 2 moves row 3 to 2 and a directly
    // connected slot may look up an id.
    _idIndexValid = false;
    Q_EMIT entryRemoved(index);
}
