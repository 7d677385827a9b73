// The media library's folder listings, titles and playing times.

#include "Files.h"
#include "TestEnvironment.h"
#include "base/Preferences.h"
#include "download/DownloadPrefs.h"
#include "library/MediaFileInfo.h"
#include "library/MediaScanner.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// Builds small folder trees in temporary folders and compares what MediaScanner lists, names and
// formats with the expected rows. The files hold a single byte, so the listings are judged by name
// and place and not by content. The download folder tests also compare MediaScanner with
// DownloadPrefs, because both must arrive at the same folder. Those tests change the shared
// Preferences and the working folder of the process, and set them back for the tests that follow.
class TestMediaScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listings_data();
    void listings();
    void listingsAreInNameOrder_data();
    void listingsAreInNameOrder();
    void downloadDebrisAndHiddenFoldersAreNeverListed_data();
    void downloadDebrisAndHiddenFoldersAreNeverListed();
    void missingOrUnreadableFolderListsNothing_data();
    void missingOrUnreadableFolderListsNothing();
    void downloadFolderFollowsThePreference();
    void downloadFolderWithoutPreferenceIsRelativeToTheWorkingFolder();
    void absentDownloadPathMeansTheDownloadsFolder_data();
    void absentDownloadPathMeansTheDownloadsFolder();
    void titles_data();
    void titles();
    void playingTimes_data();
    void playingTimes();
};

namespace {

// Makes the missing parent folders first, so one path with slashes is enough to build a whole
// tree. Parents that already exist are no error for mkpath.
void touch(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x");
}

// Sorting here makes the comparison independent of the listing order, which has its own tests. The
// plain sort goes by character code: a dot comes before capitals and capitals before small
// letters, so expected lists must be written in that order.
QStringList names(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths)
        result << QFileInfo(path).fileName();
    result.sort();
    return result;
}

} // namespace

// One download folder as the engine leaves it, with a playlist sub-folder, odd names and links.
void TestMediaScanner::listings_data()
{
    // The kind picks the MediaScanner call in listings(). A hidden file such as ".hidden" does
    // belong to the full list; only hidden folders are left out.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");
    // The partial download "clip.mp4.part" is never listed.
    QTest::newRow("all files") << "all" << QStringList{QStringLiteral(".hidden"),     QStringLiteral("Clip.MP4"),
                                                       QStringLiteral("My_Song.mp3"), QStringLiteral("Talk.opus"),
                                                       QStringLiteral("a.b.mp4"),     QStringLiteral("link.mp3"),
                                                       QStringLiteral("noext"),       QStringLiteral("song.FLAC")};
    // Extensions match in either letter case, as song.FLAC shows, and a link counts by its own
    // name.
    QTest::newRow("audio") << "audio"
                           << QStringList{QStringLiteral("My_Song.mp3"), QStringLiteral("Talk.opus"),
                                          QStringLiteral("link.mp3"), QStringLiteral("song.FLAC")};
    QTest::newRow("video") << "video" << QStringList{QStringLiteral("Clip.MP4"), QStringLiteral("a.b.mp4")};
    // Song.mp3 in the same folder fails the extension filter, and Inner/Deep.mp4 is missing
    // because a listing does not go down into sub-folders.
    QTest::newRow("playlist folder's videos") << "playlist" << QStringList{QStringLiteral("Video.webm")};
    // Hidden folders (".hidden folder") are never listed.
    QTest::newRow("folders") << "folders" << QStringList{QStringLiteral("Playlist A"), QStringLiteral("linked folder")};
}

void TestMediaScanner::listings()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);

    QTemporaryDir root;
    // The listed folder sits one level below the root, so that the link targets can lie beside it
    // and enter a listing only through their links.
    const QString folder = root.filePath(QStringLiteral("QUOR"));
    for (const char *name :
         {"Clip.MP4", "clip.mp4.part", "My_Song.mp3", "Talk.opus", "a.b.mp4", ".hidden", "noext", "song.FLAC",
          "Playlist A/Song.mp3", "Playlist A/Video.webm", "Playlist A/Inner/Deep.mp4", ".hidden folder/x.mp4"})
        touch(QDir(folder).filePath(QString::fromUtf8(name)));
    touch(root.filePath(QStringLiteral("elsewhere/target.mp3")));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere/target.mp3")),
                        QDir(folder).filePath(QStringLiteral("link.mp3"))));
    // A link to a folder must appear among the folders and not among the files.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere")),
                        QDir(folder).filePath(QStringLiteral("linked folder"))));
    // The target gone.mp4 is never made. The broken link has a video name but may appear in
    // neither the full list nor the video list.
    QVERIFY(
        QFile::link(root.filePath(QStringLiteral("gone.mp4")), QDir(folder).filePath(QStringLiteral("dangling.mp4"))));

    QStringList listed;
    // The last branch takes each kind not named before it, here "folders".
    if (kind == u"all")
        listed = MediaScanner::listFiles(folder);
    else if (kind == u"audio")
        listed = MediaScanner::listFiles(folder, MediaScanner::audioExtensions());
    else if (kind == u"video")
        listed = MediaScanner::listFiles(folder, MediaScanner::videoExtensions());
    else if (kind == u"playlist")
        listed = MediaScanner::listFiles(QDir(folder).filePath(QStringLiteral("Playlist A")),
                                         MediaScanner::videoExtensions());
    else
        listed = MediaScanner::listFolders(folder);

    QCOMPARE(names(listed), expected);
    // The comparison above looks at bare names only, so this checks that the paths are absolute
    // and lead to something that exists.
    for (const QString &path : listed)
        QVERIFY2(QFileInfo(path).isAbsolute() && QFileInfo(path).exists(), qPrintable(path));
}

// Names made in the given order; listed by name: letter case ignored, numbers by their value.
void TestMediaScanner::listingsAreInNameOrder_data()
{
    // Both columns hold the same names, and each row is tried once with files and once with
    // folders.
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<QStringList>("listed");
    const auto list = [](std::initializer_list<const char *> names) {
        QStringList result;
        for (const char *name : names)
            result << QString::fromUtf8(name);
        return result;
    };
    // Compared character by character, "10" would come before "2", because 1 is less than 2.
    QTest::newRow("numbers by value") << list({"Track 10.mp3", "Track 2.mp3", "Track 1.mp3", "Track 21.mp3"})
                                      << list({"Track 1.mp3", "Track 2.mp3", "Track 10.mp3", "Track 21.mp3"});
    QTest::newRow("letter case ignored") << list({"beta.mp3", "Alpha.mp3", "CHARLIE.mp3", "alpha 2.mp3"})
                                         << list({"Alpha.mp3", "alpha 2.mp3", "beta.mp3", "CHARLIE.mp3"});
    // 09 has the value 9, so the first two names tie up to there; "Track 9" then ends while "track
    // 09b" goes on, and the shorter one comes first.
    QTest::newRow("case and numbers together")
        << list({"track 10.mp4", "Track 9.mp4", "TRACK 100.mp4", "track 09b.mp4"})
        << list({"Track 9.mp4", "track 09b.mp4", "track 10.mp4", "TRACK 100.mp4"});
    QTest::newRow("leading zeros keep the value")
        << list({"007.mp3", "10.mp3", "8.mp3", "0.mp3"}) << list({"0.mp3", "007.mp3", "8.mp3", "10.mp3"});
    // Both long numbers are beyond 64 bits, so converting them to an integer would overflow; they
    // must still come out in order of value.
    QTest::newRow("numbers longer than any integer")
        << list({"v 99999999999999999999999.mp3", "v 100000000000000000000000.mp3", "v 2.mp3"})
        << list({"v 2.mp3", "v 99999999999999999999999.mp3", "v 100000000000000000000000.mp3"});
    // The names are compared without their extension. As whole strings "Song (1).mp3" would come
    // before "Song.mp3", since a space sorts before a dot.
    QTest::newRow("a name before its longer forms")
        << list({"Song (1).mp3", "Song 2.mp3", "Song.mp3"}) << list({"Song.mp3", "Song (1).mp3", "Song 2.mp3"});
    // The extension decides only between equal names: mkv, mp4, webm in either case. "Clip 1.aac"
    // stays last although aac is the first extension in the alphabet.
    QTest::newRow("then by extension") << list({"Clip.webm", "clip.MKV", "Clip.mp4", "Clip 1.aac"})
                                       << list({"clip.MKV", "Clip.mp4", "Clip.webm", "Clip 1.aac"});
    // When names differ only in case the capital comes first, which keeps the order fixed however
    // the folder is read. The row needs a file system that keeps A.mp3 and a.mp3 apart.
    QTest::newRow("only case differs") << list({"b.mp3", "a.mp3", "B.mp3", "A.mp3"})
                                       << list({"A.mp3", "a.mp3", "B.mp3", "b.mp3"});
}

void TestMediaScanner::listingsAreInNameOrder()
{
    QFETCH(QStringList, made);
    QFETCH(QStringList, listed);
    // Two folders are needed because one folder cannot hold a file and a sub-folder of the same
    // name.
    QTemporaryDir files;
    QTemporaryDir folders;
    for (const QString &name : made) {
        touch(files.filePath(name));
        QVERIFY(QDir().mkpath(folders.filePath(name)));
    }
    // Keeps the order of the listing, unlike names(), which would sort it away.
    const auto namesInOrder = [](const QStringList &paths) {
        QStringList result;
        for (const QString &path : paths)
            result << QFileInfo(path).fileName();
        return result;
    };
    QCOMPARE(namesInOrder(MediaScanner::listFiles(files.path())), listed);
    QCOMPARE(namesInOrder(MediaScanner::listFolders(folders.path())), listed);
}

// What yt-dlp leaves while it runs, and the hidden folders where downloads keep their unfinished
// files, in a download folder beside finished files.
void TestMediaScanner::downloadDebrisAndHiddenFoldersAreNeverListed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected"); // in listing order
    // "Title.temporary.mp4" is a finished file: only a whole part "temp" between dots marks a
    // temporary one. It comes last because "Title" is shorter than "Title.temporary". Title.webp
    // is in this list but is neither audio nor video.
    QTest::newRow("all files") << "all"
                               << QStringList{QStringLiteral("Song.opus"), QStringLiteral("Title.mp4"),
                                              QStringLiteral("Title.webp"), QStringLiteral("Title.temporary.mp4")};
    // Song.webm.PART and Song.TEMP.opus are left out too, so the markers count in either letter
    // case.
    QTest::newRow("audio") << "audio" << QStringList{QStringLiteral("Song.opus")};
    QTest::newRow("video") << "video"
                           << QStringList{QStringLiteral("Title.mp4"), QStringLiteral("Title.temporary.mp4")};
    // The hidden folders .quor-17 and .hidden exist beside Mix and must not show.
    QTest::newRow("folders") << "folders" << QStringList{QStringLiteral("Mix")};
    // Clip.temp.mkv has a video extension and would pass the filter, so the marker inside the name
    // must exclude it.
    QTest::newRow("a playlist folder's videos") << "playlist" << QStringList{QStringLiteral("Clip.mkv")};
}

void TestMediaScanner::downloadDebrisAndHiddenFoldersAreNeverListed()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    // Title.f137.mp4.part-Frag3 does not end in ".part", so a test of the last suffix against that
    // one word would let it through. The files inside the hidden folders would show up if a
    // listing went down into them.
    for (const char *name :
         {"Title.mp4", "Title.webp", "Song.opus", "Title.temporary.mp4", "Title.mp4.part", "Title.f137.mp4.ytdl",
          "Title.temp.mp4", "Title.f137.mp4.part-Frag3", "Title.f137.mp4.part-Frag3.part", "Song.webm.PART",
          "Song.TEMP.opus", "scratch.temp", ".quor-17/Title.f137.mp4", ".quor-17/Title.f140.m4a.part",
          ".hidden/Clip.mp4", "Mix/Clip.mkv", "Mix/Clip.f303.webm.part", "Mix/Clip.temp.mkv", "Mix/Clip.mkv.ytdl"})
        touch(root.filePath(QString::fromUtf8(name)));

    QStringList listed;
    if (kind == u"all")
        listed = MediaScanner::listFiles(root.path());
    else if (kind == u"audio")
        listed = MediaScanner::listFiles(root.path(), MediaScanner::audioExtensions());
    else if (kind == u"video")
        listed = MediaScanner::listFiles(root.path(), MediaScanner::videoExtensions());
    else if (kind == u"playlist")
        listed = MediaScanner::listFiles(root.filePath(QStringLiteral("Mix")), MediaScanner::videoExtensions());
    else
        listed = MediaScanner::listFolders(root.path());
    // Left unsorted, since the expected column is in listing order.
    QStringList shown;
    for (const QString &path : listed)
        shown << QFileInfo(path).fileName();
    QCOMPARE(shown, expected);
}

void TestMediaScanner::missingOrUnreadableFolderListsNothing_data()
{
    QTest::addColumn<QString>("folder");
    // Here the parent folder is missing as well.
    QTest::newRow("missing") << "missing/QUOR";
    QTest::newRow("a file, not a folder") << "plain.mp4";
    QTest::newRow("empty path") << "";
}

void TestMediaScanner::missingOrUnreadableFolderListsNothing()
{
    QFETCH(QString, folder);
    QTemporaryDir root;
    touch(root.filePath(QStringLiteral("plain.mp4")));
    // For the empty row root.filePath would point at the root, which exists and holds plain.mp4,
    // so a null string is passed instead.
    const QString path = folder.isEmpty() ? QString() : root.filePath(folder);
    QCOMPARE(MediaScanner::listFiles(path), QStringList());
    QCOMPARE(MediaScanner::listFolders(path), QStringList());
}

void TestMediaScanner::downloadFolderFollowsThePreference()
{
    QTemporaryDir root;
    // The preference names the parent folder; downloadFolder() adds QUOR to it.
    Preferences::instance().setText(QStringLiteral("downloadPath"), root.path());
    QCOMPARE(MediaScanner::_loadDownloadPrefs(), root.path());
    QCOMPARE(MediaScanner::downloadFolder(), root.filePath(QStringLiteral("QUOR")));
    // The engine writes into the same folder.
    QCOMPARE(MediaScanner::downloadFolder(), DownloadPrefs::fromPreferences(Preferences::instance()).downloadFolder());
    // Preferences are shared by the whole process, and later tests start from an absent key.
    Preferences::instance().remove(QStringLiteral("downloadPath"));
}

void TestMediaScanner::downloadFolderWithoutPreferenceIsRelativeToTheWorkingFolder()
{
    // Only while the system names no existing Downloads folder.
    QVERIFY(!QFileInfo::exists(QDir(testsupport::isolatedHome()).filePath(QStringLiteral("Downloads"))));
    QTemporaryDir root;
    const QString before = QDir::currentPath();
    // Relative paths resolve against the working folder, so it must be changed before the listing
    // is made.
    QVERIFY(QDir::setCurrent(root.path()));
    Preferences::instance().remove(QStringLiteral("downloadPath"));
    touch(root.filePath(QStringLiteral("Downloads/QUOR/Clip.MP4")));

    QCOMPARE(MediaScanner::_loadDownloadPrefs(), QStringLiteral("Downloads"));
    QCOMPARE(MediaScanner::downloadFolder(), QStringLiteral("Downloads/QUOR"));
    const QStringList listed = MediaScanner::listFiles(MediaScanner::downloadFolder());
    // Set back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the process in a folder about to be deleted.
    QVERIFY(QDir::setCurrent(before));
    // The listing was asked for with a relative folder but must give absolute paths, which stay
    // valid after the working folder changes.
    QCOMPARE(listed,
             QStringList{QFileInfo(root.filePath(QStringLiteral("Downloads/QUOR/Clip.MP4"))).absoluteFilePath()});
}

// With "downloadPath" absent or empty, the engine and the library both use the user's Downloads
// folder (as the system names it), never a folder under the working folder; only when there is
// none, the relative "Downloads".
void TestMediaScanner::absentDownloadPathMeansTheDownloadsFolder_data()
{
    QTest::addColumn<QString>("stored");   // "-": absent
    QTest::addColumn<QString>("userDirs"); // the XDG_DOWNLOAD_DIR line, or empty for none
    QTest::addColumn<QString>("made");     // the folder made under HOME, or empty
    QTest::addColumn<QString>("expected"); // under HOME, or "Downloads" for the relative fallback
    QTest::newRow("absent, Downloads exists") << "-"
                                              << ""
                                              << "Downloads"
                                              << "Downloads";
    // An empty text is stored here, unlike "-", which removes the key; both must lead to the same
    // folder.
    QTest::newRow("empty, Downloads exists") << ""
                                             << ""
                                             << "Downloads"
                                             << "Downloads";
    QTest::newRow("absent, the desktop names another folder") << "-"
                                                              << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched Files\""
                                                              << "Fetched Files"
                                                              << "Fetched Files";
    QTest::newRow("absent, no Downloads folder") << "-"
                                                 << ""
                                                 << ""
                                                 << "";
    // Downloads exists under HOME but is not used, because the system names Gone. A named folder
    // that is missing leads straight to the relative fallback.
    QTest::newRow("absent, the named folder is missing") << "-"
                                                         << "XDG_DOWNLOAD_DIR=\"$HOME/Gone\""
                                                         << "Downloads"
                                                         << "";
}

void TestMediaScanner::absentDownloadPathMeansTheDownloadsFolder()
{
    QFETCH(QString, stored);
    QFETCH(QString, userDirs);
    QFETCH(QString, made);
    QFETCH(QString, expected);
    const QDir home(testsupport::isolatedHome());
    // The XDG user folder names are kept in user-dirs.dirs in the configuration folder, so writing
    // this file changes what counts as the Downloads folder.
    const QString userDirsFile =
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("user-dirs.dirs"));
    // Declared before the guard, so it is destroyed after it: the process has left this folder by
    // the time it is deleted.
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    // Runs on every way out, including the early return of a failed check, so no row passes its
    // preference, folder or user-dirs.dirs file on to the next.
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(before);
        QFile::remove(userDirsFile);
        // With an empty name the path would be the home folder itself, and all of it would be
        // deleted.
        if (!made.isEmpty())
            QDir(home.filePath(made)).removeRecursively();
        Preferences::instance().remove(QStringLiteral("downloadPath"));
    });
    if (!userDirs.isEmpty())
        QVERIFY(testsupport::writeFile(userDirsFile, userDirs.toUtf8() + '\n'));
    if (!made.isEmpty())
        QVERIFY(home.mkpath(made));
    if (stored == u"-")
        Preferences::instance().remove(QStringLiteral("downloadPath"));
    else
        Preferences::instance().setText(QStringLiteral("downloadPath"), stored);
    // An empty working folder, so whatever appears in it later was written through a relative
    // path.
    QVERIFY(QDir::setCurrent(work.path()));

    const QString path = expected.isEmpty() ? QStringLiteral("Downloads") : home.filePath(expected);
    const QString folder = path + QStringLiteral("/QUOR");
    // Read only now, after the preference, the folders and the working folder are set up for the
    // row.
    const DownloadPrefs engine = DownloadPrefs::fromPreferences(Preferences::instance());
    QCOMPARE(engine.downloadPath, path);
    QCOMPARE(engine.downloadFolder(), folder);
    QCOMPARE(MediaScanner::_loadDownloadPrefs(), path);
    QCOMPARE(MediaScanner::downloadFolder(), folder);
    // The library finds what the engine writes there.
    touch(QDir(folder).filePath(QStringLiteral("Song.mp3")));
    // In the fallback rows the folder is relative, so the song was written under the working
    // folder; the listing must still give its absolute path.
    QCOMPARE(MediaScanner::listFiles(MediaScanner::downloadFolder()),
             QStringList{QFileInfo(QDir(folder).filePath(QStringLiteral("Song.mp3"))).absoluteFilePath()});
    // The song made a Downloads folder under the working folder only if the path was relative. In
    // the other rows its absence shows that nothing went there by mistake.
    QCOMPARE(QFileInfo::exists(QDir(work.path()).filePath(QStringLiteral("Downloads"))), expected.isEmpty());
}

void TestMediaScanner::titles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("extension");
    QTest::newRow("underscores") << "/d/QUOR/My_Song_Live.mp3"
                                 << "My Song Live"
                                 << ".mp3";
    // Only the last dot starts the extension, so "a.b" keeps its own.
    QTest::newRow("two dots") << "/d/QUOR/a.b.mp4"
                              << "a.b"
                              << ".mp4";
    QTest::newRow("upper-case extension") << "/d/QUOR/Clip.MP4"
                                          << "Clip"
                                          << ".MP4";
    // One suffix is removed and no more: ".part" goes and ".mp4" stays in the title.
    QTest::newRow("partial download") << "/d/QUOR/clip.mp4.part"
                                      << "clip.mp4"
                                      << ".part";
    // A dot at the start of a name does not begin an extension; otherwise the title would be
    // empty.
    QTest::newRow("only a leading dot") << "/d/QUOR/.hidden"
                                        << ".hidden"
                                        << "";
    QTest::newRow("hidden with extension") << "/d/QUOR/.x_y.mp4"
                                           << ".x y"
                                           << ".mp4";
    QTest::newRow("no dot") << "/d/QUOR/noext"
                            << "noext"
                            << "";
    // Underscores become spaces in the title only, and the extension keeps its own.
    QTest::newRow("underscore after the last dot") << "/d/QUOR/a_b.c_d"
                                                   << "a b"
                                                   << ".c_d";
    // The dot belongs to the folder, so the folder must be cut off before the last dot is looked
    // for.
    QTest::newRow("dotted folder") << "/d/Q.UOR/plain"
                                   << "plain"
                                   << "";
    QTest::newRow("name only") << "My_Song.mp3"
                               << "My Song"
                               << ".mp3";
}

void TestMediaScanner::titles()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(QString, extension);
    QCOMPARE(MediaScanner::titleFromFileName(path), title);
    QCOMPARE(MediaScanner::extensionOf(QFileInfo(path).fileName()), extension);
    // The record made from a name alone must carry the same title, with no picture and "--:--" as
    // its duration.
    const MediaFileInfo fallback = MediaFileInfo::fromFileName(path);
    QCOMPARE(fallback.title, title);
    QCOMPARE(fallback.picture, std::nullopt);
    QCOMPARE(fallback.duration, QStringLiteral("--:--"));
}

void TestMediaScanner::playingTimes_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("one minute five") << qint64(65'000) << "1:05";
    // The part below a second is dropped, not rounded: 59,999 ms is 59 whole seconds, where
    // rounding would give "1:00".
    QTest::newRow("just under a minute") << qint64(59'999) << "0:59";
    QTest::newRow("an hour stays minutes") << qint64(3'600'000) << "60:00";
    QTest::newRow("four seconds") << qint64(4'000) << "0:04";
    QTest::newRow("two minutes five") << qint64(125'000) << "2:05";
    // There is no hours field: 3,725,000 ms is 3725 s, which is 62 times 60 plus 5. Seconds are
    // padded to two digits, minutes are not.
    QTest::newRow("sixty-two minutes five") << qint64(3'725'000) << "62:05";
    QTest::newRow("zero") << qint64(0) << "0:00";
    QTest::newRow("below a second") << qint64(999) << "0:00";
    // Needs its own check, since integer division of -1 by 1000 gives 0 and would read as "0:00".
    QTest::newRow("negative") << qint64(-1) << "--:--";
}

void TestMediaScanner::playingTimes()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(MediaScanner::formatPlayingTime(milliseconds), text);
}

QUOR_TEST_MAIN_CORE(TestMediaScanner)
#include "test_mediascanner.moc"
