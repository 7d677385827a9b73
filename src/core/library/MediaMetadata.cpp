#include "library/MediaMetadata.h"

#include "library/MediaScanner.h"

#include <QFile>

#include <memory>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace MediaMetadata {

namespace {

struct InputCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};

QString libavError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

bool hasPlayableStream(const AVFormatContext *context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        const AVMediaType type = stream->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO)
            return true;
    }
    return false;
}

std::optional<QByteArray> coverPicture(const AVFormatContext *context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0)
            return QByteArray(reinterpret_cast<const char *>(stream->attached_pic.data), stream->attached_pic.size);
    }
    return std::nullopt;
}

} // namespace

std::optional<Tags> read(const QString &path, QString *error)
{
    // Probing arbitrary files makes libav chatty on stderr; failures are reported through `error`.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });

    const QByteArray fileName = QFile::encodeName(path);
    AVFormatContext *raw = nullptr;
    if (const int code = avformat_open_input(&raw, fileName.constData(), nullptr, nullptr); code < 0) {
        if (error)
            *error = libavError(code);
        return std::nullopt;
    }
    const std::unique_ptr<AVFormatContext, InputCloser> context(raw);

    // Most containers state their duration in the header; the others need a look at the streams.
    if (context->duration == AV_NOPTS_VALUE || !hasPlayableStream(context.get())) {
        if (const int code = avformat_find_stream_info(context.get(), nullptr); code < 0) {
            if (error)
                *error = libavError(code);
            return std::nullopt;
        }
    }
    if (!hasPlayableStream(context.get())) {
        if (error)
            *error = QStringLiteral("no audio or video stream");
        return std::nullopt;
    }

    Tags tags;
    if (const AVDictionaryEntry *title = av_dict_get(context->metadata, "title", nullptr, 0))
        tags.title = QString::fromUtf8(title->value);
    if (context->duration != AV_NOPTS_VALUE && context->duration >= 0)
        tags.durationMs = context->duration / (AV_TIME_BASE / 1000);
    tags.coverPicture = coverPicture(context.get());
    return tags;
}

MediaFileInfo fileInfo(const QString &path)
{
    const std::optional<Tags> tags = read(path);
    if (!tags)
        return MediaFileInfo::fromFileName(path);
    MediaFileInfo info;
    // A title of blanks only is as good as none.
    info.title =
        tags->title && !tags->title->trimmed().isEmpty() ? *tags->title : MediaScanner::titleFromFileName(path);
    info.picture = tags->coverPicture;
    info.duration = tags->durationMs ? MediaScanner::formatPlayingTime(*tags->durationMs) : QStringLiteral("--:--");
    return info;
}

} // namespace MediaMetadata
