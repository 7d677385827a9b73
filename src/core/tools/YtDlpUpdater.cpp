// Keeping yt-dlp current: the release lookup, a verified download, a trial run and a swap in one
// step, once the download engine is idle.

#include "tools/YtDlpUpdater.h"

#include "base/Console.h"
#include "base/Platform.h"
#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "base/QuorError.h"
#include "base/ReplaceFile.h"
#include "tools/ReleaseAnswer.h"
#include "tools/ToolProvisioner.h"
#include "tools/ToolVersions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

using Result = YtDlpUpdater::Result;

Result skipped(const QString &reason)
{
    return {Result::Kind::Skipped, QString(), reason};
}

// A name beside yt-dlp in the tools folder: "yt-dlp<infix>" (before ".exe" on Windows), with a
// leading dot when it is only a step on the way.
QString besideYtDlp(const QString &toolsFolder, const QString &infix, bool scratch)
{
    const QFileInfo tool(Platform::toolFileName(Platform::Tool::YtDlp));
    const QString suffix = tool.suffix().isEmpty() ? QString() : QLatin1Char('.') + tool.suffix();
    return QDir(toolsFolder)
        .filePath((scratch ? QStringLiteral(".") : QString()) + tool.completeBaseName() + infix + suffix);
}

// On unless the preference says "false".
bool automaticChecksOn(const Preferences &preferences)
{
    const QString value = preferences.text(PreferenceKeys::ytDlpAutoUpdate, QString()).trimmed();
    return value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

void removeEntry(const QString &path)
{
    std::error_code ignored;
    std::filesystem::remove(nativePath(path), ignored);
}

// Keeps what `current` is (a file, or a link to the same place as the link) under `previous`,
// made under `scratch` first and then moved there in one step.
void keepAsPrevious(const QString &current, const QString &previous, const QString &scratch)
{
    removeEntry(scratch);
    std::error_code error;
    if (QFileInfo(current).isSymLink()) {
        std::filesystem::copy_symlink(nativePath(current), nativePath(scratch), error);
    } else {
        // A second name for the same file costs nothing; a copy where the file system has no such names.
        std::filesystem::create_hard_link(nativePath(current), nativePath(scratch), error);
        if (error) {
            error.clear();
            std::filesystem::copy_file(nativePath(current), nativePath(scratch), error);
        }
    }
    if (error) {
        removeEntry(scratch);
        throw QuorError(QStringLiteral("Cannot keep the old yt-dlp as %1: %2")
                            .arg(previous, QString::fromStdString(error.message())));
    }
    try {
        replaceFile(scratch, previous);
    } catch (...) {
        removeEntry(scratch);
        throw;
    }
}

} // namespace

YtDlpUpdater::YtDlpUpdater(QObject *parent)
    : YtDlpUpdater(Options(), parent)
{
}

YtDlpUpdater::YtDlpUpdater(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

// A check waiting for the engine wakes, finds the updater gone and deletes its download.
YtDlpUpdater::~YtDlpUpdater()
{
    engineIdle();
}

qint64 YtDlpUpdater::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch();
}

bool YtDlpUpdater::isEngineIdle() const
{
    return !m_options.isEngineIdle || m_options.isEngineIdle();
}

void YtDlpUpdater::engineIdle()
{
    if (const std::shared_ptr<QPromise<void>> notice = std::exchange(m_idleNotice, nullptr))
        notice->finish();
}

QCoro::Task<> YtDlpUpdater::nextEngineIdle()
{
    if (!m_idleNotice) {
        m_idleNotice = std::make_shared<QPromise<void>>();
        m_idleNotice->start();
    }
    const QFuture<void> notice = m_idleNotice->future();
    co_await notice;
}

QCoro::Task<YtDlpUpdater::Result> YtDlpUpdater::checkNow()
{
    return check();
}

QCoro::Task<YtDlpUpdater::Result> YtDlpUpdater::checkIfDue()
{
    return checkWhenDue(m_options.checkInterval);
}

QCoro::Task<YtDlpUpdater::Result> YtDlpUpdater::checkAfterFailure()
{
    return checkWhenDue(m_options.failureCheckInterval);
}

QCoro::Task<YtDlpUpdater::Result> YtDlpUpdater::checkWhenDue(std::chrono::milliseconds interval)
{
    const Preferences &preferences = Preferences::instance();
    if (!automaticChecksOn(preferences))
        co_return skipped(QStringLiteral("automatic yt-dlp updates are switched off"));
    // A last check in the future (the clock was set back) does not keep checks away.
    const std::optional<qint64> last = preferences.integer(PreferenceKeys::ytDlpLastUpdateCheck);
    const qint64 time = now();
    if (last && *last <= time && time - *last < interval.count())
        co_return skipped(QStringLiteral("yt-dlp was checked recently"));
    co_return co_await check();
}

QCoro::Task<YtDlpUpdater::Result> YtDlpUpdater::check()
{
    if (m_checking)
        co_return skipped(QStringLiteral("a yt-dlp update check is already running"));
    QPointer<YtDlpUpdater> self(this);
    m_checking = true;

    const QString toolsFolder = m_options.toolsFolder.isEmpty() ? Platform::toolsFolder() : m_options.toolsFolder;
    const QString current = Platform::toolPath(toolsFolder, Platform::Tool::YtDlp);
    const std::chrono::milliseconds versionTimeLimit = m_options.versionTimeLimit;
    Result result;
    try {
        if (!QFileInfo(current).isFile())
            throw QuorError(QStringLiteral("there is no yt-dlp at %1").arg(current));
        std::optional<QString> installed;
        try {
            installed = co_await ToolVersions::ytDlpVersion(current, versionTimeLimit);
        } catch (const std::exception &error) {
            // A yt-dlp that does not work is replaced by the latest one that does.
            consoleLine(QStringLiteral("The installed yt-dlp reports no version: ") + errorText(error));
        }
        if (!self)
            co_return skipped(QStringLiteral("the yt-dlp updater has ended"));
        // From here on it counts as a check, whatever its outcome.
        Preferences::instance().setInteger(PreferenceKeys::ytDlpLastUpdateCheck, now());
        const QString version = co_await update(installed.value_or(QString()));
        if (version.isEmpty())
            result = {Result::Kind::UpToDate, installed.value_or(QString()), QString()};
        else
            result = {Result::Kind::Updated, version, QString()};
    } catch (const std::exception &error) {
        result = {Result::Kind::Failed, QString(), errorText(error)};
    }

    switch (result.kind) {
    case Result::Kind::Updated:
        consoleLine(QStringLiteral("yt-dlp updated to %1").arg(result.version));
        break;
    case Result::Kind::UpToDate:
        consoleLine(QStringLiteral("yt-dlp %1 is up to date").arg(result.version));
        break;
    case Result::Kind::Failed:
        consoleLine(QStringLiteral("yt-dlp update failed: ") + result.reason);
        break;
    case Result::Kind::Skipped:
        break;
    }
    if (self) {
        m_checking = false;
        if (result.kind == Result::Kind::Updated)
            Q_EMIT updated(result.version);
    }
    co_return result;
}

// Yields the new version once it is in place, or an empty text when the latest release is not
// newer than `installed` (empty: the installed yt-dlp reports none). Throws QuorError.
QCoro::Task<QString> YtDlpUpdater::update(QString installed)
{
    QPointer<YtDlpUpdater> self(this);
    const QString toolsFolder = m_options.toolsFolder.isEmpty() ? Platform::toolsFolder() : m_options.toolsFolder;
    const QString current = Platform::toolPath(toolsFolder, Platform::Tool::YtDlp);
    const QString fresh = besideYtDlp(toolsFolder, QStringLiteral(".new"), true);
    const std::chrono::milliseconds versionTimeLimit = m_options.versionTimeLimit;
    const std::function<bool()> engineIsIdle = [self] { return !self || self->isEngineIdle(); };

    ToolProvisioner::Options transfer;
    transfer.stallTimeout = m_options.stallTimeout;
    ToolProvisioner provisioner(transfer);
    const ReleaseAsset latest = co_await provisioner._getYtDlpDownloadUrl();
    if (latest.tag.isEmpty())
        throw QuorError(QStringLiteral("the latest yt-dlp release names no version (\"tag_name\")"));
    if (!ToolVersions::parts(latest.tag))
        throw QuorError(QStringLiteral("the latest yt-dlp release's tag is not a version: %1").arg(latest.tag));
    if (!installed.isEmpty() && !ToolVersions::isNewer(latest.tag, installed))
        co_return QString();

    // Whatever happens from here, no download of ours stays behind but the one put in place.
    removeEntry(fresh);
    try {
        co_await provisioner._downloadFile(latest.downloadUrl, fresh, latest.sha256);
        if (!Platform::makeExecutable(fresh))
            throw QuorError(QStringLiteral("cannot make %1 executable").arg(fresh));
        QString version;
        try {
            version = co_await ToolVersions::ytDlpVersion(fresh, versionTimeLimit);
        } catch (const std::exception &error) {
            throw QuorError(QStringLiteral("the downloaded yt-dlp %1 does not run (%2), so it was not kept")
                                .arg(latest.tag, errorText(error)));
        }
        if (!installed.isEmpty() && !ToolVersions::isNewer(version, installed))
            throw QuorError(QStringLiteral("the downloaded yt-dlp reports version %1, not newer than the installed "
                                           "%2, so it was not kept")
                                .arg(version, installed));
        // The swap waits until no download needs the old yt-dlp; it is then made without a pause.
        while (self && !engineIsIdle()) {
            Q_EMIT self->swapWaiting();
            co_await self->nextEngineIdle();
        }
        if (!self)
            throw QuorError(QStringLiteral("the application ended before the new yt-dlp could be put in place"));
        keepAsPrevious(current, besideYtDlp(toolsFolder, QStringLiteral(".previous"), false),
                       besideYtDlp(toolsFolder, QStringLiteral(".previous.new"), true));
        replaceFile(fresh, current);
        co_return version;
    } catch (...) {
        removeEntry(fresh);
        throw;
    }
}
