// Taking ffmpeg and ffprobe out of zip and tar.xz archives written at test time with libarchive.

#include "Files.h"
#include "TestArchive.h"
#include "TestEnvironment.h"
#include "base/Platform.h"
#include "base/QuorError.h"
#include "tools/ArchiveExtractor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

using Entries = QList<ArchiveEntry>;
using Files = QMap<QString, QByteArray>;

// The archive entries, the extractor's wanted list and the expected results all use these two
// names, so the rows hold whatever toolFileName() returns on the platform. They are set before
// main() runs, and so before isolateEnvironment().
const QString Ffmpeg = Platform::toolFileName(Platform::Tool::Ffmpeg);
const QString Ffprobe = Platform::toolFileName(Platform::Tool::Ffprobe);

// Every file, link and folder under `root`, as paths relative to it.
QStringList everythingUnder(const QString &root)
{
    // Stays empty for a folder that does not exist as well as for an empty one; the callers that
    // expect "nothing left" accept both.
    QStringList found;
    // Hidden and System also bring up dot files and broken links, so a stray leftover cannot go
    // unnoticed. Links are listed but not followed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, so callers compare against a sorted list.
    found.sort();
    return found;
}

// The plain files in a folder with their content.
Files filesIn(const QString &folder)
{
    Files files;
    const QFileInfoList infos =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // A link is shown as "<link>" and not read through, so a link to a file with the right content
    // does not pass for an extracted file.
    for (const QFileInfo &info : infos)
        files.insert(info.fileName(), info.isSymLink() ? QByteArray("<link>") : readFile(info.filePath()));
    return files;
}

QString suffix(ArchiveFormat format)
{
    return format == ArchiveFormat::Zip ? QStringLiteral(".zip") : QStringLiteral(".tar.xz");
}

} // namespace

// Each test works in a fresh temporary folder, with the archive beside the tools folder
// ("binaries.zip" next to "binaries"). Listings of the tools folder therefore never include the
// archive, while listings of the root do.
class TestArchiveExtractor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each test function and again for each of its data rows, so no
    // row sees files of another. A slot ending in "_data" supplies the rows of the slot it is
    // named after.
    void init();
    void takesWantedFilesByTheirLastSegment_data();
    void takesWantedFilesByTheirLastSegment();
    void hostileEntriesStayInsideTheToolsFolder_data();
    void hostileEntriesStayInsideTheToolsFolder();
    void refusesAnEntryOverTheLimit_data();
    void refusesAnEntryOverTheLimit();
    void unreadableArchiveFails_data();
    void unreadableArchiveFails();
    void targetThatCannotBeReplacedFails();

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_tools;
};

void TestArchiveExtractor::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which deletes what the last
    // row left behind.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    // Only the path is set. Tests that do not create the folder themselves rely on extract() to
    // make it.
    m_tools = m_root->filePath(QStringLiteral("binaries"));
}

void TestArchiveExtractor::takesWantedFilesByTheirLastSegment_data()
{
    QTest::addColumn<ArchiveFormat>("format");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<Files>("expected");

    // Each case is run for both formats, with the format in the row name to keep the names
    // distinct.
    for (const ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::TarXz}) {
        const char *tag = format == ArchiveFormat::Zip ? "zip" : "tar.xz";
        // The folders in front of a name do not matter and are not recreated: both tools end up
        // directly in the tools folder though they lie at different depths, and the README is left
        // out.
        QTest::addRow("%s: three folders deep", tag)
            << format
            << Entries{ArchiveEntry::folder(QStringLiteral("ffmpeg-6.0/")),
                       ArchiveEntry::folder(QStringLiteral("ffmpeg-6.0/bin/")),
                       ArchiveEntry::file(QStringLiteral("ffmpeg-6.0/bin/x86/") + Ffmpeg, "deep ffmpeg"),
                       ArchiveEntry::file(QStringLiteral("ffmpeg-6.0/bin/") + Ffprobe, "ffprobe"),
                       ArchiveEntry::file(QStringLiteral("ffmpeg-6.0/README.txt"), "readme")}
            << Files{{Ffmpeg, "deep ffmpeg"}, {Ffprobe, "ffprobe"}};
        // The last segment has to match in full and in case, so an upper-case name and "ffmpeg"
        // with ".txt" added are both passed over.
        QTest::addRow("%s: capitals and the player are not taken", tag)
            << format
            << Entries{ArchiveEntry::file(QStringLiteral("bin/") + Ffmpeg.toUpper(), "capitals"),
                       ArchiveEntry::file(QStringLiteral("bin/ffplay"), "player"),
                       ArchiveEntry::file(QStringLiteral("bin/") + Ffmpeg + QStringLiteral(".txt"), "notes"),
                       ArchiveEntry::file(QStringLiteral("bin/") + Ffprobe, "ffprobe")}
            << Files{{Ffprobe, "ffprobe"}};
        // The whole path is one name with backslashes in it, so the last segment is found only if
        // a backslash counts as a separator too.
        QTest::addRow("%s: backslash separators", tag)
            << format << Entries{ArchiveEntry::file(QStringLiteral("build\\bin\\") + Ffmpeg, "windows-made")}
            << Files{{Ffmpeg, "windows-made"}};
        // The later entry replaces the earlier one, even with another wanted file between them.
        QTest::addRow("%s: the last in archive order wins", tag)
            << format
            << Entries{ArchiveEntry::file(QStringLiteral("a/") + Ffmpeg, "first"), ArchiveEntry::file(Ffprobe, "probe"),
                       ArchiveEntry::file(QStringLiteral("b/") + Ffmpeg, "second")}
            << Files{{Ffmpeg, "second"}, {Ffprobe, "probe"}};
        // A wanted file that the archive lacks is no error; the caller has to check the returned
        // names.
        QTest::addRow("%s: no ffprobe", tag)
            << format << Entries{ArchiveEntry::file(QStringLiteral("bin/") + Ffmpeg, "only ffmpeg")}
            << Files{{Ffmpeg, "only ffmpeg"}};
        // No data follows this entry's header, yet the file must still be created.
        QTest::addRow("%s: an empty entry gives an empty file", tag)
            << format << Entries{ArchiveEntry::file(Ffprobe, "")} << Files{{Ffprobe, ""}};
    }
}

void TestArchiveExtractor::takesWantedFilesByTheirLastSegment()
{
    QFETCH(ArchiveFormat, format);
    QFETCH(Entries, entries);
    QFETCH(Files, expected);
    const QString archive = m_tools + suffix(format);
    QVERIFY(writeArchive(archive, format, entries));

    const QStringList written = ArchiveExtractor({Ffmpeg, Ffprobe}).extract(archive, m_tools);

    QCOMPARE(filesIn(m_tools), expected);
    // Compared as sets, so neither the order nor a repeated name matters, for example in the row
    // with two ffmpeg entries.
    QCOMPARE(QSet<QString>(written.cbegin(), written.cend()), QSet<QString>(expected.keyBegin(), expected.keyEnd()));
    // The archive belongs to the caller: extract() must leave it in place.
    QVERIFY(QFileInfo::exists(archive));
}

void TestArchiveExtractor::hostileEntriesStayInsideTheToolsFolder_data()
{
    QTest::addColumn<ArchiveFormat>("format");
    QTest::newRow("zip") << ArchiveFormat::Zip;
    QTest::newRow("tar.xz") << ArchiveFormat::TarXz;
}

void TestArchiveExtractor::hostileEntriesStayInsideTheToolsFolder()
{
    QFETCH(ArchiveFormat, format);
    // A file outside the tools folder, and an old link in the tools folder that points at it.
    const QString outside = m_root->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside) && QDir().mkpath(m_tools));
    const QString victim = outside + QStringLiteral("/victim");
    QVERIFY(writeFile(victim, "original"));
    // If "probe" were written through this old link, it would land in the victim. The link itself
    // has to be replaced by a plain file.
    QVERIFY(QFile::link(victim, m_tools + QLatin1Char('/') + Ffprobe));

    // The order matters. The ffmpeg link comes after the ffmpeg file, so taking links would let it
    // win as the last entry. The ffprobe link comes before the ffprobe file, so a link created
    // from it could redirect the write that follows.
    Entries entries{ArchiveEntry::file(QStringLiteral("../evil"), "evil"),
                    ArchiveEntry::file(QStringLiteral("../../") + Ffprobe + QStringLiteral("-evil"), "evil"),
                    ArchiveEntry::file(QStringLiteral("/abs/") + Ffmpeg, "absolute"),
                    ArchiveEntry::symlink(Ffmpeg, victim),
                    ArchiveEntry::symlink(QStringLiteral("bin/") + Ffprobe, QStringLiteral("../../outside/victim")),
                    ArchiveEntry::file(QStringLiteral("x/") + Ffprobe, "probe")};
    // Placed last for the same reason: taken as a wanted entry, it would replace the ffmpeg file
    // with the victim's content.
    if (format == ArchiveFormat::TarXz)
        entries.append(ArchiveEntry::hardlink(QStringLiteral("hard/") + Ffmpeg, victim));
    const QString archive = m_tools + suffix(format);
    QVERIFY(writeArchive(archive, format, entries));

    ArchiveExtractor({Ffmpeg, Ffprobe}).extract(archive, m_tools);

    // The whole root is compared, so "../evil" written relative to the tools folder would appear
    // here as an extra "evil".
    QStringList expected{QStringLiteral("binaries"),
                         QStringLiteral("binaries/") + Ffmpeg,
                         QStringLiteral("binaries/") + Ffprobe,
                         QStringLiteral("binaries") + suffix(format),
                         QStringLiteral("outside"),
                         QStringLiteral("outside/victim")};
    // Sorted the same way as the listing: '.' comes before '/', so "binaries.zip" stands ahead of
    // "binaries/" and the tool names.
    expected.sort();
    QCOMPARE(everythingUnder(m_root->path()), expected);
    QCOMPARE(readFile(victim), QByteArray("original"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/abs/") + Ffmpeg));
    // "probe" instead of "<link>" shows that the old link is gone, and "absolute" that the later
    // link entries did not replace ffmpeg.
    QCOMPARE(filesIn(m_tools), (Files{{Ffmpeg, "absolute"}, {Ffprobe, "probe"}}));
}

void TestArchiveExtractor::refusesAnEntryOverTheLimit_data()
{
    QTest::addColumn<ArchiveFormat>("format");
    QTest::newRow("zip") << ArchiveFormat::Zip;
    QTest::newRow("tar.xz") << ArchiveFormat::TarXz;
}

void TestArchiveExtractor::refusesAnEntryOverTheLimit()
{
    QFETCH(ArchiveFormat, format);
    const QString archive = m_tools + suffix(format);
    // The 4096-byte ffmpeg is one byte over the first limit of 4095, while the 1024-byte ffprobe
    // fits.
    QVERIFY(writeArchive(archive, format,
                         {ArchiveEntry::file(QStringLiteral("bin/") + Ffmpeg, QByteArray(4096, 'x')),
                          ArchiveEntry::file(QStringLiteral("bin/") + Ffprobe, QByteArray(1024, 'y'))}));
    try {
        ArchiveExtractor({Ffmpeg, Ffprobe}, 4095).extract(archive, m_tools);
        QFAIL("an entry over the limit was taken");
    } catch (const QuorError &error) {
        // The message has to give the entry's path inside the archive, not just the file name.
        QVERIFY2(error.message().contains(QStringLiteral("bin/") + Ffmpeg)
                     && error.message().contains(QLatin1String("larger than")),
                 qPrintable(error.message()));
    }
    // Neither a partial ffmpeg nor the ffprobe that follows it may be left behind.
    QCOMPARE(everythingUnder(m_tools), QStringList());
    // Exactly at the limit is fine.
    ArchiveExtractor({Ffmpeg, Ffprobe}, 4096).extract(archive, m_tools);
    QCOMPARE(filesIn(m_tools).value(Ffmpeg), QByteArray(4096, 'x'));
}

void TestArchiveExtractor::unreadableArchiveFails_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray archive;
    {
        // The inner scope removes this folder once the archive's bytes are in memory; the rows
        // carry only the bytes.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.tar.xz"));
        QByteArray big(300000, Qt::Uninitialized);
        // Gives the same bytes on each run: 0, 138, 25 and so on, repeating after 251. The product
        // needs 64 bits, as 299999 * 7919 is about 2.4 billion and exceeds a 32-bit int.
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((qint64(i) * 7919) % 251);
        QVERIFY(writeArchive(path, ArchiveFormat::TarXz,
                             {ArchiveEntry::file(Ffmpeg, big), ArchiveEntry::file(Ffprobe, big)}));
        archive = readFile(path);
    }
    QTest::newRow("not an archive") << QByteArray("<html>Service unavailable</html>\n");
    QTest::newRow("empty file") << QByteArray();
    // Begins like a real tar.xz and then ends early, so reading has to notice the missing rest and
    // not only a wrong start.
    QTest::newRow("cut in the middle") << archive.left(archive.size() / 2);
}

void TestArchiveExtractor::unreadableArchiveFails()
{
    QFETCH(QByteArray, content);
    // Each row is stored as ".zip", the cut tar.xz too, so the file name says nothing about the
    // content.
    const QString archive = m_tools + QStringLiteral(".zip");
    QVERIFY(writeFile(archive, content));
    try {
        ArchiveExtractor({Ffmpeg, Ffprobe}).extract(archive, m_tools);
        QFAIL("an unreadable archive was accepted");
    } catch (const QuorError &error) {
        QVERIFY2(
            error.message().startsWith(QStringLiteral("Cannot read the archive ") + archive + QStringLiteral(": ")),
            qPrintable(error.message()));
    }
    // Only ffprobe is checked: it is the second entry of the cut archive, and ffmpeg may have been
    // complete before the cut.
    QVERIFY(!QFileInfo::exists(m_tools + QLatin1Char('/') + Ffprobe));
    const QStringList left = everythingUnder(m_tools);
    // Temporary ".part" files must be gone after a failure, whichever tool they were for.
    QVERIFY2(left.filter(QStringLiteral(".part")).isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

void TestArchiveExtractor::targetThatCannotBeReplacedFails()
{
    // A folder stands where ffmpeg should go.
    QVERIFY(QDir().mkpath(m_tools + QLatin1Char('/') + Ffmpeg + QStringLiteral("/inside")));
    const QString archive = m_tools + QStringLiteral(".zip");
    QVERIFY(writeArchive(archive, ArchiveFormat::Zip, {ArchiveEntry::file(QStringLiteral("bin/") + Ffmpeg, "ffmpeg")}));
    try {
        ArchiveExtractor({Ffmpeg, Ffprobe}).extract(archive, m_tools);
        QFAIL("the folder was replaced");
    } catch (const QuorError &error) {
        // The error names the target path, so the user can see what is in the way.
        QVERIFY2(
            error.message().startsWith(QStringLiteral("Cannot create file ") + m_tools + QLatin1Char('/') + Ffmpeg),
            qPrintable(error.message()));
    }
    // The folder and its content are untouched and no temporary file remains beside them.
    QCOMPARE(everythingUnder(m_tools), (QStringList{Ffmpeg, Ffmpeg + QStringLiteral("/inside")}));
}

// The ".moc" include after this is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
QUOR_TEST_MAIN_CORE(TestArchiveExtractor)
#include "test_archiveextractor.moc"
