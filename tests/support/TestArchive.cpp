/*
 * Turns a list of entries into a zip or xz-compressed tar file through libarchive. Each entry
 * becomes a header, followed by data only for files with content. The first step that fails logs
 * libarchive's message and ends the writing with false, which may leave a partial file at the
 * path.
 */
#include "TestArchive.h"

#include <QFile>
#include <QtDebug>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace testsupport {

namespace {

struct WriterFree
{
    void operator()(archive *writer) const { archive_write_free(writer); }
};
struct EntryFree
{
    void operator()(archive_entry *entry) const { archive_entry_free(entry); }
};

// Returns false in every case, so a caller can log and leave in one statement.
bool failed(archive *writer, const char *step)
{
    qWarning("writeArchive: %s: %s", step, archive_error_string(writer));
    return false;
}

} // namespace

bool writeArchive(const QString &path, ArchiveFormat format, const QList<ArchiveEntry> &entries)
{
    // Owned by a smart pointer, so each early return also frees the writer.
    std::unique_ptr<archive, WriterFree> writer(archive_write_new());
    if (format == ArchiveFormat::Zip) {
        archive_write_set_format_zip(writer.get());
    } else {
        archive_write_set_format_pax_restricted(writer.get());
        archive_write_add_filter_xz(writer.get());
    }
    if (archive_write_open_filename(writer.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return failed(writer.get(), "open");

    for (const ArchiveEntry &item : entries) {
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        const QByteArray name = item.name.toUtf8();
        archive_entry_set_pathname(entry.get(), name.constData());
        // A fixed time, so entries don't depend on when the test runs.
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        const QByteArray target = item.linkTarget.toUtf8();
        switch (item.kind) {
        case ArchiveEntry::Kind::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0755);
            // The size is part of the header, so it must be set before the header is written, and
            // the data below has to match it.
            archive_entry_set_size(entry.get(), item.content.size());
            break;
        case ArchiveEntry::Kind::Folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
            break;
        case ArchiveEntry::Kind::Symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink(entry.get(), target.constData());
            break;
        // A hard link is a regular file entry that names its target and carries no data of its
        // own, hence size 0.
        case ArchiveEntry::Kind::Hardlink:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0755);
            archive_entry_set_hardlink(entry.get(), target.constData());
            archive_entry_set_size(entry.get(), 0);
            break;
        }
        // libarchive's failure codes are negative and get lower as they get worse, so a mere
        // ARCHIVE_WARN passes while ARCHIVE_FAILED and ARCHIVE_FATAL stop the writing.
        if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN)
            return failed(writer.get(), "header");
        if (item.kind == ArchiveEntry::Kind::File && !item.content.isEmpty()
            && archive_write_data(writer.get(), item.content.constData(), size_t(item.content.size()))
                != item.content.size())
            return failed(writer.get(), "data");
    }
    // Closing flushes the compressor and writes the archive's end. It is done explicitly because
    // the deleter discards the result, and a late write error would go unseen.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return failed(writer.get(), "close");
    return true;
}

} // namespace testsupport
