#pragma once

#include "FixtureServer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace testsupport {

// Plays, on a FixtureServer, the three services that provisioning reaches: GitHub's "latest
// release" lookup for yt-dlp/yt-dlp, the release's asset downloads, and the ffmpeg build host.
// The yt-dlp asset is a copy of /usr/bin/yt-dlp; the build archive is a tar.xz, written at test
// time, holding copies of /usr/bin/ffmpeg and /usr/bin/ffprobe three folders deep among other files.
class ReleaseHost
{
public:
    struct Asset
    {
        QString name;
        QString path;                    // where the server offers it
        std::optional<QString> digest{}; // the "digest" member, when present
    };

    // Serves the yt-dlp asset, the archive (with its digest file) and a release answer listing
    // the platform's yt-dlp asset with its digest. Fails the calling test through the result.
    explicit ReleaseHost(FixtureServer &server);
    bool prepare();

    static QString sha256(const QByteArray &data);

    QString lookupPath() const { return QStringLiteral("/repos/yt-dlp/yt-dlp/releases/latest"); }
    QString assetPath() const { return QStringLiteral("/releases/download/2024.08.06/") + m_assetName; }
    QString checksumsPath() const { return QStringLiteral("/releases/download/2024.08.06/SHA2-256SUMS"); }
    QString archivePath() const { return QStringLiteral("/builds/ffmpeg-release-amd64-static.tar.xz"); }
    QString assetName() const { return m_assetName; }
    QByteArray ytDlp() const { return m_ytDlp; }
    QByteArray archive() const { return m_archive; }

    // The release answer: these assets, in this order.
    void setRelease(const QList<Asset> &assets);
    // The platform's asset with its own digest member (the default answer).
    Asset ytDlpAsset() const;
    // A checksum list as the release publishes it, offered at checksumsPath().
    void setChecksums(const QByteArray &list);
    // What the archive host serves as the archive, and beside it as "<archive>.sha256"
    // (nothing: 404).
    void setArchive(const QByteArray &archive);
    void setArchiveDigestFile(const std::optional<QByteArray> &content);

    // Points the application's settings at this host: QUOR_RELEASE_API_URL, QUOR_FFMPEG_ARCHIVE_URL,
    // and QUOR_FFMPEG_ARCHIVE_SHA256 (the served archive's digest, or unset).
    void applyEnvironment(bool pinArchiveDigest) const;

private:
    FixtureServer &m_server;
    QString m_assetName;
    QByteArray m_ytDlp;
    QByteArray m_archive;
};

} // namespace testsupport
