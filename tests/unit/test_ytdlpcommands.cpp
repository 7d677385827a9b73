/*
 * Pins down the exact argument lists built for yt-dlp and the way stored preferences turn into a
 * download record. The constants spell out the option tails that several commands share; each
 * table row puts its own leading options before such a tail and compares the whole with the built
 * list. A second test feeds in addresses that look like options and checks where they end up. The
 * last one fills the shared Preferences object, which has to be cleared for each row, and reads
 * the record back.
 */
#include "TestEnvironment.h"
#include "base/Preferences.h"
#include "download/DownloadPrefs.h"
#include "download/YtDlpCommands.h"

#include <QtTest>

class TestYtDlpCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLines_data();
    void commandLines();
    void addressAlwaysFollowsEndOfOptions();
    void preferencesRecord_data();
    void preferencesRecord();
};

namespace {

const QString ffmpeg = QStringLiteral("/tools/ffmpeg");
// The "%(title)s" and "%(ext)s" fields are for yt-dlp to fill in. The commands must pass them on
// untouched, so they show up unchanged in the expected lists.
const QString outputTemplate = QStringLiteral("/save/QUOR/%(title)s.%(ext)s");
const QString address = QStringLiteral("https://example.test/watch?v=abc");
// Written out here, so that a change to what yt-dlp is asked for shows in this test.
const QString progressTemplate =
    QStringLiteral("download:quor-progress %(progress.status)s %(progress.downloaded_bytes)s "
                   "%(progress.total_bytes)s %(progress.total_bytes_estimate)s %(progress.speed)s %(progress.eta)s "
                   "%(progress.fragment_index)s %(progress.fragment_count)s");
// The steps after the download end with "\r": yt-dlp ends them with nothing.
const QString stepTemplate = QStringLiteral("postprocess:quor-step %(progress.status)s %(progress.postprocessor)s\r");
// A comma in a yt-dlp field means "or else": the exact size if known, otherwise the estimate. The
// first two sizes belong to separate streams that get merged, the last to a download that is a
// single file. The "before_dl:" prefix prints the line just before the download starts.
const QString planTemplate =
    QStringLiteral("before_dl:quor-plan %(format_id)s "
                   "%(requested_formats.0.filesize,requested_formats.0.filesize_approx)d "
                   "%(requested_formats.1.filesize,requested_formats.1.filesize_approx)d %(filesize,filesize_approx)d");

// The fields are filled by position, so the order type, quality, format, path must match
// DownloadPrefs. The path is fixed because the commands under test get their output template as an
// argument of its own.
DownloadPrefs prefs(const QString &type, const QString &quality, const QString &format)
{
    return DownloadPrefs{type, quality, format, QStringLiteral("/save")};
}

// Lists are compared item by item, so the order counts as much as the content. "--quiet" would
// hide the progress lines, which is why "--progress" comes with it. The last two items must stay
// the marker and the address, because fromInfoTail cuts exactly those two off. Constants in one
// source file are set up from top to bottom, so the strings used here have to be defined above.
const QStringList downloadTail = {QStringLiteral("--ffmpeg-location"),
                                  ffmpeg,
                                  QStringLiteral("--embed-metadata"),
                                  QStringLiteral("--restrict-filenames"),
                                  QStringLiteral("--windows-filenames"),
                                  QStringLiteral("-o"),
                                  outputTemplate,
                                  QStringLiteral("--newline"),
                                  QStringLiteral("--ignore-errors"),
                                  QStringLiteral("--no-warnings"),
                                  QStringLiteral("--ignore-config"),
                                  QStringLiteral("--quiet"),
                                  QStringLiteral("--progress"),
                                  QStringLiteral("--progress-template"),
                                  progressTemplate,
                                  QStringLiteral("--progress-template"),
                                  stepTemplate,
                                  QStringLiteral("--print"),
                                  planTemplate,
                                  QStringLiteral("--no-playlist"),
                                  QStringLiteral("--"),
                                  address};

// The path has the form of a work folder inside the output folder, and the name carries ".temp"
// before its extension, like the step files in test_workfolder.cpp.
const QString infoFile = QStringLiteral("/save/QUOR/.quor-17/lookup.temp.json");

// A download from the lookup's answer: the same options, the file in place of "-- <address>".
const QStringList fromInfoTail =
    downloadTail.mid(0, downloadTail.size() - 2) + QStringList{QStringLiteral("--load-info-json"), infoFile};

// A plain "--print title" makes yt-dlp only simulate, so "--no-simulate" is needed or a resume
// would download nothing. The new-download tail can do without it, as its one print is tied to the
// later "before_dl" stage. "--continue" picks up the partial files. "--embed-thumbnail" is in this
// shared tail, so it applies to video as well, and the audio options in front must not repeat it.
const QStringList resumeTail = {QStringLiteral("--ffmpeg-location"),
                                ffmpeg,
                                QStringLiteral("--continue"),
                                QStringLiteral("--embed-metadata"),
                                QStringLiteral("--embed-thumbnail"),
                                QStringLiteral("--restrict-filenames"),
                                QStringLiteral("--windows-filenames"),
                                QStringLiteral("-o"),
                                outputTemplate,
                                QStringLiteral("--newline"),
                                QStringLiteral("--ignore-errors"),
                                QStringLiteral("--no-warnings"),
                                QStringLiteral("--ignore-config"),
                                QStringLiteral("--no-simulate"),
                                QStringLiteral("--quiet"),
                                QStringLiteral("--progress"),
                                QStringLiteral("--progress-template"),
                                progressTemplate,
                                QStringLiteral("--progress-template"),
                                stepTemplate,
                                QStringLiteral("--print"),
                                planTemplate,
                                QStringLiteral("--print"),
                                QStringLiteral("title"),
                                QStringLiteral("--print"),
                                QStringLiteral("thumbnail"),
                                QStringLiteral("--no-playlist"),
                                QStringLiteral("--"),
                                address};

} // namespace

// The commands are built while the table is filled, so the test itself has nothing left to do but
// compare two finished lists.
void TestYtDlpCommands::commandLines_data()
{
    QTest::addColumn<QStringList>("actual");
    QTest::addColumn<QStringList>("expected");

    // "-j" makes yt-dlp print the video's details as JSON without downloading it, so no output
    // template, ffmpeg path or progress options are expected.
    QTest::newRow("metadata") << YtDlpCommands::metadata(address)
                              << QStringList{QStringLiteral("-j"),
                                             QStringLiteral("--ignore-errors"),
                                             QStringLiteral("--no-warnings"),
                                             QStringLiteral("--ignore-config"),
                                             QStringLiteral("--quiet"),
                                             QStringLiteral("--no-playlist"),
                                             QStringLiteral("--"),
                                             address};
    // "--embed-thumbnail" belongs to the audio part here. The video rows for a new download don't
    // have it, so it can't move into downloadTail.
    QTest::newRow("download audio") << YtDlpCommands::download(
        prefs(QStringLiteral("Audio"), QStringLiteral("320k"), QStringLiteral("mp3")), ffmpeg, outputTemplate, address)
                                    << (QStringList{QStringLiteral("--extract-audio"), QStringLiteral("--audio-format"),
                                                    QStringLiteral("mp3"), QStringLiteral("--audio-quality"),
                                                    QStringLiteral("320k"), QStringLiteral("--embed-thumbnail")}
                                        + downloadTail);
    // "-S" sorts and doesn't exclude: with "height:1080" a video offered in 720 and 1440 still
    // downloads, in 720. "bv+ba/b" takes the best video and audio streams and falls back to the
    // best single file. The chosen format, mkv, is only the container for the merge.
    QTest::newRow("download video") << YtDlpCommands::download(
        prefs(QStringLiteral("Video"), QStringLiteral("1080"), QStringLiteral("mkv")), ffmpeg, outputTemplate, address)
                                    << (QStringList{QStringLiteral("-S"), QStringLiteral("height:1080,vcodec,abr"),
                                                    QStringLiteral("-f"), QStringLiteral("bv+ba/b"),
                                                    QStringLiteral("--merge-output-format"), QStringLiteral("mkv")}
                                        + downloadTail);
    // The type is compared with its exact spelling. Lower-case "audio" therefore gets the video
    // options, with 720 as the height and mp4 as the container.
    QTest::newRow("download, any type but Audio is video")
        << YtDlpCommands::download(prefs(QStringLiteral("audio"), QStringLiteral("720"), QStringLiteral("mp4")), ffmpeg,
                                   outputTemplate, address)
        << (QStringList{QStringLiteral("-S"), QStringLiteral("height:720,vcodec,abr"), QStringLiteral("-f"),
                        QStringLiteral("bv+ba/b"), QStringLiteral("--merge-output-format"), QStringLiteral("mp4")}
            + downloadTail);
    // Only the end differs from the plain audio download: "--load-info-json" and the file replace
    // the marker and the address, so yt-dlp needn't look the video up again.
    QTest::newRow("download audio from the lookup's answer")
        << YtDlpCommands::downloadFromInfo(
               prefs(QStringLiteral("Audio"), QStringLiteral("320k"), QStringLiteral("mp3")), ffmpeg, outputTemplate,
               infoFile)
        << (QStringList{QStringLiteral("--extract-audio"), QStringLiteral("--audio-format"), QStringLiteral("mp3"),
                        QStringLiteral("--audio-quality"), QStringLiteral("320k"), QStringLiteral("--embed-thumbnail")}
            + fromInfoTail);
    QTest::newRow("download video from the lookup's answer")
        << YtDlpCommands::downloadFromInfo(
               prefs(QStringLiteral("Video"), QStringLiteral("1080"), QStringLiteral("mkv")), ffmpeg, outputTemplate,
               infoFile)
        << (QStringList{QStringLiteral("-S"), QStringLiteral("height:1080,vcodec,abr"), QStringLiteral("-f"),
                        QStringLiteral("bv+ba/b"), QStringLiteral("--merge-output-format"), QStringLiteral("mkv")}
            + fromInfoTail);
    // The audio options have no "--embed-thumbnail" in front, since resumeTail already brings it.
    QTest::newRow("resume audio") << YtDlpCommands::resume(
        prefs(QStringLiteral("Audio"), QStringLiteral("192k"), QStringLiteral("m4a")), ffmpeg, outputTemplate, address)
                                  << (QStringList{QStringLiteral("--extract-audio"), QStringLiteral("--audio-format"),
                                                  QStringLiteral("m4a"), QStringLiteral("--audio-quality"),
                                                  QStringLiteral("192k")}
                                      + resumeTail);
    // A resume picks the video by filter, not by sorting, and sets no merge format. The slashes
    // separate choices tried from left to right: mp4 up to 720 high with the best audio, mp4 of
    // any height, any best pair, and last the best single file.
    QTest::newRow("resume video")
        << YtDlpCommands::resume(prefs(QStringLiteral("Video"), QStringLiteral("720"), QStringLiteral("mp4")), ffmpeg,
                                 outputTemplate, address)
        << (QStringList{QStringLiteral("-f"),
                        QStringLiteral("mp4[height<=720]+bestaudio/mp4+bestaudio/bestvideo+bestaudio/best")}
            + resumeTail);
}

void TestYtDlpCommands::commandLines()
{
    QFETCH(QStringList, actual);
    QFETCH(QStringList, expected);
    QCOMPARE(actual, expected);
}

// yt-dlp reads nothing after a lone "--" as an option. The sample addresses include "--" itself,
// which must pass as an address too.
void TestYtDlpCommands::addressAlwaysFollowsEndOfOptions()
{
    // An address that looks like an option stays one argument, after the marker, and last.
    const QStringList hostile = {QStringLiteral("--exec=touch pwned"), QStringLiteral("-o/etc/passwd"),
                                 QStringLiteral("--"), QStringLiteral("a b; rm -rf /")};
    const DownloadPrefs audio = prefs(QStringLiteral("Audio"), QStringLiteral("320k"), QStringLiteral("mp3"));
    for (const QString &url : hostile) {
        // These are the commands that take an address. The one that starts from an info file has
        // none, so it isn't in the list.
        const QList<QStringList> lines = {
            YtDlpCommands::metadata(url), YtDlpCommands::download(audio, ffmpeg, outputTemplate, url),
            YtDlpCommands::resume(audio, ffmpeg, outputTemplate, url), YtDlpCommands::playlistListing(url)};
        for (const QStringList &line : lines) {
            QCOMPARE(line.last(), url);
            QCOMPARE(line.at(line.size() - 2), QStringLiteral("--"));
            // indexOf() finds the first "--", so this proves that no earlier marker exists. In the
            // metadata command, with eight items, the marker is at index 6 and the address at 7.
            // When the address is "--" as well, the first match is still index 6.
            QCOMPARE(line.indexOf(QStringLiteral("--")), line.size() - 2);
        }
    }
}

void TestYtDlpCommands::preferencesRecord_data()
{
    QTest::addColumn<QStringList>("stored");   // key=value pairs
    QTest::addColumn<QStringList>("expected"); // type, quality, format, path

    // Without a stored type the record is an audio one, and each missing value gets its own
    // fallback.
    QTest::newRow("nothing stored") << QStringList{}
                                    << QStringList{QStringLiteral("Audio"), QStringLiteral("320k"),
                                                   QStringLiteral("mp3"), QStringLiteral("Downloads")};
    // The fallbacks depend on the type: 720 and mp4 for video, not the 320k and mp3 of audio.
    QTest::newRow("video without its keys") << QStringList{QStringLiteral("downloadType=Video")}
                                            << QStringList{QStringLiteral("Video"), QStringLiteral("720"),
                                                           QStringLiteral("mp4"), QStringLiteral("Downloads")};
    // Both sets of keys are stored, so a mix-up would show: quality and format must come from the
    // audio keys, and the video values must leave no trace.
    QTest::newRow("audio keys only count for audio")
        << QStringList{QStringLiteral("downloadType=Audio"), QStringLiteral("audioQuality=128k"),
                       QStringLiteral("audioFormat=aac"),    QStringLiteral("videoQuality=1080"),
                       QStringLiteral("videoFormat=mkv"),    QStringLiteral("downloadPath=/media/x")}
        << QStringList{QStringLiteral("Audio"), QStringLiteral("128k"), QStringLiteral("aac"),
                       QStringLiteral("/media/x")};
    // The same check the other way round. No path is stored here, so the fallback folder is
    // expected even though the row before set one.
    QTest::newRow("video keys only count for video")
        << QStringList{QStringLiteral("downloadType=Video"), QStringLiteral("audioQuality=128k"),
                       QStringLiteral("audioFormat=m4a"), QStringLiteral("videoQuality=1080"),
                       QStringLiteral("videoFormat=mkv")}
        << QStringList{QStringLiteral("Video"), QStringLiteral("1080"), QStringLiteral("mkv"),
                       QStringLiteral("Downloads")};
}

void TestYtDlpCommands::preferencesRecord()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, expected);
    Preferences &preferences = Preferences::instance();
    // The object is shared by all rows. Without this, the "/media/x" stored by one row would still
    // be there in the next, which expects the fallback path.
    preferences.clear();
    // The key is the text before the first "=", the value all that follows, so a value may contain
    // "=" itself. "videoQuality=1080" gives the key "videoQuality" and the value "1080".
    for (const QString &pair : stored)
        preferences.setText(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    const DownloadPrefs loaded = DownloadPrefs::fromPreferences(preferences);
    QCOMPARE((QStringList{loaded.downloadType, loaded.downloadQuality, loaded.downloadFormat, loaded.downloadPath}),
             expected);
    // The record keeps the path as stored, and the app's own subfolder is added only when asked
    // for: "/media/x" gives "/media/x/QUOR".
    QCOMPARE(loaded.downloadFolder(), expected.at(3) + QStringLiteral("/QUOR"));
}

// The test class is declared in a .cpp file, so the code Qt's moc generates for its Q_OBJECT has
// to be included here, after the class.
QUOR_TEST_MAIN_CORE(TestYtDlpCommands)
#include "test_ytdlpcommands.moc"
