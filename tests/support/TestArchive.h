#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

namespace testsupport {

// One entry of an archive made at test time.
struct ArchiveEntry
{
    enum class Kind { File, Folder, Symlink, Hardlink };

    QString name;
    QByteArray content{}; // File
    Kind kind = Kind::File;
    QString linkTarget{}; // Symlink, Hardlink

    static ArchiveEntry file(const QString &name, const QByteArray &content) { return {name, content}; }
    static ArchiveEntry folder(const QString &name) { return {name, {}, Kind::Folder}; }
    static ArchiveEntry symlink(const QString &name, const QString &target)
    {
        return {name, {}, Kind::Symlink, target};
    }
    static ArchiveEntry hardlink(const QString &name, const QString &target)
    {
        return {name, {}, Kind::Hardlink, target};
    }
};

enum class ArchiveFormat { Zip, TarXz };

// Writes the entries, in this order and with their names exactly as given (absolute paths, "..",
// backslashes and all), with libarchive's writer. False when libarchive refuses; see the warning.
bool writeArchive(const QString &path, ArchiveFormat format, const QList<ArchiveEntry> &entries);

} // namespace testsupport

Q_DECLARE_METATYPE(testsupport::ArchiveEntry)
Q_DECLARE_METATYPE(testsupport::ArchiveFormat)
