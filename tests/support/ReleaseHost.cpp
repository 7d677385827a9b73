/*
 * Builds release answers, tool downloads and an archive from the system's own programs, and offers
 * them as routes on a fixture server. prepare() comes first: it fills m_ytDlp and m_archive, from
 * which the digests are computed, then registers the default routes through the same setters a
 * test calls later to replace single answers. applyEnvironment() then hands the server's addresses
 * to the application through environment variables. The server is held by reference and must
 * outlive this object.
 */
#include "ReleaseHost.h"

#include "Files.h"
#include "TestArchive.h"
#include "base/Platform.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtDebug>

namespace testsupport {

namespace {

FixtureResponse ok(const QByteArray &body, const QByteArray &contentType)
{
    FixtureResponse response;
    response.contentType = contentType;
    response.body = body;
    return response;
}

} // namespace

ReleaseHost::ReleaseHost(FixtureServer &server)
    : m_server(server)
    , m_assetName(Platform::ytDlpReleaseAssetName())
{
}

bool ReleaseHost::prepare()
{
    m_ytDlp = readFile(QStringLiteral("/usr/bin/yt-dlp"), QByteArray());
    const QByteArray ffmpeg = readFile(QStringLiteral("/usr/bin/ffmpeg"), QByteArray());
    const QByteArray ffprobe = readFile(QStringLiteral("/usr/bin/ffprobe"), QByteArray());
    // An empty asset name counts as a failure too, since the asset's route and the release answer
    // are both built from it.
    if (m_ytDlp.isEmpty() || ffmpeg.isEmpty() || ffprobe.isEmpty() || m_assetName.isEmpty()) {
        qWarning("ReleaseHost: the system's yt-dlp, ffmpeg or ffprobe is missing");
        return false;
    }
    // The folder goes away when prepare() returns, so the finished archive is read back into
    // memory below and served from there.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("build.tar.xz"));
    const QString top = QStringLiteral("ffmpeg-6.0-amd64-static/");
    const bool written = writeArchive(path, ArchiveFormat::TarXz,
                                      {ArchiveEntry::folder(top),
                                       ArchiveEntry::file(top + QStringLiteral("readme.txt"), "static build\n"),
                                       ArchiveEntry::file(top + QStringLiteral("bin/linux/x64/ffmpeg"), ffmpeg),
                                       ArchiveEntry::file(top + QStringLiteral("bin/linux/x64/ffprobe"), ffprobe),
                                       ArchiveEntry::file(top + QStringLiteral("qt-faststart"), "other program")});
    if (!written)
        return false;
    m_archive = readFile(path, QByteArray());

    m_server.setResponse(assetPath(), ok(m_ytDlp, "application/octet-stream"));
    setArchive(m_archive);
    // One line of hex digest, two spaces and a file name, the layout sha256sum prints.
    setArchiveDigestFile(sha256(m_archive).toLatin1() + "  ffmpeg-release-amd64-static.tar.xz\n");
    // The route exists from the start but with an empty body, until a test supplies a list.
    setChecksums(QByteArray());
    setRelease({ytDlpAsset()});
    return true;
}

QString ReleaseHost::sha256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

ReleaseHost::Asset ReleaseHost::ytDlpAsset() const
{
    return {m_assetName, assetPath(), QStringLiteral("sha256:") + sha256(m_ytDlp)};
}

void ReleaseHost::setRelease(const QList<Asset> &assets)
{
    QJsonArray list;
    for (const Asset &asset : assets) {
        QJsonObject object{{QStringLiteral("name"), asset.name},
                           {QStringLiteral("browser_download_url"), m_server.url(asset.path)},
                           {QStringLiteral("size"), 1234},
                           {QStringLiteral("content_type"), QStringLiteral("application/octet-stream")}};
        // Without a digest the key is left out altogether, rather than sent as null or an empty
        // string.
        if (asset.digest)
            object.insert(QStringLiteral("digest"), *asset.digest);
        list.append(object);
    }
    const QJsonObject release{{QStringLiteral("tag_name"), QStringLiteral("2024.08.06")},
                              {QStringLiteral("name"), QStringLiteral("yt-dlp 2024.08.06")},
                              {QStringLiteral("assets"), list}};
    m_server.setResponse(lookupPath(), ok(QJsonDocument(release).toJson(), "application/json; charset=utf-8"));
}

void ReleaseHost::setChecksums(const QByteArray &list)
{
    m_server.setResponse(checksumsPath(), ok(list, "application/octet-stream"));
}

// Changes only what is served. m_archive keeps the bytes from prepare(), so archive() and the
// digest pinned by applyEnvironment() still describe that first archive, and the digest file stays
// as it was until setArchiveDigestFile() is called.
void ReleaseHost::setArchive(const QByteArray &archive)
{
    m_server.setResponse(archivePath(), ok(archive, "application/x-xz"));
}

void ReleaseHost::setArchiveDigestFile(const std::optional<QByteArray> &content)
{
    const QString path = archivePath() + QStringLiteral(".sha256");
    if (content)
        m_server.setResponse(path, ok(*content, "text/plain"));
    else
        m_server.removeRoute(path);
}

void ReleaseHost::applyEnvironment(bool pinArchiveDigest) const
{
    qputenv("QUOR_RELEASE_API_URL", m_server.baseUrl().toUtf8());
    qputenv("QUOR_FFMPEG_ARCHIVE_URL", m_server.url(archivePath()).toUtf8());
    // The variable is removed in the other case, so that a pin set by an earlier call in the same
    // process does not linger.
    if (pinArchiveDigest)
        qputenv("QUOR_FFMPEG_ARCHIVE_SHA256", sha256(m_archive).toLatin1());
    else
        qunsetenv("QUOR_FFMPEG_ARCHIVE_SHA256");
}

} // namespace testsupport
