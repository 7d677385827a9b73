/*
 * Reads a media file's title, playing time and cover with FFmpeg functions looked up at run time,
 * and shapes them into a library row. fileInfo() calls read(), which first fetches the function
 * table from LibAv::instance() and gives up, before calling through it, when the table carries a
 * failure text. An opened file belongs to a unique_ptr whose deleter uses the same table, so each
 * later return closes it. That table is the only shared state: it is built once and constant
 * afterwards.
 */
#include "library/MediaMetadata.h"

#include "base/LazyLibrary.h"
#include "base/Platform.h"
#include "library/MediaScanner.h"

#include <QFile>

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace MediaMetadata {

namespace {

// The few functions of FFmpeg's libraries used here, found when the first file is read (the
// libraries are not linked; see src/core/CMakeLists.txt). The major versions are those of the
// headers the structures are read with.
struct LibAv
{
    // decltype takes each signature from FFmpeg's header without using the function itself, so no
    // link dependency arises and a call through the pointer is type-checked.
    decltype(&avformat_open_input) openInput = nullptr;
    decltype(&avformat_find_stream_info) findStreamInfo = nullptr;
    decltype(&avformat_close_input) closeInput = nullptr;
    decltype(&av_dict_get) dictGet = nullptr;
    decltype(&av_strerror) errorText = nullptr;
    decltype(&av_log_set_level) setLogLevel = nullptr;
    QString failure; // why they are not there; empty when all are

    // The local static is initialised once, even when several threads arrive together. A failed
    // load is kept as well, so later calls get the same failure text instead of trying again.
    static const LibAv &instance()
    {
        static const LibAv loaded = load();
        return loaded;
    }

private:
    static LibAv load()
    {
        LibAv av;
        LazyLibrary format(Platform::sharedLibraryFile(QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR));
        LazyLibrary util(Platform::sharedLibraryFile(QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR));
        // Both libraries must be there before a name is looked up; the first that fails ends the
        // load with all pointers still null.
        for (LazyLibrary *library : {&format, &util}) {
            if (!library->load()) {
                av.failure = QStringLiteral("FFmpeg's library could not be loaded: ") + library->errorString();
                return av;
            }
        }
        format.resolve("avformat_open_input", av.openInput, av.failure);
        format.resolve("avformat_find_stream_info", av.findStreamInfo, av.failure);
        format.resolve("avformat_close_input", av.closeInput, av.failure);
        util.resolve("av_dict_get", av.dictGet, av.failure);
        util.resolve("av_strerror", av.errorText, av.failure);
        util.resolve("av_log_set_level", av.setLogLevel, av.failure);
        // Probing arbitrary files makes libav chatty on stderr; failures are reported through `error`.
        if (av.failure.isEmpty())
            av.setLogLevel(AV_LOG_FATAL);
        return av;
    }
};

// Closes the context when its unique_ptr goes. The library call wants the pointer's address so
// that it can null it; here that is only the parameter's copy.
struct InputCloser
{
    void operator()(AVFormatContext *context) const { LibAv::instance().closeInput(&context); }
};

// Callable only once the table has loaded, since it goes through errorText. The result of that
// call can be ignored: for an unknown code it still writes a generic message.
QString libavError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    LibAv::instance().errorText(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// A cover is listed as a video stream of its own, so it is skipped: a file holding nothing but a
// cover does not count as playable.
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

// Takes the first cover that has data. The QByteArray copies the bytes, which belong to the
// context and go when it is closed.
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
    const LibAv &av = LibAv::instance();
    if (!av.failure.isEmpty()) {
        if (error)
            *error = av.failure;
        return std::nullopt;
    }
    const QByteArray fileName = QFile::encodeName(path);
    // Must start as null so that the library allocates the context. A failed open leaves nothing
    // to close, hence the owner is made only after the check.
    AVFormatContext *raw = nullptr;
    if (const int code = av.openInput(&raw, fileName.constData(), nullptr, nullptr); code < 0) {
        if (error)
            *error = libavError(code);
        return std::nullopt;
    }
    const std::unique_ptr<AVFormatContext, InputCloser> context(raw);

    // Most containers state their duration in the header; the others need a look at the streams.
    if (context->duration == AV_NOPTS_VALUE || !hasPlayableStream(context.get())) {
        if (const int code = av.findStreamInfo(context.get(), nullptr); code < 0) {
            if (error)
                *error = libavError(code);
            return std::nullopt;
        }
    }
    // Asked again because the look at the streams may have found some that the header did not
    // list.
    if (!hasPlayableStream(context.get())) {
        if (error)
            *error = QStringLiteral("no audio or video stream");
        return std::nullopt;
    }

    Tags tags;
    if (const AVDictionaryEntry *title = av.dictGet(context->metadata, "title", nullptr, 0))
        tags.title = QString::fromUtf8(title->value);
    // FFmpeg counts in microseconds here, so the divisor is 1000: 65,432,100 becomes 65,432 ms,
    // the rest cut off. An unknown or negative duration leaves the field empty.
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
    // Tests whether a duration is present, not its value: a stored 0 is still formatted as a time.
    info.duration = tags->durationMs ? MediaScanner::formatPlayingTime(*tags->durationMs) : QStringLiteral("--:--");
    return info;
}

} // namespace MediaMetadata
