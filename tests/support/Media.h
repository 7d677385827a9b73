#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Real media made with the ffmpeg command line at test time, and checks with ffprobe.
// The tools are looked up on PATH ("ffmpeg", "ffprobe"), falling back to /usr/bin.
// Failures return false / -1 / empty and print ffmpeg's error text with qWarning.
namespace testsupport {

struct VideoOptions
{
    QString title{};       // "title" metadata tag; none when empty
    bool withAudio = true; // adds a sine tone
    int width = 320;
    int height = 240;
};

struct AudioOptions
{
    QString title{};          // "title" metadata tag; none when empty
    QString coverImagePath{}; // attached picture (mp3, m4a); none when empty
};

// A test-pattern video. Codecs follow the extension: .mp4/.m4v/.mov/.mkv get H.264 (+ AAC),
// .webm gets VP9 (+ Opus), anything else ffmpeg's defaults.
bool makeVideo(const QString &path, double seconds, const VideoOptions &options = {});

// A sine tone; the codec follows the extension (.mp3 MP3, .m4a AAC, .opus/.ogg/.wav ...).
bool makeAudio(const QString &path, double seconds, const AudioOptions &options = {});

// One test-pattern frame; the format follows the extension (.png, .jpg, .webp ...).
bool makeImage(const QString &path, int width, int height);

// Container duration in seconds, or -1 when ffprobe cannot read the file.
double probeDuration(const QString &path);

// codec_type of every stream in order, e.g. {"video", "audio"}; an mp3 with a cover
// gives {"audio", "video"}. Empty when ffprobe cannot read the file.
QStringList probeStreams(const QString &path);

// codec_name of every stream in order, e.g. {"h264", "aac"}.
QStringList probeCodecs(const QString &path);

// A container-level metadata tag (e.g. "title", "artist"); empty when absent.
QString probeTag(const QString &path, const QString &tag);

// ISO-8601 duration as in schema.org: 65 -> "PT1M5S", 3600 -> "PT1H", 0 -> "PT0S".
QString isoDuration(int seconds);

// An HTML page for yt-dlp's generic extractor: a schema.org VideoObject in JSON-LD.
// See the .cpp for what yt-dlp 2023.03.04 needs. Both URLs must be absolute.
QByteArray videoPageHtml(const QString &title, const QString &thumbnailUrl, int durationSeconds,
                         const QString &contentUrl);

} // namespace testsupport
