#include "Media.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>

namespace testsupport {

namespace {

constexpr int ToolTimeoutMs = 180000;

QString toolPath(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStringLiteral("/usr/bin/") + name : found;
}

struct ToolResult
{
    bool ok = false;
    QByteArray out;
};

ToolResult runTool(const QString &name, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(toolPath(name));
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted()) {
        qWarning().noquote() << "testsupport:" << name << "did not start:" << process.errorString();
        return {};
    }
    if (!process.waitForFinished(ToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        qWarning().noquote() << "testsupport:" << name << "timed out:" << arguments.join(u' ');
        return {};
    }
    ToolResult result;
    result.out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!result.ok)
        qWarning().noquote() << "testsupport:" << name << arguments.join(u' ')
                             << "failed:" << QString::fromUtf8(err).trimmed();
    return result;
}

QString secondsArgument(double seconds)
{
    return QString::number(seconds, 'f', 3);
}

QStringList ffprobeLines(const QString &path, const QString &entries, const QString &format)
{
    const ToolResult result = runTool(QStringLiteral("ffprobe"),
                                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                       entries, QStringLiteral("-of"), format, QStringLiteral("--"), path});
    if (!result.ok)
        return {};
    QStringList lines;
    for (const QByteArray &line : result.out.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            lines.append(text);
    }
    return lines;
}

bool producedFile(const QString &path, bool ok)
{
    return ok && QFileInfo(path).isFile() && QFileInfo(path).size() > 0;
}

} // namespace

bool makeVideo(const QString &path, double seconds, const VideoOptions &options)
{
    const QString duration = secondsArgument(seconds);
    QStringList args{
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-y"),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("testsrc=size=%1x%2:rate=25:duration=%3").arg(options.width).arg(options.height).arg(duration)};
    if (options.withAudio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(duration);
    args << QStringLiteral("-map") << QStringLiteral("0:v");
    if (options.withAudio)
        args << QStringLiteral("-map") << QStringLiteral("1:a");

    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"mp4" || ext == u"m4v" || ext == u"mov" || ext == u"mkv") {
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
             << QStringLiteral("-g") << QStringLiteral("25");
        if (options.withAudio)
            args << QStringLiteral("-c:a") << QStringLiteral("aac");
        if (ext != u"mkv")
            args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    } else if (ext == u"webm") {
        args << QStringLiteral("-c:v") << QStringLiteral("libvpx-vp9") << QStringLiteral("-deadline")
             << QStringLiteral("realtime") << QStringLiteral("-cpu-used") << QStringLiteral("8")
             << QStringLiteral("-b:v") << QStringLiteral("300k") << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p");
        if (options.withAudio)
            args << QStringLiteral("-c:a") << QStringLiteral("libopus");
    }
    if (!options.title.isEmpty())
        args << QStringLiteral("-metadata") << QStringLiteral("title=") + options.title;
    args << path;
    return producedFile(path, runTool(QStringLiteral("ffmpeg"), args).ok);
}

bool makeAudio(const QString &path, double seconds, const AudioOptions &options)
{
    QStringList args{QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(secondsArgument(seconds))};
    const bool withCover = !options.coverImagePath.isEmpty();
    if (withCover)
        args << QStringLiteral("-i") << options.coverImagePath;
    args << QStringLiteral("-map") << QStringLiteral("0:a");
    if (withCover)
        args << QStringLiteral("-map") << QStringLiteral("1:v") << QStringLiteral("-c:v") << QStringLiteral("mjpeg")
             << QStringLiteral("-disposition:v:0") << QStringLiteral("attached_pic") << QStringLiteral("-metadata:s:v")
             << QStringLiteral("title=Album cover") << QStringLiteral("-metadata:s:v")
             << QStringLiteral("comment=Cover (front)");

    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"mp3")
        args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-b:a")
             << QStringLiteral("128k") << QStringLiteral("-id3v2_version") << QStringLiteral("3");
    else if (ext == u"m4a" || ext == u"aac" || ext == u"mp4")
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    else if (ext == u"opus")
        args << QStringLiteral("-c:a") << QStringLiteral("libopus");
    else if (ext == u"ogg")
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis");
    if (!options.title.isEmpty())
        args << QStringLiteral("-metadata") << QStringLiteral("title=") + options.title;
    args << path;
    return producedFile(path, runTool(QStringLiteral("ffmpeg"), args).ok);
}

bool makeImage(const QString &path, int width, int height)
{
    QStringList args{QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=%1x%2:rate=1").arg(width).arg(height),
                     QStringLiteral("-frames:v"),
                     QStringLiteral("1")};
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"jpg" || ext == u"jpeg")
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuvj420p") << QStringLiteral("-q:v")
             << QStringLiteral("3");
    // A single picture, even when the name has no image-sequence pattern.
    args << QStringLiteral("-update") << QStringLiteral("1") << path;
    return producedFile(path, runTool(QStringLiteral("ffmpeg"), args).ok);
}

double probeDuration(const QString &path)
{
    const QStringList lines =
        ffprobeLines(path, QStringLiteral("format=duration"), QStringLiteral("default=noprint_wrappers=1:nokey=1"));
    bool ok = false;
    const double seconds = lines.value(0).toDouble(&ok);
    return ok ? seconds : -1.0;
}

QStringList probeStreams(const QString &path)
{
    return ffprobeLines(path, QStringLiteral("stream=codec_type"), QStringLiteral("csv=p=0"));
}

QStringList probeCodecs(const QString &path)
{
    return ffprobeLines(path, QStringLiteral("stream=codec_name"), QStringLiteral("csv=p=0"));
}

QString probeTag(const QString &path, const QString &tag)
{
    return ffprobeLines(path, QStringLiteral("format_tags=") + tag,
                        QStringLiteral("default=noprint_wrappers=1:nokey=1"))
        .join(u'\n');
}

QString isoDuration(int seconds)
{
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int rest = seconds % 60;
    QString text = QStringLiteral("PT");
    if (hours > 0)
        text += QString::number(hours) + u'H';
    if (minutes > 0)
        text += QString::number(minutes) + u'M';
    if (rest > 0 || seconds == 0)
        text += QString::number(rest) + u'S';
    return text;
}

// What yt-dlp 2023.03.04's generic extractor needs from this page (checked with the real
// /usr/bin/yt-dlp against FixtureServer):
//  - a <script type="application/ld+json"> block whose top-level object has "@context"
//    (objects without it are skipped) and "@type": "VideoObject";
//  - "contentUrl" and "thumbnailUrl" as absolute http URLs (relative ones are dropped, and
//    without a content URL yt-dlp reports "Unsupported URL"); the content URL must differ
//    from the page URL;
//  - "name" becomes the title, "duration" (ISO-8601, "PT1M5S") the duration in seconds (65),
//    "uploadDate" the upload_date (else yt-dlp uses today), "description" the description.
// There is deliberately no "encodingFormat": without it yt-dlp hands the content URL to the
// generic extractor once more, which GETs it (even for -j / --simulate; it closes the
// connection after the headers) and needs a Content-Type of video/... or audio/... there
// (serve the file with e.g. "video/mp4"; anything else makes it sniff the first 512 bytes,
// warn "URL could be a direct video link" and take the extension from the URL, so
// "application/octet-stream" on ".../clip.bin" gives ext "bin"). With "video/mp4" the single
// format has id "mp4", ext "mp4" and a clean url; vcodec/acodec stay unknown.
// With "encodingFormat" the entry would be direct, but its url would carry a
// "#__youtubedl_smuggle=..." fragment.
// yt-dlp always prints "WARNING: [generic] Falling back on generic information extractor"
// on stderr for such pages; that is expected.
QByteArray videoPageHtml(const QString &title, const QString &thumbnailUrl, int durationSeconds,
                         const QString &contentUrl)
{
    QJsonObject video{
        {QStringLiteral("@context"), QStringLiteral("https://schema.org")},
        {QStringLiteral("@type"), QStringLiteral("VideoObject")},
        {QStringLiteral("name"), title},
        {QStringLiteral("description"), QStringLiteral("A video served by the test fixture server.")},
        {QStringLiteral("uploadDate"), QStringLiteral("2023-01-01")},
        {QStringLiteral("duration"), isoDuration(durationSeconds)},
        {QStringLiteral("contentUrl"), contentUrl},
    };
    if (!thumbnailUrl.isEmpty())
        video.insert(QStringLiteral("thumbnailUrl"), thumbnailUrl);
    QByteArray json = QJsonDocument(video).toJson(QJsonDocument::Indented);
    json.replace("</", "<\\/"); // keep the script element closed only by its own end tag

    const QByteArray escapedTitle = title.toHtmlEscaped().toUtf8();
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + escapedTitle
        + "</title>\n<script type=\"application/ld+json\">\n" + json + "</script>\n</head>\n<body>\n<h1>" + escapedTitle
        + "</h1>\n</body>\n</html>\n";
}

} // namespace testsupport
