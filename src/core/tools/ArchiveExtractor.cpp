// Taking ffmpeg and ffprobe out of a zip or tar.xz archive with libarchive.

#include "tools/ArchiveExtractor.h"

#include "base/LazyLibrary.h"
#include "base/Platform.h"
#include "base/QuorError.h"
#include "base/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace {

#if defined(Q_OS_WIN)
// Picks wanted programs out of an archive by calling libarchive through a table of function
// pointers, filled once per process by linking or by loading the library. Extraction opens a
// reader, walks the entry headers in order, and streams each match through a temporary file into
// the target folder. The reader is a forward-only cursor, so an entry's content must be read
// before the next header is asked for. The table's `failure` text has to be checked before any
// pointer is called, which happens when the reader is opened.
#define QUOR_ARCHIVE_OPEN_FILENAME(F) F(archive_read_open_filename_w)
#else
#define QUOR_ARCHIVE_OPEN_FILENAME(F) F(archive_read_open_filename)
#endif

// Every libarchive function used here.
#define QUOR_ARCHIVE_FUNCTIONS(F)                                                                                      \
    F(archive_read_new)                                                                                                \
    F(archive_read_free)                                                                                               \
    F(archive_read_support_format_zip)                                                                                 \
    F(archive_read_support_format_tar)                                                                                 \
    F(archive_read_support_filter_xz)                                                                                  \
    QUOR_ARCHIVE_OPEN_FILENAME(F)                                                                                      \
    F(archive_read_next_header)                                                                                        \
    F(archive_read_data)                                                                                               \
    F(archive_error_string)                                                                                            \
    F(archive_entry_pathname_utf8)                                                                                     \
    F(archive_entry_pathname)                                                                                          \
    F(archive_entry_filetype)                                                                                          \
    F(archive_entry_hardlink)                                                                                          \
    F(archive_entry_symlink)                                                                                           \
    F(archive_entry_size_is_set)                                                                                       \
    F(archive_entry_size)

// libarchive, as functions to call. Where it is not linked (Linux: it and the libraries it brings
// would be loaded at every start, for archives that are opened only when ffmpeg has to be fetched)
// it is loaded the first time an archive is opened, and stays loaded.
struct LibArchive
{
// Each listed name becomes a pointer member of the same name, its type taken from libarchive's own
// header. The "::" is needed to reach the global function rather than the member being declared.
#define QUOR_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
    QUOR_ARCHIVE_FUNCTIONS(QUOR_ARCHIVE_MEMBER)
#undef QUOR_ARCHIVE_MEMBER
    QString failure; // why it cannot be used; empty when it can

    // The first call decides for the whole process: a failed load is remembered as well and not
    // tried again. Initialising a function-local static is thread-safe, so worker threads may race
    // to be first.
    static const LibArchive &instance()
    {
        static const LibArchive loaded = load();
        return loaded;
    }

private:
    static LibArchive load()
    {
        LibArchive api;
#if defined(QUOR_LIBARCHIVE_LINKED)
#define QUOR_ARCHIVE_TAKE(name) api.name = &::name;
        QUOR_ARCHIVE_FUNCTIONS(QUOR_ARCHIVE_TAKE)
#undef QUOR_ARCHIVE_TAKE
#else
        // Its file name has carried major version 13 since libarchive 3.0.
        LazyLibrary library(Platform::sharedLibraryFile(QStringLiteral("archive"), 13));
        if (!library.load()) {
            // The pointers all stay null on this path; `failure` is the only sign that they must
            // not be called.
            api.failure = QStringLiteral("libarchive could not be loaded: ") + library.errorString();
            return api;
        }
#define QUOR_ARCHIVE_RESOLVE(name) library.resolve(#name, api.name, api.failure);
        QUOR_ARCHIVE_FUNCTIONS(QUOR_ARCHIVE_RESOLVE)
#undef QUOR_ARCHIVE_RESOLVE
#endif
        return api;
    }
};

const LibArchive &libarchive()
{
    return LibArchive::instance();
}

// unique_ptr skips the deleter for a null pointer, so this runs only for a reader that the loaded
// library itself made. Freeing also closes the archive file.
struct ReaderFree
{
    void operator()(archive *reader) const { libarchive().archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

// The text belongs to the reader, so it is copied into a QString before an exception unwinds and
// frees the reader.
QString readerError(archive *reader)
{
    const char *text = libarchive().archive_error_string(reader);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

// The UTF-8 form is null when the stored name cannot be converted; the raw bytes are then read in
// the local encoding. With neither, the name is empty.
QString entryName(archive_entry *entry)
{
    const LibArchive &api = libarchive();
    if (const char *utf8 = api.archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *raw = api.archive_entry_pathname(entry))
        return QString::fromLocal8Bit(raw);
    return QString();
}

// Windows-made zips may separate folders with "\", so both count.
QString lastSegment(const QString &name)
{
    // lastIndexOf() gives -1 when there is no separator, so the whole name is kept. In
    // "ffmpeg-7/bin/ffmpeg.exe" the last "/" is at 12 and the result starts at 13: "ffmpeg.exe". A
    // name ending in a separator gives an empty segment.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

// The file type alone is not enough: a tar hard link can be reported as a regular file while
// carrying no content of its own, so the link targets are checked too.
bool isPlainFile(archive_entry *entry)
{
    const LibArchive &api = libarchive();
    return api.archive_entry_filetype(entry) == AE_IFREG && api.archive_entry_hardlink(entry) == nullptr
        && api.archive_entry_symlink(entry) == nullptr;
}

QString tooLarge(const QString &name, qint64 limit)
{
    // Whole-number division: 536870912 bytes shows as 512, and a limit below 1 MiB shows as 0.
    return QStringLiteral("The archive entry %1 is larger than %2 MiB and was refused.")
        .arg(name)
        .arg(limit / (1024 * 1024));
}

Reader openReader(const QString &archivePath)
{
    const LibArchive &api = libarchive();
    // Must come before the first call through `api`, whose pointers may be null when loading
    // failed.
    if (!api.failure.isEmpty())
        throw QuorError(QStringLiteral("Cannot read the archive %1: %2").arg(archivePath, api.failure));
    // Owned from here on, so each throw below frees the handle.
    Reader reader(api.archive_read_new());
    if (!reader)
        throw QuorError(QStringLiteral("Cannot read the archive %1: out of memory").arg(archivePath));
    // Only what the ffmpeg builds come as; no filter that would start an outside program.
    api.archive_read_support_format_zip(reader.get());
    api.archive_read_support_format_tar(reader.get());
    api.archive_read_support_filter_xz(reader.get());
    constexpr size_t BlockSize = 64 * 1024;
#if defined(Q_OS_WIN)
    const QString native = QDir::toNativeSeparators(archivePath);
    // wchar_t is 16 bits wide on Windows, as QString's units are, which is what makes the cast
    // valid. `native` keeps the text alive during the call.
    const int opened =
        api.archive_read_open_filename_w(reader.get(), reinterpret_cast<const wchar_t *>(native.utf16()), BlockSize);
#else
    const int opened =
        api.archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), BlockSize);
#endif
    // Stricter than the header loop in extract(): even a warning at opening refuses the archive.
    if (opened != ARCHIVE_OK)
        throw QuorError(QStringLiteral("Cannot read the archive %1: %2").arg(archivePath, readerError(reader.get())));
    return reader;
}

// Copies the current entry's content to `target` through a temporary file beside it.
void writeEntry(archive *reader, const QString &archivePath, const QString &name, const QString &target, qint64 limit)
{
    QTemporaryFile part(QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName()
                        + QStringLiteral(".XXXXXX.part"));
    if (!part.open())
        throw QuorError(QStringLiteral("Cannot create file %1: %2").arg(target, part.errorString()));
    // Left uninitialised because only the `count` bytes just read are ever written out.
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // Zero marks the end of this entry, not of the archive; negative values are error codes.
        const la_ssize_t count = libarchive().archive_read_data(reader, buffer.data(), size_t(buffer.size()));
        if (count == 0)
            break;
        if (count < 0)
            throw QuorError(QStringLiteral("Cannot read the archive %1: %2").arg(archivePath, readerError(reader)));
        // The size in the header may be absent or wrong, so the bytes really unpacked are counted.
        // Checking before the write keeps the temporary file within the limit: with a limit of 300
        // KiB and full 256 KiB reads, the second read makes 512 KiB and is refused unwritten.
        total += count;
        if (total > limit)
            throw QuorError(tooLarge(name, limit));
        if (part.write(buffer.constData(), count) != count)
            throw QuorError(QStringLiteral("Cannot write file %1: %2").arg(target, part.errorString()));
    }
    if (!part.flush())
        throw QuorError(QStringLiteral("Cannot write file %1: %2").arg(target, part.errorString()));
    // Windows does not normally let an open file be renamed; the file name stays available after
    // closing.
    part.close();
    replaceFile(part.fileName(), target);
    part.setAutoRemove(false);
}

} // namespace

ArchiveExtractor::ArchiveExtractor(QStringList wantedNames, qint64 maxEntryBytes)
    : m_wantedNames(std::move(wantedNames))
    , m_maxEntryBytes(maxEntryBytes)
{
}

QStringList ArchiveExtractor::extract(const QString &archivePath, const QString &targetFolder) const
{
    // Opened before the folder is made, so an unreadable archive leaves no new folder behind.
    const Reader reader = openReader(archivePath);
    if (!QDir().mkpath(targetFolder))
        throw QuorError(QStringLiteral("Cannot create folder %1").arg(targetFolder));
    const QString folder = QDir(targetFolder).absolutePath();

    const LibArchive &api = libarchive();
    QStringList written;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = api.archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // libarchive's codes fall as they get worse: OK is 0, WARN -20, FAILED -25, FATAL -30. A
        // warning still gives a usable entry and goes on; the last two stop the extraction.
        if (status < ARCHIVE_WARN)
            throw QuorError(
                QStringLiteral("Cannot read the archive %1: %2").arg(archivePath, readerError(reader.get())));
        const QString name = entryName(entry);
        const QString segment = lastSegment(name);
        if (!m_wantedNames.contains(segment) || !isPlainFile(entry))
            continue; // the next header skips this entry's content
        // Refuses early, before a temporary file exists, when the header admits the size. An entry
        // of exactly the limit passes, and the limit holds per entry, not for the archive's total.
        if (api.archive_entry_size_is_set(entry) && api.archive_entry_size(entry) > m_maxEntryBytes)
            throw QuorError(tooLarge(name, m_maxEntryBytes));
        writeEntry(reader.get(), archivePath, name, folder + QLatin1Char('/') + segment, m_maxEntryBytes);
        // A repeated name overwrites the earlier file but is reported once, at its first position.
        if (!written.contains(segment))
            written.append(segment);
    }
    return written;
}
