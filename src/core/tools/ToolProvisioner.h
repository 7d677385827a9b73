// First-run provisioning of yt-dlp, ffmpeg and ffprobe into the tools folder.
#pragma once

#include "tools/ReleaseAnswer.h"
#include "tools/SystemTools.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// Puts yt-dlp, ffmpeg and ffprobe into the tools folder on the first start, reporting its stages.
//
// yt-dlp comes from the latest release of yt-dlp/yt-dlp (the asset that runs on this system),
// checked against the release's own digest for it. ffmpeg and ffprobe are linked from the system
// where the platform provides them (Linux, both on PATH), otherwise unpacked from the configured
// build archive, checked against its configured digest or the digest file published beside it.
// Linux has no built-in archive: without an installed ffmpeg and a configured archive the start
// asks for the package. Nothing unchecked is ever put in place, and nothing is fetched in the
// clear from another machine (TrustedSource.h). Every failure is a ProvisioningError, worded for
// the person at the desk. When fetching fails, the yt-dlp, ffmpeg and ffprobe installed on the
// system (Linux) can be linked in instead: installedTools() and useInstalledTools(). The object
// must outlive a running _setupExecutables().
class ToolProvisioner : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // A transfer that brings no data for this long fails.
        std::chrono::milliseconds stallTimeout = std::chrono::seconds(60);
        int maxRedirects = 10;
        // Linux: link ffmpeg and ffprobe installed on the system instead of downloading a build,
        // and offer the installed yt-dlp, ffmpeg and ffprobe when fetching fails.
        bool useSystemTools = true;
        // Where to look for them; empty means PATH.
        QStringList systemToolFolders;
        // Larger archive entries are refused.
        qint64 maxArchiveEntryBytes = 512LL * 1024 * 1024;
    };

    explicit ToolProvisioner(QObject *parent = nullptr);
    explicit ToolProvisioner(Options options, QObject *parent = nullptr);

    // Fetches all three tools, whichever was missing, replacing files already there. Completes
    // when all are in place and the archive is gone; throws ProvisioningError with the first
    // failure (its message() the failing step's own text).
    QCoro::Task<> _setupExecutables(QString toolsFolder, QString ytDlpPath);

    // yt-dlp, ffmpeg and ffprobe as installed on this system, when all three are and the options
    // let system tools be used (Linux only); programs inside `toolsFolder` do not count.
    std::optional<SystemTools::Found> installedTools(const QString &toolsFolder) const;

    // Puts links to the installed tools into the tools folder in place of whatever is there, and
    // removes an archive left from a failed fetch. Throws ProvisioningError.
    void useInstalledTools(QString toolsFolder, const SystemTools::Found &tools) const;

    // The latest release's yt-dlp asset for this system, with its trusted digest: the asset's own
    // "digest", or else its line in the release's "SHA2-256SUMS" (empty when neither has one).
    QCoro::Task<ReleaseAsset> _getYtDlpDownloadUrl();

    // Downloads `url` to `destination`, verified against `expectedSha256`.
    QCoro::Task<> _downloadFile(QString url, QString destination, QString expectedSha256);

    // Unpacks ffmpeg and ffprobe from the archive into the tools folder, on a worker thread so
    // that the start-up screen keeps turning.
    QCoro::Task<> _unzipAndMoveFiles(QString archivePath, QString toolsFolder);

Q_SIGNALS:
    // A stage began: its text and the fraction of the work done (0 to 1).
    void stageChanged(const QString &text, double progress);

private:
    QCoro::Task<> setUpTools(QString toolsFolder, QString ytDlpPath);
    QCoro::Task<QString> ffmpegArchiveDigest(QString archiveUrl);
    void setStage(const QString &text, double progress);

    Options m_options;
    // The tool being fetched ("yt-dlp", "ffmpeg"), or empty: what a failure is worded for.
    QString m_fetching;
};
