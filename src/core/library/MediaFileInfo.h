#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a media library row shows for one file: its title, its picture (encoded image bytes, as
// read from the file's tags) and its playing time as text. Lives only inside the screen that made it.
struct MediaFileInfo
{
    QString title;
    std::optional<QByteArray> picture;
    QString duration = QStringLiteral("--:--");

    // The record of a file whose tags are not read, or cannot be: the title made from the file
    // name, no picture and "--:--".
    static MediaFileInfo fromFileName(const QString &path);

    friend bool operator==(const MediaFileInfo &, const MediaFileInfo &) = default;
};
