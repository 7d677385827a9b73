#pragma once

#include "library/MediaFileInfo.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The media metadata reader: the tags of a local audio or video file, read with libavformat.
// Safe to call from any thread; it blocks while it reads the file's header.
namespace MediaMetadata {

struct Tags
{
    std::optional<QString> title;           // the "title" tag, as written (may be empty)
    std::optional<qint64> durationMs;       // whole milliseconds
    std::optional<QByteArray> coverPicture; // the attached picture's encoded bytes (JPEG, PNG ...)
};

// Nothing when the file cannot be opened or holds no audio or video stream; `error` then says why.
std::optional<Tags> read(const QString &path, QString *error = nullptr);

// The row record of a playlist video: the title tag when present and not blank (else the title
// from the file name), the cover picture, and the playing time ("--:--" without a duration).
// A file whose tags cannot be read gets MediaFileInfo::fromFileName().
MediaFileInfo fileInfo(const QString &path);

} // namespace MediaMetadata
