// A download's private work folder: which of yt-dlp's files are unfinished, what a resume clears,
// how finished files move out under free names; and the one-sentence reason of a failed run.

#include "TestEnvironment.h"
#include "download/FailureReason.h"
#include "download/WorkFolder.h"

#include <QtTest>

namespace {

// Qt's WriteOnly mode replaces what a file already held. QFile doesn't create missing folders, so
// the folder must exist or this returns false. The QFile closes on return, so the bytes are
// flushed before a test looks at them.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file and an empty one both give an empty array, so the tests write non-empty bytes to
// tell them apart.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden must be in the filter, because a work folder's name starts with a dot and would otherwise
// go unseen. Entries come sorted by name, so expected lists have to be written in that order:
// "Song (1).mp3" comes before "Song.mp3", as a space sorts before a dot.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name plus "_data" adds. The
// column names there must match the QFETCH names and types in the test.
class TestWorkFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unfinishedNames_data();
    void unfinishedNames();
    void folderOfAnId_data();
    void folderOfAnId();
    void resumeClearsWhatWasCutShort_data();
    void resumeClearsWhatWasCutShort();
    void finishedFilesMoveUnderFreeNames();
    void aRunWithoutAResultFails();
    void failureReasons_data();
    void failureReasons();
};

void TestWorkFolder::unfinishedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unfinished");
    QTest::newRow("partial download") << "Title.mp4.part" << true;
    // The marker isn't at the end here, so a check for names ending in ".part" alone would miss
    // fragments.
    QTest::newRow("partial fragment") << "Title.f137.mp4.part-Frag12" << true;
    QTest::newRow("partial fragment, partial") << "Title.mp4.part-Frag3.part" << true;
    QTest::newRow("state file") << "Title.f137.mp4.ytdl" << true;
    // The mark sits before the real extension, so the last suffix, mp4, doesn't tell this file
    // from a finished one.
    QTest::newRow("merge or metadata step") << "Title.temp.mp4" << true;
    QTest::newRow("upper case") << "Title.MP4.PART" << true;
    QTest::newRow("finished mp3") << "Title.mp3" << false;
    QTest::newRow("finished stream before merging") << "Title.f137.mp4" << false;
    // ".part" is followed by a space here, so a plain search for ".part" in the name would wrongly
    // call this song unfinished.
    QTest::newRow("a title with part in it") << "Party.part two.mp3" << false;
    QTest::newRow("a title ending in temp") << "Tempo.mp3" << false;
}

void TestWorkFolder::unfinishedNames()
{
    QFETCH(QString, name);
    QFETCH(bool, unfinished);
    QCOMPARE(WorkFolder::isUnfinishedName(name), unfinished);
}

// Letters, digits and "_" of the id stay, while dots, slashes, backslashes and colons each become
// one "_". In "17_../../etc" the six characters between "17_" and "etc" give six underscores,
// seven with the one already there.
void TestWorkFolder::folderOfAnId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("folder");
    QTest::newRow("single video") << "1734420000000"
                                  << ".quor-1734420000000";
    QTest::newRow("playlist video") << "1734420000000_dQw4w9WgXcQ"
                                    << ".quor-1734420000000_dQw4w9WgXcQ";
    // A video id comes from outside: it never names another folder.
    QTest::newRow("path in the id") << "17_../../etc"
                                    << ".quor-17_______etc";
    QTest::newRow("separators") << "17_a\\b/c:d"
                                << ".quor-17_a_b_c_d";
}

void TestWorkFolder::folderOfAnId()
{
    QFETCH(QString, id);
    QFETCH(QString, folder);
    QCOMPARE(WorkFolder::pathFor(QStringLiteral("/save/QUOR"), id), QStringLiteral("/save/QUOR/") + folder);
}

// The "after" lists must be in name order, since they are compared with the sorted listing from
// namesIn().
void TestWorkFolder::resumeClearsWhatWasCutShort_data()
{
    QTest::addColumn<bool>("audio");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // Paused while ffmpeg converted: the source is still there, the mp3 is cut.
    QTest::newRow("audio, during conversion")
        << true << QStringList{QStringLiteral("T.mp3"), QStringLiteral("T.mp4"), QStringLiteral("T.webp")}
        << QStringList{QStringLiteral("T.mp4"), QStringLiteral("T.webp")};
    // Paused after the conversion, while the metadata was written: the mp3 is whole, the step's file is not.
    QTest::newRow("audio, after conversion")
        << true << QStringList{QStringLiteral("T.mp3"), QStringLiteral("T.temp.mp3")}
        << QStringList{QStringLiteral("T.mp3")};
    // Both names count as unfinished in the table above, yet they must survive: yt-dlp needs them
    // to continue the download. Clearing is therefore not the same as deleting every unfinished
    // name.
    QTest::newRow("audio, during download")
        << true << QStringList{QStringLiteral("T.mp4.part"), QStringLiteral("T.mp4.ytdl")}
        << QStringList{QStringLiteral("T.mp4.part"), QStringLiteral("T.mp4.ytdl")};
    // Paused while the streams were merged: both streams stay, the merge starts again.
    QTest::newRow("video, during merge") << false
                                         << QStringList{QStringLiteral("T.f1.mp4"), QStringLiteral("T.f2.m4a"),
                                                        QStringLiteral("T.temp.mp4")}
                                         << QStringList{QStringLiteral("T.f1.mp4"), QStringLiteral("T.f2.m4a")};
    // The same two files in an audio run would lose the mp3 as a cut conversion. With audio false,
    // the mp3 beside its possible source means nothing and stays.
    QTest::newRow("video, nothing cut") << false << QStringList{QStringLiteral("T.mp3"), QStringLiteral("T.mp4")}
                                        << QStringList{QStringLiteral("T.mp3"), QStringLiteral("T.mp4")};
}

void TestWorkFolder::resumeClearsWhatWasCutShort()
{
    QFETCH(bool, audio);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QTemporaryDir work;
    for (const QString &name : before)
        QVERIFY(writeFile(work.filePath(name), "x"));
    // The last argument is the audio format being converted to, which tells the result, T.mp3,
    // from its source, T.mp4.
    WorkFolder::clearInterruptedSteps(work.path(), audio, QStringLiteral("mp3"));
    QCOMPARE(namesIn(work.path()), after);
}

void TestWorkFolder::finishedFilesMoveUnderFreeNames()
{
    QTemporaryDir root;
    const QString output = root.filePath(QStringLiteral("QUOR"));
    const QString work = WorkFolder::pathFor(output, QStringLiteral("42"));
    // The work folder lies inside the output folder, so this one call creates both. The writes
    // into the output folder below depend on it.
    QVERIFY(QDir().mkpath(work));
    // The user already has a "Song.mp3" and a "Song (1).mp3".
    QVERIFY(writeFile(output + QStringLiteral("/Song.mp3"), "first"));
    QVERIFY(writeFile(output + QStringLiteral("/Song (1).mp3"), "second"));
    QVERIFY(writeFile(work + QStringLiteral("/Song.mp3"), "new"));
    QVERIFY(writeFile(work + QStringLiteral("/Song.jpg"), "cover"));
    QVERIFY(writeFile(work + QStringLiteral("/Song.mp4.part"), "cut"));

    // "Song.mp3" and "Song (1).mp3" are taken, so the new song lands as "Song (2).mp3". The
    // returned list holds full paths of what was moved; the cover and the partial file are not in
    // it.
    const QStringList moved = WorkFolder::moveFinishedFiles(work, output);
    QCOMPARE(moved, QStringList{output + QStringLiteral("/Song (2).mp3")});
    QCOMPARE(readFile(output + QStringLiteral("/Song.mp3")), QByteArray("first"));
    QCOMPARE(readFile(output + QStringLiteral("/Song (1).mp3")), QByteArray("second"));
    QCOMPARE(readFile(output + QStringLiteral("/Song (2).mp3")), QByteArray("new"));
    // The work folder and its leftovers are gone.
    QCOMPARE(namesIn(output),
             (QStringList{QStringLiteral("Song (1).mp3"), QStringLiteral("Song (2).mp3"), QStringLiteral("Song.mp3")}));
    // A name nobody uses comes back unchanged. The second check must follow the move: "Song
    // (2).mp3" is taken by then, so the next free number is 3. The result is a bare name without
    // the folder.
    QCOMPARE(WorkFolder::freeName(output, QStringLiteral("Other.mp3")), QStringLiteral("Other.mp3"));
    QCOMPARE(WorkFolder::freeName(output, QStringLiteral("Song.mp3")), QStringLiteral("Song (3).mp3"));
}

void TestWorkFolder::aRunWithoutAResultFails()
{
    QTemporaryDir root;
    const QString work = root.filePath(QStringLiteral(".quor-1"));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(writeFile(work + QStringLiteral("/Song.mp4.part"), "cut"));
    // With nothing but a partial file there is no result to move, and that is reported by an
    // exception, not by an empty list. The throw must come before the folder is removed, as the
    // next check shows.
    QVERIFY_THROWS_EXCEPTION(std::exception, WorkFolder::moveFinishedFiles(work, root.path()));
    // What is there stays for a resume.
    QCOMPARE(namesIn(work), QStringList{QStringLiteral("Song.mp4.part")});
}

// The rows drop "ERROR: ", a leading "[site] id: " and a "(caused by" tail, and stop after the
// first sentence.
void TestWorkFolder::failureReasons_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("page not found")
        << "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found (caused by <HTTPError 404: "
           "'Not Found'>); please report this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the "
           "appropriate issue template. Confirm you are on the latest version using  yt-dlp -U"
        << "Unable to download webpage: HTTP Error 404: Not Found";
    // The dots inside the address don't end the sentence, so a cut at the first dot would be
    // wrong.
    QTest::newRow("unsupported site") << "ERROR: Unsupported URL: http://127.0.0.1:8765/plain.html"
                                      << "Unsupported URL: http://127.0.0.1:8765/plain.html";
    QTest::newRow("not an address")
        << "ERROR: [generic] None: 'hello world' is not a valid URL. Set --default-search \"ytsearch\" (or run  "
           "yt-dlp \"ytsearch:hello world\" ) to search YouTube"
        << "'hello world' is not a valid URL.";
    QTest::newRow("video id") << "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm your age. This video may be "
                                 "inappropriate for some users."
                              << "Sign in to confirm your age.";
    // The bracketed "[Errno 111]" stays, because it stands inside the message and not at its
    // start.
    QTest::newRow("connection refused")
        << "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection refused> (caused "
           "by URLError(ConnectionRefusedError(111, 'Connection refused')))"
        << "Unable to download webpage: <urlopen error [Errno 111] Connection refused>";
    // Without a bracketed site name, the word before the colon is part of the reason and is kept.
    QTest::newRow("post-processing") << "ERROR: Postprocessing: Conversion failed!"
                                     << "Postprocessing: Conversion failed!";
    QTest::newRow("empty") << "ERROR: "
                           << "";
    // 500 characters are cut to 199 plus one ellipsis character, 200 in all.
    QTest::newRow("very long") << QStringLiteral("ERROR: ") + QString(500, QLatin1Char('a'))
                               << QString(199, QLatin1Char('a')) + QChar(0x2026);
}

void TestWorkFolder::failureReasons()
{
    QFETCH(QString, line);
    QFETCH(QString, reason);
    // This also holds for the row with no text after "ERROR: ", which is an error line with an
    // empty reason.
    QVERIFY(FailureReason::isErrorLine(line));
    QCOMPARE(FailureReason::fromErrorLine(line), reason);
}

QUOR_TEST_MAIN_CORE(TestWorkFolder)
#include "test_workfolder.moc"
