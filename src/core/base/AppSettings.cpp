#include "base/AppSettings.h"

#include <QtGlobal>

namespace {

QString fromEnvironment(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? fallback : value;
}

QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

namespace AppSettings {

QString videoSiteUrl()
{
    return withoutTrailingSlash(fromEnvironment("QUOR_VIDEO_SITE_URL", QStringLiteral("https://www.youtube.com")));
}

QString playlistServiceHost()
{
    return fromEnvironment("QUOR_PLAYLIST_SERVICE_HOST", QStringLiteral("youtube-search-and-download.p.rapidapi.com"));
}

QString playlistServiceUrl()
{
    return withoutTrailingSlash(
        fromEnvironment("QUOR_PLAYLIST_SERVICE_URL", QStringLiteral("https://") + playlistServiceHost()));
}

QString playlistServiceKey()
{
    return fromEnvironment("QUOR_PLAYLIST_SERVICE_KEY", QString());
}

QString releaseApiUrl()
{
    return withoutTrailingSlash(fromEnvironment("QUOR_RELEASE_API_URL", QStringLiteral("https://api.github.com")));
}

QString ffmpegArchiveUrl()
{
#if defined(Q_OS_WIN)
    const QString builtIn = QStringLiteral("https://www.gyan.dev/ffmpeg/builds/ffmpeg-release-essentials.zip");
#else
    // None on Linux: the static builds there publish no SHA-256 to check them against, so the
    // package manager's ffmpeg is used, and an archive only when one is configured.
    const QString builtIn;
#endif
    return fromEnvironment("QUOR_FFMPEG_ARCHIVE_URL", builtIn);
}

QString ffmpegArchiveSha256()
{
    return fromEnvironment("QUOR_FFMPEG_ARCHIVE_SHA256", QString());
}

QString updateServerUrl()
{
    return withoutTrailingSlash(fromEnvironment("QUOR_UPDATE_SERVER_URL", QString()));
}

QString supportUrl()
{
    // An address of its own, not a base: kept as given.
    return fromEnvironment("QUOR_SUPPORT_URL", QString());
}

} // namespace AppSettings
