// First-run provisioning of the tools: a script of stages over the release lookup, verified
// downloads, system tools and the archive extractor.

#include "tools/ToolProvisioner.h"

#include "base/AppSettings.h"
#include "base/BackgroundTask.h"
#include "base/Platform.h"
#include "base/QuorError.h"
#include "net/DigestText.h"
#include "net/HttpTransfer.h"
#include "net/TrustedSource.h"
#include "net/VerifiedDownload.h"
#include "tools/ArchiveExtractor.h"
#include "tools/ProvisioningError.h"
#include "tools/SystemTools.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <optional>

namespace {

// Release answers, checksum lists and digest files are small; anything bigger is not one.
constexpr qint64 MaxAnswerBytes = 16LL * 1024 * 1024;
constexpr qint64 MaxDigestFileBytes = 64LL * 1024;

// Suffixes are appended directly to the folder path to name the archive, so "/opt/tools/" would
// give "/opt/tools/.zip", inside the folder, instead of "/opt/tools.zip". Repeated separators of
// both kinds go, but a path of one character, such as "/", is kept.
QString withoutTrailingSeparators(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

// The archive lies beside the tools folder, named after it: "<tools folder>.zip", or
// "<tools folder>.tar.xz" for a build published as such.
QString archiveFilePath(const QString &toolsFolder, const QString &archiveUrl)
{
    // Only the file name in the address is looked at, so a query does not hide the ending:
    // "ffmpeg.tar.xz?x=1" still gives ".tar.xz". Every other address, an empty one included, gives
    // ".zip".
    const bool tarXz = QUrl(archiveUrl).fileName().endsWith(QLatin1String(".tar.xz"));
    return toolsFolder + (tarXz ? QStringLiteral(".tar.xz") : QStringLiteral(".zip"));
}

// The transfer limits of the provisioner's options, with a size cap for answers held in memory.
HttpTransfer::Options transferOptions(const ToolProvisioner::Options &options, qint64 maxBytes = -1)
{
    return {.stallTimeout = options.stallTimeout, .maxRedirects = options.maxRedirects, .maxBytes = maxBytes};
}

void makeToolExecutable(const QString &path)
{
    if (!Platform::makeExecutable(path))
        throw QuorError(QStringLiteral("Cannot make %1 executable.").arg(path));
}

// Creates the tools folder when it is missing, and makes sure a file can be written in it, before
// anything is fetched.
void requireWritableFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw ProvisioningError::folderNotWritable(folder, QStringLiteral("Cannot create folder %1").arg(folder));
    // The X's are replaced to make a unique name, and the file is deleted when the probe goes out
    // of scope. The flush matters because write() may only fill a buffer, so a full disk may not
    // show before it.
    QTemporaryFile probe(folder + QStringLiteral("/.write-test-XXXXXX"));
    if (!probe.open() || probe.write("test") != 4 || !probe.flush())
        throw ProvisioningError::folderNotWritable(
            folder, QStringLiteral("Cannot write in folder %1: %2").arg(folder, probe.errorString()));
}

} // namespace

ToolProvisioner::ToolProvisioner(QObject *parent)
    : ToolProvisioner(Options(), parent)
{
}

ToolProvisioner::ToolProvisioner(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

void ToolProvisioner::setStage(const QString &text, double progress)
{
    Q_EMIT stageChanged(text, progress);
}

// Both paths are taken by value because the coroutine outlives the call that started it. Whatever
// setUpTools() throws as a std::exception is turned here into a ProvisioningError, worded for the
// tool m_fetching names at that moment.
QCoro::Task<> ToolProvisioner::_setupExecutables(QString toolsFolder, QString ytDlpPath)
{
    // A value left by an earlier run that failed would otherwise blame its tool for a failure that
    // comes before the first fetch.
    m_fetching.clear();
    try {
        co_await setUpTools(std::move(toolsFolder), std::move(ytDlpPath));
    } catch (const std::exception &error) {
        throw ProvisioningError::whileFetching(m_fetching, error);
    }
}

// The order is: check the folder, settle the source of ffmpeg, fetch yt-dlp, then link or unpack
// ffmpeg and ffprobe, and last delete the archive. The first failure ends the run, and files put
// in place by earlier steps stay there.
QCoro::Task<> ToolProvisioner::setUpTools(QString toolsFolder, QString ytDlpPath)
{
    toolsFolder = withoutTrailingSeparators(toolsFolder);
    requireWritableFolder(toolsFolder);

    // Where ffmpeg will come from is known before anything is fetched. Linux has no built-in
    // archive (the static builds publish no digest): without an installed ffmpeg, one must be
    // configured, or the package installed.
    const QString archiveUrl = AppSettings::ffmpegArchiveUrl();
    std::optional<SystemTools::Found> system;
    // The tools folder is excluded from the search because it may itself be on PATH. Its own
    // ffmpeg would then be found, and the link made below would point to itself.
    if (m_options.useSystemTools)
        system = SystemTools::find(m_options.systemToolFolders, toolsFolder);
    if (!system && archiveUrl.isEmpty())
        throw ProvisioningError::noFfmpeg(QStringLiteral("ffmpeg and ffprobe are not both installed on this system (on "
                                                         "PATH), and no ffmpeg archive is configured "
                                                         "(QUOR_FFMPEG_ARCHIVE_URL)."));

    setStage(QStringLiteral("Downloading Assets..."), 0.1);
    // Set before the lookup, so that a failure to find the release is also worded for yt-dlp.
    m_fetching = QStringLiteral("yt-dlp");
    const ReleaseAsset ytDlp = co_await _getYtDlpDownloadUrl();
    co_await _downloadFile(ytDlp.downloadUrl, ytDlpPath, ytDlp.sha256);
    makeToolExecutable(ytDlpPath);

    setStage(QStringLiteral("Setup Environment..."), 0.5);
    m_fetching = QStringLiteral("ffmpeg");
    // The path is worked out even when system tools are linked, because the cleanup below uses it
    // to delete an archive that an earlier run left. With no archive configured it ends in ".zip".
    const QString archivePath = archiveFilePath(toolsFolder, archiveUrl);
    if (system) {
        SystemTools::link(system->ffmpeg, Platform::toolPath(toolsFolder, Platform::Tool::Ffmpeg));
        SystemTools::link(system->ffprobe, Platform::toolPath(toolsFolder, Platform::Tool::Ffprobe));
    } else {
        // The digest is settled before the archive is fetched, so a missing one ends the run
        // without a large download.
        const QString digest = co_await ffmpegArchiveDigest(archiveUrl);
        co_await _downloadFile(archiveUrl, archivePath, digest);
        co_await _unzipAndMoveFiles(archivePath, toolsFolder);
    }

    setStage(QStringLiteral("Cleaning up temporary files..."), 0.9);
    // From here a failure concerns the leftover archive and no longer the fetching of a tool.
    m_fetching.clear();
    // A missing archive is normal when the tools were linked; one that exists but cannot be
    // deleted fails the whole setup.
    QFile archive(archivePath);
    if (archive.exists() && !archive.remove())
        throw QuorError(QStringLiteral("Cannot delete file %1: %2").arg(archivePath, archive.errorString()));

    setStage(QStringLiteral("Setup complete!"), 1.0);
}

std::optional<SystemTools::Found> ToolProvisioner::installedTools(const QString &toolsFolder) const
{
    if (!m_options.useSystemTools)
        return std::nullopt;
    std::optional<SystemTools::Found> found =
        SystemTools::find(m_options.systemToolFolders, withoutTrailingSeparators(toolsFolder));
    // find() also succeeds without yt-dlp, which is enough for setUpTools() because that fetches
    // yt-dlp itself. Here nothing is fetched, so all three must be present.
    if (!found || found->ytDlp.isEmpty())
        return std::nullopt;
    return found;
}

void ToolProvisioner::useInstalledTools(QString toolsFolder, const SystemTools::Found &tools) const
{
    toolsFolder = withoutTrailingSeparators(toolsFolder);
    // The paths come from the caller, so they are checked again before anything in the tools
    // folder is touched.
    if (tools.ytDlp.isEmpty() || tools.ffmpeg.isEmpty() || tools.ffprobe.isEmpty())
        throw ProvisioningError(ProvisioningError::Reason::Other,
                                QStringLiteral("yt-dlp, ffmpeg and ffprobe are not all installed on this system."),
                                QStringLiteral("Only these were found: %1")
                                    .arg(QStringList{tools.ytDlp, tools.ffmpeg, tools.ffprobe}.join(QLatin1Char(' '))));
    requireWritableFolder(toolsFolder);
    // The sources are known to be set, so a failure to link is reported as a problem with the
    // tools folder, with the text of the link error as its detail.
    try {
        SystemTools::link(tools.ytDlp, Platform::toolPath(toolsFolder, Platform::Tool::YtDlp));
        SystemTools::link(tools.ffmpeg, Platform::toolPath(toolsFolder, Platform::Tool::Ffmpeg));
        SystemTools::link(tools.ffprobe, Platform::toolPath(toolsFolder, Platform::Tool::Ffprobe));
    } catch (const std::exception &error) {
        throw ProvisioningError::folderNotWritable(toolsFolder, errorText(error));
    }
    // An archive left beside the folder by a failed fetch is of no use any more.
    for (const QString &suffix : {QStringLiteral(".zip"), QStringLiteral(".tar.xz")})
        QFile::remove(toolsFolder + suffix);
}

QCoro::Task<ReleaseAsset> ToolProvisioner::_getYtDlpDownloadUrl()
{
    // An empty name means that there is no asset for this processor, which ends the lookup before
    // any request is made.
    const QString assetName = Platform::ytDlpReleaseAssetName();
    if (assetName.isEmpty())
        throw QuorError(QStringLiteral("yt-dlp publishes no build for this processor (%1).")
                            .arg(QSysInfo::currentCpuArchitecture()));

    // The same transfer, with the same size cap, serves the release answer and, when it is needed,
    // the checksum list.
    HttpTransfer transfer(transferOptions(m_options, MaxAnswerBytes));
    const QString lookupUrl = AppSettings::releaseApiUrl() + QStringLiteral("/repos/yt-dlp/yt-dlp/releases/latest");
    // The answer and the checksum list name the trusted digest: both come over HTTPS.
    requireTrustedSource(lookupUrl);
    const HttpTransfer::Answer answer = co_await transfer.fetch(lookupUrl);
    const ReleaseAnswer release = ReleaseAnswer::parse(answer.body, answer.contentType);

    std::optional<ReleaseAsset> asset = release.asset(assetName);
    if (!asset)
        throw QuorError(QStringLiteral("Exception: %1 not found").arg(assetName));
    // The asset's own digest wins, and the list costs a second request only when there is none.
    // When the release has no list either, the digest stays empty and the asset is still returned,
    // so a caller must not take a digest for granted.
    if (asset->sha256.isEmpty()) {
        if (const std::optional<ReleaseAsset> checksums = release.asset(QStringLiteral("SHA2-256SUMS"))) {
            requireTrustedSource(checksums->downloadUrl);
            const HttpTransfer::Answer list = co_await transfer.fetch(checksums->downloadUrl);
            asset->sha256 = DigestText::fromChecksumList(list.body, assetName);
        }
    }
    co_return *asset;
}

// The transfer is a local of the coroutine and so lives until the download has ended. No size cap
// is set here, unlike for the answers held in memory.
QCoro::Task<> ToolProvisioner::_downloadFile(QString url, QString destination, QString expectedSha256)
{
    HttpTransfer transfer(transferOptions(m_options));
    co_await downloadVerified(transfer, url, destination, expectedSha256);
}

QCoro::Task<> ToolProvisioner::_unzipAndMoveFiles(QString archivePath, QString toolsFolder)
{
    // Only ffmpeg and ffprobe are asked for, by their file names on this platform, with the size
    // limit for a single entry taken from the options.
    const ArchiveExtractor extractor(
        {Platform::toolFileName(Platform::Tool::Ffmpeg), Platform::toolFileName(Platform::Tool::Ffprobe)},
        m_options.maxArchiveEntryBytes);
    // The extractor and both paths are captured by value, so the worker thread uses its own copies
    // and nothing in the coroutine's frame.
    auto extract = [extractor, archivePath, toolsFolder] { return extractor.extract(archivePath, toolsFolder); };
    const QFuture<QStringList> extracted = runInBackground(std::move(extract));
    const QStringList written = co_await extracted;
    // The extractor reports names relative to the tools folder, and each is marked executable once
    // the coroutine has resumed.
    for (const QString &name : written)
        makeToolExecutable(QDir(toolsFolder).filePath(name));
}

// A configured digest comes first, and only without one is the digest file beside the archive
// fetched. The result is never empty: each way of not finding a digest throws.
QCoro::Task<QString> ToolProvisioner::ffmpegArchiveDigest(QString archiveUrl)
{
    const QString configured = AppSettings::ffmpegArchiveSha256();
    if (!configured.isEmpty()) {
        // A configured value that is no digest stops the setup. Falling through to the published
        // file would quietly ignore what was configured.
        const QString digest = DigestText::sha256(configured);
        if (digest.isEmpty())
            throw QuorError(QStringLiteral("The SHA-256 digest configured for %1 is not a SHA-256 digest: %2")
                                .arg(archiveUrl, configured));
        co_return digest;
    }

    QUrl digestUrl(archiveUrl);
    // The suffix goes on the path and not on the whole address, so a query stays behind it:
    // "f.zip?x=1" becomes "f.zip.sha256?x=1". The path is read and set in decoded form, so that
    // percent escapes are not encoded twice.
    digestUrl.setPath(digestUrl.path(QUrl::FullyDecoded) + QStringLiteral(".sha256"), QUrl::DecodedMode);
    // The digest decides whether the archive is accepted, so its own address is checked before any
    // request goes out.
    if (!isTrustedSource(digestUrl))
        throw DigestRefused(QStringLiteral("There is no trusted SHA-256 digest for %1: none is configured, and %2 "
                                           "would not come over HTTPS.")
                                .arg(archiveUrl, digestUrl.toString()),
                            DigestRefused::Why::NoTrustedDigest);
    HttpTransfer transfer(transferOptions(m_options, MaxDigestFileBytes));
    const QString digestAddress = digestUrl.toString();
    HttpTransfer::Answer answer;
    try {
        answer = co_await transfer.fetch(digestAddress);
    } catch (const std::exception &error) {
        const QString text =
            QStringLiteral("There is no trusted SHA-256 digest for %1: %2").arg(archiveUrl, errorText(error));
        // No way to the host is worded as such; an answer without the digest file means none is published.
        const auto *failed = dynamic_cast<const TransferFailed *>(&error);
        // An HTTP status such as 404, a failure of kind Other and an exception that is no
        // TransferFailed all end as a refused digest. The remaining kinds are thrown again with
        // their kind, address and status kept, so that the caller can still tell them apart.
        if (failed && failed->kind() != TransferFailed::Kind::HttpStatus
            && failed->kind() != TransferFailed::Kind::Other)
            throw TransferFailed(text, failed->kind(), failed->url(), failed->status());
        throw DigestRefused(text, DigestRefused::Why::NoTrustedDigest);
    }
    const QString digest = DigestText::fromDigestFile(answer.body);
    // A server may answer with something else, such as a web page, from which no digest can be
    // read.
    if (digest.isEmpty())
        throw DigestRefused(
            QStringLiteral("There is no trusted SHA-256 digest for %1: %2 holds none.").arg(archiveUrl, digestAddress),
            DigestRefused::Why::NoTrustedDigest);
    co_return digest;
}
