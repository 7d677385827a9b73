// Taking chosen programs out of a zip or tar.xz archive.
#pragma once

#include <QString>
#include <QStringList>

// Takes chosen programs out of a zip or tar.xz archive into one folder.
//
// An entry is taken when the last segment of its name (after the last "/" or "\") is exactly one
// of the wanted names (letter case counts) and it is a plain file: folders, symbolic links and
// hard links are skipped. The archive's folders are flattened: whatever the depth, the file lands
// directly in the target folder under that wanted name, so no entry name (absolute, with "..",
// or through a link) can place anything outside it. When several entries carry the same name, the
// last one in archive order wins. Each file is written to a temporary file first and then put in
// place, replacing what was there (a symbolic link there is replaced, never written through).
//
// Synchronous and self-contained, so it may run on a worker thread.
class ArchiveExtractor
{
public:
    static constexpr qint64 DefaultMaxEntryBytes = 512LL * 1024 * 1024;

    explicit ArchiveExtractor(QStringList wantedNames, qint64 maxEntryBytes = DefaultMaxEntryBytes);

    // Returns the wanted names that were written, in the order first written. An archive holding
    // none of them yields an empty list and no error. Throws QuorError when the archive cannot be
    // read, a wanted entry is larger than the limit, or a file cannot be written; files written
    // before the failure stay.
    QStringList extract(const QString &archivePath, const QString &targetFolder) const;

private:
    QStringList m_wantedNames;
    qint64 m_maxEntryBytes;
};
