// The media library's folder listings, titles and playing times.

#include "TestEnvironment.h"
#include "base/Preferences.h"
#include "download/DownloadPrefs.h"
#include "library/MediaFileInfo.h"
#include "library/MediaScanner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestMediaScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listings_data();
    void listings();
    void listingOrderIsTheFileSystems();
    void missingOrUnreadableFolderListsNothing_data();
    void missingOrUnreadableFolderListsNothing();
    void downloadFolderFollowsThePreference();
    void downloadFolderWithoutPreferenceIsRelativeToTheWorkingFolder();
    void titles_data();
    void titles();
    void playingTimes_data();
    void playingTimes();
};

namespace {

void touch(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x");
}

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
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all files") << "all" << QStringList{QStringLiteral(".hidden"),     QStringLiteral("Clip.MP4"),
                                                       QStringLiteral("My_Song.mp3"), QStringLiteral("Talk.opus"),
                                                       QStringLiteral("a.b.mp4"),     QStringLiteral("clip.mp4.part"),
                                                       QStringLiteral("link.mp3"),    QStringLiteral("noext"),
                                                       QStringLiteral("song.FLAC")};
    QTest::newRow("audio") << "audio"
                           << QStringList{QStringLiteral("My_Song.mp3"), QStringLiteral("Talk.opus"),
                                          QStringLiteral("link.mp3"), QStringLiteral("song.FLAC")};
    QTest::newRow("video") << "video" << QStringList{QStringLiteral("Clip.MP4"), QStringLiteral("a.b.mp4")};
    QTest::newRow("playlist folder's videos") << "playlist" << QStringList{QStringLiteral("Video.webm")};
    QTest::newRow("folders") << "folders"
                             << QStringList{QStringLiteral(".hidden folder"), QStringLiteral("Playlist A"),
                                            QStringLiteral("linked folder")};
}

void TestMediaScanner::listings()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);

    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("QUOR"));
    for (const char *name :
         {"Clip.MP4", "clip.mp4.part", "My_Song.mp3", "Talk.opus", "a.b.mp4", ".hidden", "noext", "song.FLAC",
          "Playlist A/Song.mp3", "Playlist A/Video.webm", "Playlist A/Inner/Deep.mp4", ".hidden folder/x.mp4"})
        touch(QDir(folder).filePath(QString::fromUtf8(name)));
    touch(root.filePath(QStringLiteral("elsewhere/target.mp3")));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere/target.mp3")),
                        QDir(folder).filePath(QStringLiteral("link.mp3"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere")),
                        QDir(folder).filePath(QStringLiteral("linked folder"))));
    QVERIFY(
        QFile::link(root.filePath(QStringLiteral("gone.mp4")), QDir(folder).filePath(QStringLiteral("dangling.mp4"))));

    QStringList listed;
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
    for (const QString &path : listed)
        QVERIFY2(QFileInfo(path).isAbsolute() && QFileInfo(path).exists(), qPrintable(path));
}

void TestMediaScanner::listingOrderIsTheFileSystems()
{
    QTemporaryDir root;
    for (int i = 0; i < 40; ++i)
        touch(root.filePath(QStringLiteral("file %1.mp4").arg(i)));
    QStringList listed;
    for (const QString &path : MediaScanner::listFiles(root.path()))
        listed << QFileInfo(path).fileName();
    QCOMPARE(listed, QDir(root.path()).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted));
}

void TestMediaScanner::missingOrUnreadableFolderListsNothing_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("missing") << "missing/QUOR";
    QTest::newRow("a file, not a folder") << "plain.mp4";
    QTest::newRow("empty path") << "";
}

void TestMediaScanner::missingOrUnreadableFolderListsNothing()
{
    QFETCH(QString, folder);
    QTemporaryDir root;
    touch(root.filePath(QStringLiteral("plain.mp4")));
    const QString path = folder.isEmpty() ? QString() : root.filePath(folder);
    QCOMPARE(MediaScanner::listFiles(path), QStringList());
    QCOMPARE(MediaScanner::listFolders(path), QStringList());
}

void TestMediaScanner::downloadFolderFollowsThePreference()
{
    QTemporaryDir root;
    Preferences::instance().setText(QStringLiteral("downloadPath"), root.path());
    QCOMPARE(MediaScanner::_loadDownloadPrefs(), root.path());
    QCOMPARE(MediaScanner::downloadFolder(), root.filePath(QStringLiteral("QUOR")));
    // The engine writes into the same folder.
    QCOMPARE(MediaScanner::downloadFolder(), DownloadPrefs::fromPreferences(Preferences::instance()).downloadFolder());
    Preferences::instance().remove(QStringLiteral("downloadPath"));
}

void TestMediaScanner::downloadFolderWithoutPreferenceIsRelativeToTheWorkingFolder()
{
    QTemporaryDir root;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root.path()));
    Preferences::instance().remove(QStringLiteral("downloadPath"));
    touch(root.filePath(QStringLiteral("Downloads/QUOR/Clip.MP4")));

    QCOMPARE(MediaScanner::_loadDownloadPrefs(), QStringLiteral("Downloads"));
    QCOMPARE(MediaScanner::downloadFolder(), QStringLiteral("Downloads/QUOR"));
    const QStringList listed = MediaScanner::listFiles(MediaScanner::downloadFolder());
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(listed,
             QStringList{QFileInfo(root.filePath(QStringLiteral("Downloads/QUOR/Clip.MP4"))).absoluteFilePath()});
}

void TestMediaScanner::titles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("extension");
    QTest::newRow("underscores") << "/d/QUOR/My_Song_Live.mp3"
                                 << "My Song Live"
                                 << ".mp3";
    QTest::newRow("two dots") << "/d/QUOR/a.b.mp4"
                              << "a.b"
                              << ".mp4";
    QTest::newRow("upper-case extension") << "/d/QUOR/Clip.MP4"
                                          << "Clip"
                                          << ".MP4";
    QTest::newRow("partial download") << "/d/QUOR/clip.mp4.part"
                                      << "clip.mp4"
                                      << ".part";
    QTest::newRow("only a leading dot") << "/d/QUOR/.hidden"
                                        << ".hidden"
                                        << "";
    QTest::newRow("hidden with extension") << "/d/QUOR/.x_y.mp4"
                                           << ".x y"
                                           << ".mp4";
    QTest::newRow("no dot") << "/d/QUOR/noext"
                            << "noext"
                            << "";
    QTest::newRow("underscore after the last dot") << "/d/QUOR/a_b.c_d"
                                                   << "a b"
                                                   << ".c_d";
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
    QTest::newRow("just under a minute") << qint64(59'999) << "0:59";
    QTest::newRow("an hour stays minutes") << qint64(3'600'000) << "60:00";
    QTest::newRow("four seconds") << qint64(4'000) << "0:04";
    QTest::newRow("two minutes five") << qint64(125'000) << "2:05";
    QTest::newRow("sixty-two minutes five") << qint64(3'725'000) << "62:05";
    QTest::newRow("zero") << qint64(0) << "0:00";
    QTest::newRow("below a second") << qint64(999) << "0:00";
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
