// First-run provisioning of yt-dlp, ffmpeg and ffprobe into the tools folder.
#pragma once

#include "tools/ReleaseAnswer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>

// Puts yt-dlp, ffmpeg and ffprobe into the tools folder on the first start, reporting its stages.
//
// yt-dlp comes from the latest release of yt-dlp/yt-dlp (the asset that runs on this system),
// checked against the release's own digest for it. ffmpeg and ffprobe are linked from the system
// where the platform provides them (Linux, both on PATH), otherwise unpacked from the configured
// build archive, checked against its configured digest or the digest file published beside it.
// Nothing unchecked is ever put in place. The object must outlive a running _setupExecutables().
class ToolProvisioner : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // A transfer that brings no data for this long fails.
        std::chrono::milliseconds stallTimeout = std::chrono::seconds(60);
        int maxRedirects = 10;
        // Linux: link ffmpeg and ffprobe installed on the system instead of downloading a build.
        bool useSystemTools = true;
        // Where to look for them; empty means PATH.
        QStringList systemToolFolders;
        // Larger archive entries are refused.
        qint64 maxArchiveEntryBytes = 512LL * 1024 * 1024;
    };

    explicit ToolProvisioner(QObject *parent = nullptr);
    explicit ToolProvisioner(Options options, QObject *parent = nullptr);

    // Fetches all three tools, whichever was missing, replacing files already there. Completes
    // when all are in place and the archive is gone; throws QuorError with the first failure.
    QCoro::Task<> _setupExecutables(QString toolsFolder, QString ytDlpPath);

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
    QCoro::Task<QString> ffmpegArchiveDigest(QString archiveUrl);
    void setStage(const QString &text, double progress);

    Options m_options;
};
