// The media metadata reader against real files made by ffmpeg.

#include "Media.h"
#include "TestEnvironment.h"
#include "library/MediaMetadata.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

// Makes one set of small media files with ffmpeg before the first test, then runs
// MediaMetadata::read and MediaMetadata::fileInfo over them. The data rows refer to the files by
// the names given in initTestCase, so a name changed there must change in the rows too. Rows for
// read check the raw tags and the error text, while rows for fileInfo check the title, duration
// and picture after the fallback to the file name. The tests only read the shared folder, so their
// order does not matter.
class TestMediaMetadata : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsTags_data();
    void readsTags();
    void unreadableFilesGiveNothing_data();
    void unreadableFilesGiveNothing();
    void rowRecords_data();
    void rowRecords();

private:
    QString media(const QString &name) const { return m_folder.filePath(name); }
    // Lives as long as the test object, so the files stay for every row; QTemporaryDir deletes
    // them with it.
    QTemporaryDir m_folder;
};

namespace {

// A copy of `video` with `picture` embedded as its cover, the way yt-dlp's --embed-thumbnail does it:
// an attached picture stream in MP4, an attachment named "cover" in Matroska.
bool attachCover(const QString &video, const QString &picture, const QString &out)
{
    // With -y an existing output is overwritten instead of ffmpeg asking about it.
    QStringList arguments{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                          QStringLiteral("-i"), video};
    // The suffix of the output chooses the method, and anything but a lower-case .mkv takes the
    // MP4 way.
    if (out.endsWith(QLatin1String(".mkv"))) {
        const QString mime =
            picture.endsWith(QLatin1String(".png")) ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
        // ffmpeg refuses to write a Matroska attachment without a mimetype tag. The suffix is cut
        // from the last dot on, dot included, so a picture cover.png is attached as "cover.png".
        arguments << QStringLiteral("-attach") << picture << QStringLiteral("-metadata:s:t")
                  << QStringLiteral("mimetype=") + mime << QStringLiteral("-metadata:s:t")
                  << QStringLiteral("filename=cover") + picture.mid(picture.lastIndexOf(QLatin1Char('.')))
                  << QStringLiteral("-c") << QStringLiteral("copy");
    } else {
        // Without the two -map options ffmpeg would choose a single video stream and drop the
        // other. Streams count from 0, so v:1 is the picture as long as the input has exactly one
        // video stream.
        arguments << QStringLiteral("-i") << picture << QStringLiteral("-map") << QStringLiteral("0")
                  << QStringLiteral("-map") << QStringLiteral("1") << QStringLiteral("-c") << QStringLiteral("copy")
                  << QStringLiteral("-disposition:v:1") << QStringLiteral("attached_pic");
    }
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments << out);
    // The wait, at most two minutes, also gives false when ffmpeg could not be started.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << ffmpeg.readAllStandardError();
        return false;
    }
    return true;
}

void writeText(const QString &path, const QByteArray &text)
{
    // QVERIFY leaves by a plain return, so a helper using it must return void. The destructor of
    // the file flushes and closes it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

// Qt Test runs this once before the test functions and runs none of them if it fails. The order
// counts: the pictures and the plain videos must exist before attachCover reads them.
void TestMediaMetadata::initTestCase()
{
    QVERIFY(makeImage(media(QStringLiteral("cover.jpg")), 160, 90));
    QVERIFY(makeImage(media(QStringLiteral("cover.png")), 64, 64));
    // The é and the long dash take more than one byte in UTF-8, so a title decoded as Latin-1
    // would not match.
    QVERIFY(makeVideo(media(QStringLiteral("plain.mp4")), 2, {.title = QStringLiteral("Café – live")}));
    QVERIFY(attachCover(media(QStringLiteral("plain.mp4")), media(QStringLiteral("cover.jpg")),
                        media(QStringLiteral("With_Cover.mp4"))));
    QVERIFY(makeVideo(media(QStringLiteral("untagged.mkv")), 1.5));
    QVERIFY(attachCover(media(QStringLiteral("untagged.mkv")), media(QStringLiteral("cover.png")),
                        media(QStringLiteral("png_cover.mkv"))));
    QVERIFY(makeVideo(media(QStringLiteral("Silent_Clip.webm")), 1, {.withAudio = false}));
    // This title tag is present but holds one space: read must hand it over unchanged, while
    // fileInfo must prefer the file name.
    QVERIFY(makeVideo(media(QStringLiteral("Blank_Title.mkv")), 1, {.title = QStringLiteral(" ")}));
    QVERIFY(makeAudio(media(QStringLiteral("song.mp3")), 3,
                      {.title = QStringLiteral("A Song"), .coverImagePath = media(QStringLiteral("cover.jpg"))}));
    // The suffix promises a video but the content is text, so a reader that trusted the name would
    // be caught.
    writeText(media(QStringLiteral("notes.mp4")), "These are notes about a video, not a video.\n");
    writeText(media(QStringLiteral("empty.mkv")), "");
}

void TestMediaMetadata::readsTags_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QVariant>("title");     // invalid: no title tag
    QTest::addColumn<QByteArray>("picture"); // the leading bytes of the cover; empty: none
    QTest::newRow("mp4 with title and jpeg cover")
        << "With_Cover.mp4" << QVariant(QStringLiteral("Café – live")) << QByteArray("\xFF\xD8");
    QTest::newRow("mp4 with title, no cover") << "plain.mp4" << QVariant(QStringLiteral("Café – live")) << QByteArray();
    QTest::newRow("mkv without tags") << "untagged.mkv" << QVariant() << QByteArray();
    // The hex escape ends at P, which is no hex digit, so this is four bytes: 0x89, P, N, G.
    QTest::newRow("mkv with png cover") << "png_cover.mkv" << QVariant() << QByteArray("\x89PNG");
    QTest::newRow("webm, video only") << "Silent_Clip.webm" << QVariant() << QByteArray();
    QTest::newRow("mkv with a blank title") << "Blank_Title.mkv" << QVariant(QStringLiteral(" ")) << QByteArray();
    QTest::newRow("mp3 with title and cover")
        << "song.mp3" << QVariant(QStringLiteral("A Song")) << QByteArray("\xFF\xD8");
}

void TestMediaMetadata::readsTags()
{
    QFETCH(QString, file);
    QFETCH(QVariant, title);
    QFETCH(QByteArray, picture);

    QString error;
    const std::optional<MediaMetadata::Tags> tags = MediaMetadata::read(media(file), &error);
    QVERIFY2(tags, qPrintable(error));
    // Presence is compared first; a mismatch ends the test here, before an empty optional could be
    // dereferenced below.
    QCOMPARE(tags->title.has_value(), title.isValid());
    if (title.isValid())
        QCOMPARE(*tags->title, title.toString());
    QVERIFY(tags->durationMs);
    const double probed = probeDuration(media(file));
    QVERIFY(probed > 0);
    // The probe gives seconds and the tags give milliseconds. For a probed 1.5 s, a value above
    // 1499 and below 1501 passes.
    QVERIFY2(qAbs(*tags->durationMs - probed * 1000) < 1.0,
             qPrintable(QStringLiteral("%1 ms, ffprobe %2 s").arg(*tags->durationMs).arg(probed)));
    QCOMPARE(tags->coverPicture.has_value(), !picture.isEmpty());
    if (!picture.isEmpty()) {
        QVERIFY(tags->coverPicture->startsWith(picture));
        // The leading bytes alone would satisfy the check above; the size shows that more than a
        // signature came back.
        QVERIFY(tags->coverPicture->size() > 100);
    }
}

void TestMediaMetadata::unreadableFilesGiveNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("text named .mp4") << "notes.mp4";
    QTest::newRow("empty file") << "empty.mkv";
    QTest::newRow("missing file") << "missing.mp4";
}

void TestMediaMetadata::unreadableFilesGiveNothing()
{
    QFETCH(QString, file);
    QString error;
    // A failed read shows in two ways that must agree: no tags, and an error text that is not
    // empty.
    QCOMPARE(MediaMetadata::read(media(file), &error).has_value(), false);
    QVERIFY(!error.isEmpty());
}

void TestMediaMetadata::rowRecords_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<bool>("picture");
    QTest::newRow("title tag") << "With_Cover.mp4"
                               << "Café – live"
                               << "0:02" << true;
    // The title comes from the name without its extension, with underscores as spaces:
    // Silent_Clip.webm gives "Silent Clip".
    QTest::newRow("no title tag: file name") << "Silent_Clip.webm"
                                             << "Silent Clip"
                                             << "0:01" << false;
    QTest::newRow("blank title tag: file name") << "Blank_Title.mkv"
                                                << "Blank Title"
                                                << "0:01" << false;
    QTest::newRow("not media: fallback") << "notes.mp4"
                                         << "notes"
                                         << "--:--" << false;
    QTest::newRow("missing: fallback") << "missing.mp4"
                                       << "missing"
                                       << "--:--" << false;
}

void TestMediaMetadata::rowRecords()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, duration);
    QFETCH(bool, picture);
    // Unlike read, this gives a plain record even for a missing file, so a caller always has a
    // title and a duration text to show.
    const MediaFileInfo info = MediaMetadata::fileInfo(media(file));
    QCOMPARE(info.title, title);
    QCOMPARE(info.duration, duration);
    QCOMPARE(info.picture.has_value(), picture);
}

// The .moc include that follows is needed because a Q_OBJECT class is declared in this .cpp;
// without it the class has no meta-object code and does not link.
QUOR_TEST_MAIN_CORE(TestMediaMetadata)
#include "test_mediametadata.moc"
