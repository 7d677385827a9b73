#include "download/DownloadManager.h"

#include "base/AppSettings.h"
#include "base/Console.h"
#include "base/LineBuffer.h"
#include "base/Platform.h"
#include "base/Preferences.h"
#include "base/ProcessRun.h"
#include "download/Progress.h"
#include "base/QuorError.h"
#include "base/SafeFolderName.h"
#include "download/YtDlpCommands.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QUrl>
#include <QUrlQuery>
#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <cmath>
#include <memory>

namespace {

const QString placeholderThumbnail = QStringLiteral("assets/images/thumb_placeholder.png");

// A member's text, or nothing when it is absent or null.
std::optional<QString> memberText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

} // namespace

QJsonObject MediaMetadata::toJson() const
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("thumbnail_url"), thumbnailUrl},
            {QStringLiteral("duration"), duration},
            {QStringLiteral("description"), description},
            {QStringLiteral("uploader"), uploader}};
}

DownloadManager::DownloadManager(std::function<void()> onUpdate, QObject *parent)
    : DownloadManager(std::move(onUpdate), Options{}, parent)
{
}

DownloadManager::DownloadManager(std::function<void()> onUpdate, Options options, QObject *parent)
    : QObject(parent)
    , onUpdate(std::move(onUpdate))
    , _options(std::move(options))
{
}

DownloadManager::~DownloadManager()
{
    // Running downloads end with the engine: their process trees are ended and nothing is
    // reported back to an engine that no longer exists.
    for (const ActiveProcess &active : std::as_const(_activeProcesses)) {
        if (!active.process)
            continue;
        active.process->disconnect(this);
        Platform::terminateProcessTree(*active.process);
    }
}

int DownloadManager::indexOf(const QString &id) const
{
    if (!_idIndexValid) {
        _idIndex.clear();
        _idIndex.reserve(_downloads.size());
        // Walking backwards, the first entry with an id is written last and wins.
        for (int i = static_cast<int>(_downloads.size()) - 1; i >= 0; --i)
            _idIndex[_downloads.at(i).id()] = i;
        _idIndexValid = true;
    }
    return _idIndex.value(id, -1);
}

bool DownloadManager::hasActiveProcess(const QString &id) const
{
    const auto it = _activeProcesses.constFind(id);
    return it != _activeProcesses.cend() && it->process && it->process->state() != QProcess::NotRunning;
}

qint64 DownloadManager::_now() const
{
    return _options.clock ? _options.clock() : QDateTime::currentMSecsSinceEpoch();
}

QString DownloadManager::_makeId()
{
    // Two downloads added within one millisecond still get different ids.
    qint64 time = _now();
    if (time <= _lastIdTime)
        time = _lastIdTime + 1;
    _lastIdTime = time;
    return QString::number(time);
}

QString DownloadManager::_toolsFolderPath() const
{
    return _options.toolsFolder.isEmpty() ? Platform::toolsFolder() : _options.toolsFolder;
}

void DownloadManager::_appendEntry(const DownloadEntry &entry)
{
    _appendEntries({entry});
}

void DownloadManager::_appendEntries(const QList<DownloadEntry> &entries)
{
    if (entries.isEmpty())
        return;
    const int first = static_cast<int>(_downloads.size());
    _downloads.append(entries);
    for (int i = first; _idIndexValid && i < _downloads.size(); ++i) {
        const QString id = _downloads.at(i).id();
        if (!_idIndex.contains(id))
            _idIndex.insert(id, i);
    }
    Q_EMIT entriesAppended(first, static_cast<int>(entries.size()));
}

void DownloadManager::_changed(int index)
{
    Q_EMIT entryChanged(index);
    if (onUpdate)
        onUpdate();
}

QCoro::Task<> DownloadManager::addDownload(QString url)
{
    QPointer<DownloadManager> self(this);
    if (url.contains(QLatin1String("playlist?list="))) {
        const QUrlQuery query(QUrl(url).query());
        const QString playlistId = query.queryItemValue(QStringLiteral("list"), QUrl::FullyDecoded);
        if (playlistId.isEmpty()) {
            consoleLine(QStringLiteral("Invalid playlist URL"));
        } else {
            co_await _addPlaylistDownload(playlistId);
            if (!self)
                co_return;
        }
    } else {
        const std::optional<MediaMetadata> metadata = co_await _fetchMetadata(url);
        if (!self)
            co_return;
        consoleLine(QStringLiteral("Metadata: ")
                    + (metadata ? QString::fromUtf8(QJsonDocument(metadata->toJson()).toJson(QJsonDocument::Compact))
                                : QStringLiteral("null")));

        DownloadEntry entry;
        const QString id = _makeId();
        entry.insert(QStringLiteral("id"), id);
        entry.insert(QStringLiteral("file"), metadata ? metadata->title : QStringLiteral("Unknown"));
        entry.insert(QStringLiteral("duration"), metadata ? metadata->duration : QStringLiteral("--:--"));
        entry.insert(QStringLiteral("quality"), QStringLiteral("N/A"));
        entry.insert(QStringLiteral("status"), QStringLiteral("Starting..."));
        entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
        entry.insert(QStringLiteral("thumbnail"), metadata ? metadata->thumbnailUrl : placeholderThumbnail);
        entry.insert(QStringLiteral("url"), url);
        _appendEntry(entry);
        _downloadQueue.append(QueueEntry{id, url, {}, std::nullopt});
    }
    if (onUpdate)
        onUpdate();
    if (!_isDownloading)
        _startNextDownload();
}

QCoro::Task<QString> DownloadManager::setupExecutables()
{
    const QString folder = _toolsFolderPath();
    if (!QDir().mkpath(folder))
        throw QuorError(QStringLiteral("The tools folder %1 could not be created").arg(folder));
    co_await Platform::hideFolder(folder);
    co_return folder;
}

QCoro::Task<std::optional<QString>> DownloadManager::_findYtDlp()
{
    const QString ytDlp = Platform::toolPath(co_await setupExecutables(), Platform::Tool::YtDlp);
    if (!QFileInfo(ytDlp).isFile()) {
        consoleLine(QStringLiteral("yt-dlp not found at ") + ytDlp);
        co_return std::nullopt;
    }
    co_return ytDlp;
}

QCoro::Task<DownloadPrefs> DownloadManager::_loadDownloadPrefs()
{
    co_return DownloadPrefs::fromPreferences(Preferences::instance());
}

QCoro::Task<std::optional<MediaMetadata>> DownloadManager::_fetchMetadata(QString url)
{
    const auto timeLimit = _options.metadataTimeLimit; // the engine may be gone after a wait
    try {
        const std::optional<QString> ytDlp = co_await _findYtDlp();
        if (!ytDlp)
            co_return std::nullopt;
        const ProcessResult result = co_await runToCompletion(*ytDlp, YtDlpCommands::metadata(url), timeLimit);
        const QString output = QString::fromLocal8Bit(result.standardOutput);
        if (result.crashed || result.exitCode != 0) {
            consoleLine(QStringLiteral("yt-dlp command failed with exit code %1: %2")
                            .arg(result.exitCode)
                            .arg(QString::fromLocal8Bit(result.standardError).trimmed()));
            co_return std::nullopt;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(output.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw QuorError(parseError.errorString());
        if (!document.isObject())
            throw QuorError(QStringLiteral("yt-dlp did not describe the address as an object"));
        const QJsonObject json = document.object();
        MediaMetadata metadata;
        metadata.title = memberText(json, QStringLiteral("title")).value_or(QStringLiteral("Unknown Title"));
        metadata.thumbnailUrl = memberText(json, QStringLiteral("thumbnail")).value_or(QString());
        metadata.duration = _formatDuration(json.value(QStringLiteral("duration")));
        metadata.description = memberText(json, QStringLiteral("description")).value_or(QString());
        metadata.uploader = memberText(json, QStringLiteral("uploader")).value_or(QStringLiteral("Unknown Uploader"));
        co_return metadata;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error fetching metadata: ") + errorText(error));
        co_return std::nullopt;
    }
}

QString DownloadManager::_formatDuration(const QJsonValue &seconds)
{
    if (!seconds.isDouble())
        return QStringLiteral("--:--");
    const double value = seconds.toDouble();
    if (!std::isfinite(value) || value < 0 || value > 9.0e15)
        return QStringLiteral("--:--");
    const qint64 total = static_cast<qint64>(value);
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString hours = two(total / 3600);
    const QString minutes = two((total % 3600) / 60);
    const QString secs = two(total % 60);
    if (hours == QLatin1String("00"))
        return minutes + QLatin1Char(':') + secs;
    return hours + QLatin1Char(':') + minutes + QLatin1Char(':') + secs;
}

QCoro::Task<> DownloadManager::_startNextDownload()
{
    if (_downloadQueue.isEmpty()) {
        _isDownloading = false;
        co_return;
    }
    _isDownloading = true;
    const QueueEntry job = _downloadQueue.takeFirst();

    QPointer<DownloadManager> self(this);
    std::optional<QString> failure;
    try {
        co_await _runDownload(job);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (failure)
        consoleLine(QStringLiteral("Download %1 ended with an error: %2").arg(job.id, *failure));

    co_await QCoro::sleepFor(_options.pauseBetweenDownloads);
    if (!self)
        co_return;
    _startNextDownload();
}

QString DownloadManager::_sourceAddress(const QString &url, const QString &videoId)
{
    if (!url.isEmpty())
        return url;
    if (!videoId.isEmpty())
        return AppSettings::videoSiteUrl() + QStringLiteral("/watch?v=") + QString::fromUtf8(QUrl::toPercentEncoding(videoId));
    return QString();
}

QCoro::Task<> DownloadManager::_runDownload(QueueEntry job)
{
    QPointer<DownloadManager> self(this);
    const QString id = job.id;
    const QString address = _sourceAddress(job.url, job.videoId);

    const QString tools = co_await setupExecutables();
    if (!self)
        co_return;
    const QString ytDlp = Platform::toolPath(tools, Platform::Tool::YtDlp);
    const QString ffmpeg = Platform::toolPath(tools, Platform::Tool::Ffmpeg);

    const DownloadPrefs prefs = co_await _loadDownloadPrefs();
    if (!self)
        co_return;

    const QString folder = prefs.downloadFolder();
    if (!QDir().mkpath(folder))
        throw QuorError(QStringLiteral("The download folder %1 could not be created").arg(folder));
    const QString outputFolder = _outputFolder(folder, job.playlistTitle);
    const QStringList arguments = YtDlpCommands::download(prefs, ffmpeg, _outputTemplate(outputFolder), address);

    if (!QFileInfo(ytDlp).isFile()) {
        consoleLine(QStringLiteral("yt-dlp not found at ") + ytDlp);
        co_return;
    }
    if (!QFileInfo(ffmpeg).isFile()) {
        consoleLine(QStringLiteral("ffmpeg not found at ") + ffmpeg);
        co_return;
    }

    // A later resume continues in the same folder, whatever the preferences say by then.
    if (const int index = indexOf(id); index >= 0)
        _downloads[index].insert(QStringLiteral("outputFolder"), outputFolder);

    const RunOutcome outcome = co_await _runProcess(id, ytDlp, arguments);
    if (!self)
        co_return;
    _finishRun(id, outcome);
    co_await saveDownloadHistory();
}

QCoro::Task<DownloadManager::RunOutcome> DownloadManager::_runProcess(QString id, QString program, QStringList arguments)
{
    QPointer<DownloadManager> self(this);
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    Platform::startInOwnProcessGroup(*process);
    auto output = std::make_shared<LineBuffer>();
    auto errors = std::make_shared<LineBuffer>();
    const auto readOutput = [this, process, id, output] {
        for (const QString &line : output->append(process->readAllStandardOutput()))
            _handleProgress(id, line);
    };
    const auto readErrors = [process, errors] {
        for (const QString &line : errors->append(process->readAllStandardError()))
            consoleLine(QStringLiteral("STDERR: ") + line);
    };
    connect(process, &QProcess::readyReadStandardOutput, this, readOutput);
    connect(process, &QProcess::readyReadStandardError, this, readErrors);
    _activeProcesses.insert(id, ActiveProcess{process, false});

    // Whatever happens below, the process leaves the registry and is deleted once it has ended.
    const auto release = [this, id, process] {
        const auto active = _activeProcesses.constFind(id);
        if (active != _activeProcesses.cend() && active->process == process)
            _activeProcesses.erase(active);
        process->disconnect(this);
        process->deleteLater();
    };

    const bool started = co_await qCoro(*process).start();
    if (!self)
        co_return RunOutcome{};
    if (!started) {
        const QString reason = process->errorString();
        release();
        throw QuorError(QStringLiteral("yt-dlp could not be started: ") + reason);
    }
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(process, &QProcess::finished);
    if (!self)
        co_return RunOutcome{};

    // Whatever arrived with the end, and a last line without a line end.
    readOutput();
    readErrors();
    for (const QString &line : output->finish())
        _handleProgress(id, line);
    for (const QString &line : errors->finish())
        consoleLine(QStringLiteral("STDERR: ") + line);

    RunOutcome outcome;
    const auto active = _activeProcesses.constFind(id);
    outcome.stopRequested = active != _activeProcesses.cend() && active->process == process && active->stopRequested;
    outcome.succeeded = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    release();
    co_return outcome;
}

void DownloadManager::_finishRun(const QString &id, const RunOutcome &outcome)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    DownloadEntry &entry = _downloads[index];
    // A download stopped by pause or stop keeps the word it was given.
    if (!outcome.stopRequested)
        entry.setStatus(outcome.succeeded ? QStringLiteral("Completed") : QStringLiteral("Failed"));
    entry.setProgress(std::nullopt);
    _changed(index);
}

QString DownloadManager::_outputFolder(const QString &downloadFolder, const std::optional<QString> &playlistTitle)
{
    const QString playlistFolder = playlistTitle ? safeFolderName(*playlistTitle) : QString();
    return playlistFolder.isEmpty() ? downloadFolder : QDir(downloadFolder).filePath(playlistFolder);
}

QString DownloadManager::_outputTemplate(const QString &outputFolder)
{
    return escapeOutputTemplate(outputFolder) + QStringLiteral("/%(title)s.%(ext)s");
}

void DownloadManager::_handleProgress(const QString &id, const QString &line)
{
    const QString text = line.trimmed();
    if (text.isEmpty())
        return;
    const int index = indexOf(id);
    if (index < 0)
        return;
    const std::optional<double> percent = Progress::parse(text);
    if (!percent)
        return;
    DownloadEntry &entry = _downloads[index];
    entry.setProgress(*percent);
    entry.setStatus(Progress::statusText(*percent));
    _changed(index);
}
