// The download engine against real yt-dlp and ffmpeg, fetching from a video site on loopback.

#include "EngineFixture.h"
#include "Media.h"
#include "StatusLog.h"
#include "TestEnvironment.h"
#include "base/Preferences.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"

#include <QtTest>
#include <qcoro/qcorotask.h>

using namespace testsupport;
using namespace std::chrono_literals;

// Follows downloads from addDownload() to their end and checks what a user gets: the row's fields
// and statuses, the list model's texts and the saved files. addDownload() returns a task that ends
// once the page has been looked up and the row is listed; the transfer goes on in the event loop,
// so later states are polled. The type, format and quality come from Preferences, which tests set
// before adding a download.
class TestDownloadEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void downloadsIntoTheDownloadFolder_data();
    void downloadsIntoTheDownloadFolder();
    void rowShowsOneProgressForTheWholeJob_data();
    void rowShowsOneProgressForTheWholeJob();
    void nextDownloadWaitsForThePause();
    void unfetchableAddressFailsAndTheQueueGoesOn();
    void failedRowSaysWhy_data();
    void failedRowSaysWhy();
    void missingToolFailsTheDownload_data();
    void missingToolFailsTheDownload();
    void anotherDownloadNeverTouchesASavedFile();
    void choicesBelongToTheDownload();
    void addressThatLooksLikeAnOptionRunsNothing();
    void unusableMetadataGivesFallbacks_data();
    void unusableMetadataGivesFallbacks();

private:
    QStringList savedFiles() const { return m_fixture.sandbox().savedFiles(); }
    // The index must exist. Ids are what StatusLog and hasActiveProcess() go by, while rows are
    // found by position.
    QString entryId(const DownloadManager &manager, int index) const { return manager.downloads().at(index).id(); }

    // The site keeps running across the tests, while the sandbox with its tools and save folder is
    // new for each one. A test may therefore remove a tool without harm to the next.
    EngineFixture m_fixture;
};

void TestDownloadEngine::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    QVERIFY(m_fixture.startSite());
}

void TestDownloadEngine::init()
{
    QVERIFY(m_fixture.newSandbox());
}

// Preferences is one object for the whole process. A "Video" left over from one test would break
// those that count on the default audio, such as the one expecting First.mp3 and Second.mp3.
void TestDownloadEngine::cleanup()
{
    Preferences::instance().clear();
}

// The last column lists the kinds of stream the saved file must hold, in the order in which they
// are probed. Qualities are given as the preferences store them: "720", without the "p" that the
// row shows.
void TestDownloadEngine::downloadsIntoTheDownloadFolder_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QStringList>("streams");
    QTest::newRow("audio mp3") << "Audio"
                               << "mp3"
                               << "320k" << QStringList{QStringLiteral("audio")};
    QTest::newRow("video mp4") << "Video"
                               << "mp4"
                               << "720" << QStringList{QStringLiteral("video"), QStringLiteral("audio")};
    QTest::newRow("video mkv") << "Video"
                               << "mkv"
                               << "1080" << QStringList{QStringLiteral("video"), QStringLiteral("audio")};
}

// Takes one download through its whole life for each format: the fields from the lookup, the
// statuses on the way, the name and content of the saved file, and the return to idle.
void TestDownloadEngine::downloadsIntoTheDownloadFolder()
{
    QFETCH(QString, type);
    QFETCH(QString, format);
    QFETCH(QString, quality);
    QFETCH(QStringList, streams);
    Preferences &preferences = Preferences::instance();
    preferences.setText(QStringLiteral("downloadType"), type);
    // Audio and video keep their format and quality under separate keys, so the row's type decides
    // which pair is set.
    preferences.setText(type == QLatin1String("Audio") ? QStringLiteral("audioFormat") : QStringLiteral("videoFormat"),
                        format);
    preferences.setText(
        type == QLatin1String("Audio") ? QStringLiteral("audioQuality") : QStringLiteral("videoQuality"), quality);

    // Video comes as separate video and audio streams, which yt-dlp merges into the chosen format.
    const VideoSite::Video video = type == QLatin1String("Audio")
        ? m_fixture.site().addVideo(QStringLiteral("clip"), QStringLiteral("Test Clip"))
        : m_fixture.site().addVideo(QStringLiteral("clip-") + format, QStringLiteral("Test Clip"), 65, 2, 0,
                                    VideoSite::Delivery::SeparateStreams);
    QVERIFY(!video.pageUrl.isEmpty());
    int updates = 0;
    // The callback holds a reference to the counter, which is declared first and so outlives the
    // engine.
    const std::unique_ptr<DownloadManager> engine = m_fixture.makeManager({.onUpdate = [&updates] { ++updates; }});
    DownloadManager &manager = *engine;
    // Created before the download is added, so that "Starting..." is in the log as well.
    StatusLog log(manager);

    QCoro::waitFor(manager.addDownload(video.pageUrl));
    QCOMPARE(manager.downloads().size(), 1);
    // A copy, taken while the download is still at work. It serves for the fields found by the
    // lookup; the status is read from the manager again further down, since this copy does not
    // follow it.
    const DownloadEntry entry = manager.downloads().first();
    QCOMPARE(entry.text(u"file"), QStringLiteral("Test Clip"));
    // The site reports 65 seconds: one minute and five. The media file itself is much shorter,
    // which is why the probe at the end asks for no more than one second.
    QCOMPARE(entry.text(u"duration"), QStringLiteral("01:05"));
    QCOMPARE(entry.text(u"thumbnail"), m_fixture.site().thumbnailUrl());
    // The Quality cell says what the download asked for.
    QCOMPARE(entry.text(u"quality"), type == QLatin1String("Audio") ? quality : quality + QLatin1Char('p'));
    QCOMPARE(entry.text(u"url"), video.pageUrl);
    // No value yet, which differs from 0 percent. The same holds again once the download has
    // completed.
    QVERIFY(entry.value(u"progress").isNull());
    QVERIFY(manager.isDownloading());
    QVERIFY(updates >= 1);

    const QString id = entry.id();
    QTRY_COMPARE_WITH_TIMEOUT(manager.downloads().first().text(EntryKey::status), QStringLiteral("Completed"), 120000);
    QVERIFY(manager.downloads().first().value(u"progress").isNull());

    const QStringList statuses = log.of(id);
    QCOMPARE(statuses.first(), QStringLiteral("Starting..."));
    QCOMPARE(statuses.last(), QStringLiteral("Completed"));
    // Drops the first and the last status. Of "Starting...", "12.50%", "100.00%", "Completed" the
    // middle two remain. The two comparisons above ensure at least two entries, so the length
    // passed is never negative.
    const QStringList percentages = statuses.mid(1, statuses.size() - 2);
    QVERIFY2(!percentages.isEmpty(), qPrintable(statuses.join(QLatin1String(" | "))));
    // Whatever is announced between start and end must be a percentage with two decimals, like
    // "12.50%". The name of a working step among the statuses would fail here.
    for (const QString &status : percentages)
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d%$")).match(status).hasMatch(), qPrintable(status));

    const QStringList files = savedFiles();
    // The space in the title becomes an underscore in the file name.
    QCOMPARE(files, QStringList{QStringLiteral("Test_Clip.") + format});
    const QString path = m_fixture.sandbox().save + QStringLiteral("/QUOR/") + files.first();
    // Data tracks are left out of the comparison, as they say nothing about whether picture and
    // sound arrived.
    QStringList found = probeStreams(path);
    found.removeAll(QStringLiteral("data"));
    if (type == QLatin1String("Audio"))
        found.removeAll(QStringLiteral("video")); // the embedded thumbnail
    QCOMPARE(found, streams);
    QVERIFY(probeDuration(path) > 1.0);

    // The runner goes idle after the pause that ends every run.
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isDownloading(), 10000);
}

// The two ways a job goes on after the transfer: separate streams are merged, and a single file is
// converted to audio. The last column is the text the row must show meanwhile.
void TestDownloadEngine::rowShowsOneProgressForTheWholeJob_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("separateStreams");
    QTest::addColumn<QString>("step");
    QTest::newRow("video and audio streams merged") << "Video" << true << QStringLiteral("Merging\u2026");
    QTest::newRow("audio converted") << "Audio" << false << QStringLiteral("Converting\u2026");
}

// Records what the list model shows at each change and then examines the sequence as a whole. A
// merged video is fetched as two streams, each with its own run from 0 to 100, yet the row must
// show a single bar that never moves back.
void TestDownloadEngine::rowShowsOneProgressForTheWholeJob()
{
    QFETCH(QString, type);
    QFETCH(bool, separateStreams);
    QFETCH(QString, step);
    Preferences::instance().setText(QStringLiteral("downloadType"), type);
    // Served slowly, so that each stream reports several steps.
    const QString slug = QStringLiteral("whole-job-") + type;
    const VideoSite::Video video = m_fixture.site().addVideo(slug, QStringLiteral("Whole Job"), 65, 4, 120000,
                                                             separateStreams ? VideoSite::Delivery::SeparateStreams
                                                                             : VideoSite::Delivery::SingleFile);
    QVERIFY(!video.pageUrl.isEmpty());
    auto manager = m_fixture.makeManager();
    // Connected before the download is added, so the record starts with the first change.
    DownloadListModel model(manager.get());

    // What the row shows at each change: the bar's value, the status cell's text.
    struct Shown
    {
        double percent;
        QString text;
        // The parts the status cell is drawn from; the checks below use "sizes" and "speed".
        QVariantMap details;
    };
    QList<Shown> shown;
    QString finalText;
    // The first index of the changed range is enough, since the list has a single row.
    connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &from) {
        const QModelIndex cell = model.index(from.row(), DownloadListModel::StatusColumn);
        const QVariant percent = cell.data(DownloadListModel::ProgressRole);
        // An invalid value means there is no bar to show, as before the first percentage and after
        // the end. Such changes are left out of the record but still update the final text, which
        // has to end as "Completed".
        if (percent.isValid())
            shown.append({percent.toDouble(), cell.data(Qt::AccessibleTextRole).toString(),
                          cell.data(DownloadListModel::DetailsRole).toMap()});
        finalText = cell.data().toString();
    });

    QCoro::waitFor(manager->addDownload(video.pageUrl));
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().first().text(EntryKey::status), QStringLiteral("Completed"), 120000);
    QCOMPARE(finalText, QStringLiteral("Completed"));
    QCOMPARE(savedFiles().size(), 1);

    // With fewer steps than this, the check on the order of the percentages would say very little.
    QVERIFY(shown.size() >= 4);
    QStringList texts;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        texts << QString::number(shown.at(i).percent, 'f', 1) + QLatin1Char(' ') + shown.at(i).text;
        // Equal neighbours are allowed, since a change may concern the text alone. On failure the
        // message lists all steps up to the one that fell back.
        QVERIFY2(i == 0 || shown.at(i).percent >= shown.at(i - 1).percent, qPrintable(texts.join(QLatin1String("\n"))));
    }
    const QString all = texts.join(QLatin1String("\n"));
    // Sizes and speed while downloading, in the accessible text too; then yt-dlp's work on the file.
    const auto downloading = std::find_if(shown.cbegin(), shown.cend(), [](const Shown &at) {
        // Both parts must be present in the same change, because the accessible text of that
        // change is examined next.
        return !at.details.value(QStringLiteral("sizes")).toString().isEmpty()
            && !at.details.value(QStringLiteral("speed")).toString().isEmpty();
    });
    QVERIFY2(downloading != shown.cend(), qPrintable(all));
    QVERIFY2(downloading->text.contains(downloading->details.value(QStringLiteral("sizes")).toString()),
             qPrintable(all));
    // The spoken text has whole percentages followed by a middle dot, as in "42% · ", unlike the
    // two decimals of the stored status.
    QVERIFY2(downloading->text.contains(QRegularExpression(QStringLiteral("^\\d+% \u00B7 "))), qPrintable(all));
    const auto working = std::find_if(shown.cbegin(), shown.cend(), [&](const Shown &at) {
        return at.text.endsWith(QStringLiteral(" \u00B7 ") + step);
    });
    QVERIFY2(working != shown.cend(), qPrintable(all));
    // The last tenth of the bar is left for the work after the transfer: at this step it has
    // reached 90 but must not claim 100 yet.
    QVERIFY2(working->percent >= 90 && working->percent < 100, qPrintable(all));
    // The bar covered the way: it began low and no step started it again.
    QVERIFY2(shown.first().percent < 50, qPrintable(all));
}

// Queues two downloads and measures the time between the end of the first and the first sign of
// life of the second.
void TestDownloadEngine::nextDownloadWaitsForThePause()
{
    const VideoSite::Video first = m_fixture.site().addVideo(QStringLiteral("first"), QStringLiteral("First"));
    const VideoSite::Video second = m_fixture.site().addVideo(QStringLiteral("second"), QStringLiteral("Second"));
    // Long enough for the checks made between the two runs to fall within the pause.
    const auto pause = 2500ms;
    auto manager = m_fixture.makeManager({.pause = pause});
    StatusLog log(*manager);

    QCoro::waitFor(manager->addDownload(first.pageUrl));
    const QString firstId = entryId(*manager, 0);
    QCoro::waitFor(manager->addDownload(second.pageUrl));
    const QString secondId = entryId(*manager, 1);
    QVERIFY(firstId != secondId);
    // A waiting row already says "Starting...", so this status alone does not tell whether its
    // process runs.
    QCOMPARE(manager->downloads().at(1).text(EntryKey::status), QStringLiteral("Starting..."));

    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(0).text(EntryKey::status), QStringLiteral("Completed"), 120000);
    // The second has not started: no process, no progress.
    QVERIFY(!manager->hasActiveProcess(secondId));
    // Compares the whole log, so even a short-lived status of the second download would be
    // noticed.
    QCOMPARE(log.of(secondId), QStringList{QStringLiteral("Starting...")});

    QTRY_VERIFY_WITH_TIMEOUT(log.of(secondId).size() > 1, 60000);
    // Timed as the engine announced the changes, not as a poll of its list noticed them.
    const qint64 firstEnded = log.when(firstId, log.of(firstId).indexOf(QStringLiteral("Completed")));
    // Index 0 is "Starting...", set when the row was added; index 1 is the first change after it,
    // which comes with the run.
    const qint64 secondMoved = log.when(secondId, 1);
    QVERIFY(firstEnded >= 0);
    // With a pause of 2500 ms the gap must be at least 2450; the 50 ms allow for inexact timing.
    // There is no upper limit, since yt-dlp needs time of its own before it reports anything.
    QVERIFY2(secondMoved - firstEnded >= std::chrono::milliseconds(pause).count() - 50,
             qPrintable(QStringLiteral("%1 ms").arg(secondMoved - firstEnded)));
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(1).text(EntryKey::status), QStringLiteral("Completed"), 120000);
    QCOMPARE(savedFiles(), (QStringList{QStringLiteral("First.mp3"), QStringLiteral("Second.mp3")}));
}

// An address whose lookup fails still gets a row, with fallback texts, and is tried as a download.
// That run fails too, and the good download behind it must complete all the same.
void TestDownloadEngine::unfetchableAddressFailsAndTheQueueGoesOn()
{
    ConsoleCapture console;
    const VideoSite::Video good = m_fixture.site().addVideo(QStringLiteral("good"), QStringLiteral("Good"));
    auto manager = m_fixture.makeManager();
    // The site answers this path with 404, so both the lookup and the download itself fail.
    QCoro::waitFor(manager->addDownload(m_fixture.server().url(QStringLiteral("/missing-page"))));
    QCoro::waitFor(manager->addDownload(good.pageUrl));

    const DownloadEntry broken = manager->downloads().at(0);
    // The row is listed with these values although the lookup brought nothing; the console lines
    // checked below tell why.
    QCOMPARE(broken.text(u"file"), QStringLiteral("Unknown"));
    QCOMPARE(broken.text(u"duration"), QStringLiteral("--:--"));
    QCOMPARE(broken.text(u"thumbnail"), QStringLiteral("assets/images/thumb_placeholder.png"));
    QVERIFY(console.contains(QStringLiteral("yt-dlp command failed with exit code 1: ")));
    QVERIFY(console.contains(QStringLiteral("Metadata: null")));

    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(0).text(EntryKey::status), QStringLiteral("Failed"), 60000);
    QVERIFY(manager->downloads().at(0).value(u"progress").isNull());
    QVERIFY(console.contains(QStringLiteral("STDERR: ")));
    QVERIFY(!manager->downloads().at(0).text(u"failureReason").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(1).text(EntryKey::status), QStringLiteral("Completed"), 120000);
}

// The reasons are compared by their beginning, because the second one goes on with the address of
// the page.
void TestDownloadEngine::failedRowSaysWhy_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason"); // the start of what the row says
    QTest::newRow("a page that is not there") << "/missing-page"
                                              << "Unable to download webpage: HTTP Error 404: Not Found";
    QTest::newRow("a page without a video") << "/plain-page"
                                            << "Unsupported URL: ";
}

// Checks the stored reason first and then that the list model passes the same text on, in the
// tooltips and to assistive technology.
void TestDownloadEngine::failedRowSaysWhy()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    FixtureResponse plain;
    plain.contentType = "text/html";
    plain.body = "<html><head><title>Nothing to see</title></head><body>Just text.</body></html>";
    // Set for both rows, though only the second asks for this page. It is a valid page with no
    // video in it, so yt-dlp gets an answer and still finds nothing to fetch.
    m_fixture.server().setResponse(QStringLiteral("/plain-page"), plain);
    auto manager = m_fixture.makeManager();
    QCoro::waitFor(manager->addDownload(m_fixture.server().url(path)));
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(0).text(EntryKey::status), QStringLiteral("Failed"), 60000);

    // yt-dlp's reason in one sentence, without its markers, its Python cause or a request to report a bug.
    const QString stored = manager->downloads().at(0).text(u"failureReason");
    QVERIFY2(stored.startsWith(reason), qPrintable(stored));
    // The comparison respects case, so "ERROR" does not match the "Error" in "HTTP Error 404",
    // which belongs to the reason.
    for (const QLatin1String noise : {QLatin1String("ERROR"), QLatin1String("[generic]"), QLatin1String("caused by"),
                                      QLatin1String("please report")})
        QVERIFY2(!stored.contains(noise), qPrintable(stored));
    // Created after the failure, so the model has to take the reason from the manager's present
    // list and not from a change signal.
    DownloadListModel model(manager.get());
    const QModelIndex status = model.index(0, DownloadListModel::StatusColumn);
    QCOMPARE(status.data(Qt::ToolTipRole).toString(), stored);
    QCOMPARE(status.data(Qt::AccessibleDescriptionRole).toString(), stored);
    // The cell itself has room for the status alone; the accessible text joins status and reason.
    QCOMPARE(status.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Failed: ") + stored);
    QCOMPARE(model.index(0, DownloadListModel::FilesColumn).data(Qt::ToolTipRole).toString(), stored);
}

// The second column is the start of the console line; the test adds the full path of the tool to
// it.
void TestDownloadEngine::missingToolFailsTheDownload_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("line");
    QTest::newRow("yt-dlp") << "yt-dlp"
                            << "yt-dlp not found at ";
    QTest::newRow("ffmpeg") << "ffmpeg"
                            << "ffmpeg not found at ";
}

// Removes one tool from the sandbox and adds the same page twice. Both rows must fail with a clear
// reason, and the queue must come to rest and not wait for a process that never started.
void TestDownloadEngine::missingToolFailsTheDownload()
{
    QFETCH(QString, missing);
    QFETCH(QString, line);
    QVERIFY(QFile::remove(m_fixture.sandbox().tools + QLatin1Char('/') + missing));
    const VideoSite::Video video = m_fixture.site().addVideo(QStringLiteral("clip"), QStringLiteral("Test Clip"));
    ConsoleCapture console;
    auto manager = m_fixture.makeManager();

    QCoro::waitFor(manager->addDownload(video.pageUrl));
    QCoro::waitFor(manager->addDownload(video.pageUrl));
    // The exact line to count. yt-dlp is needed for the lookup and for the download, so two
    // downloads report it four times; ffmpeg is missed when a download runs, so it is reported
    // twice.
    const QString expected = line + m_fixture.sandbox().tools + QLatin1Char('/') + missing;
    // Both runs were tried, one after the other; each failed and says why instead of waiting for ever.
    QTRY_COMPARE_WITH_TIMEOUT(console.lines().count(expected), missing == QLatin1String("yt-dlp") ? 4 : 2, 30000);
    // Both failures are over by now, so the rows can be read without polling.
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);
    for (const DownloadEntry &entry : manager->downloads()) {
        QCOMPARE(entry.text(EntryKey::status), QStringLiteral("Failed"));
        QCOMPARE(entry.text(u"failureReason"), missing + QStringLiteral(" is missing from the tools folder"));
    }
    QVERIFY(savedFiles().isEmpty());
}

// Downloads one page three times into the same folder and compares the earlier files before and
// after: the video by its bytes, the first mp3 by its modification time.
void TestDownloadEngine::anotherDownloadNeverTouchesASavedFile()
{
    // The same page as video, then as audio twice: yt-dlp must neither take the saved video for
    // its source (and delete it after converting) nor replace the first mp3.
    const VideoSite::Video video = m_fixture.site().addVideo(QStringLiteral("same"), QStringLiteral("Same Page"), 65, 2,
                                                             0, VideoSite::Delivery::SeparateStreams);
    Preferences &preferences = Preferences::instance();
    auto manager = m_fixture.makeManager({.pause = 100ms});
    // The saved file of a download of the page as the type, or empty when it did not complete.
    const auto downloadAs = [&](const QString &type) -> QString {
        // The type is read when a download is added, so setting it here affects this one and not
        // those before it.
        preferences.setText(QStringLiteral("downloadType"), type);
        QCoro::waitFor(manager->addDownload(video.pageUrl));
        const QString id = manager->downloads().last().id();
        // Looks the row up by its id on each call, because a copy of the entry would keep its old
        // status.
        const auto entry = [&] { return manager->downloads().at(manager->indexOf(id)); };
        // Waits for idle as well as for "Completed", so that the next call starts with an empty
        // queue. On a timeout it gives false, and the caller sees an empty path.
        const bool completed = QTest::qWaitFor(
            [&] { return entry().text(EntryKey::status) == QLatin1String("Completed") && !manager->isDownloading(); },
            120000);
        return completed ? entry().text(u"filePath") : QString();
    };
    const QString mp4 = downloadAs(QStringLiteral("Video"));
    QVERIFY(!mp4.isEmpty());
    // Read before the audio downloads start. The file is closed again when the lambda returns, and
    // a failure to open gives an empty array, which the next check rejects.
    const QByteArray videoBytes = [&] {
        QFile file(mp4);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!videoBytes.isEmpty());
    const QString firstMp3 = downloadAs(QStringLiteral("Audio"));
    // Taken before the third download, which is the one that could replace this file.
    const QDateTime firstMp3Time = QFileInfo(firstMp3).lastModified();
    const QString secondMp3 = downloadAs(QStringLiteral("Audio"));

    // In a sorted listing "Same_Page (1).mp3" comes first, since a space sorts before a dot.
    QCOMPARE(savedFiles(),
             (QStringList{QStringLiteral("Same_Page (1).mp3"), QStringLiteral("Same_Page.mp3"),
                          QStringLiteral("Same_Page.mp4")}));
    QCOMPARE(mp4, m_fixture.sandbox().save + QStringLiteral("/QUOR/Same_Page.mp4"));
    QCOMPARE(firstMp3, m_fixture.sandbox().save + QStringLiteral("/QUOR/Same_Page.mp3"));
    // The name was taken, so the new file gets a number; the mp4 does not count, as its extension
    // differs.
    QCOMPARE(secondMp3, m_fixture.sandbox().save + QStringLiteral("/QUOR/Same_Page (1).mp3"));
    QFile savedVideo(mp4);
    QVERIFY(savedVideo.open(QIODevice::ReadOnly));
    QCOMPARE(savedVideo.readAll(), videoBytes);
    QCOMPARE(QFileInfo(firstMp3).lastModified(), firstMp3Time);
    for (const QString &mp3 : {firstMp3, secondMp3})
        QVERIFY(probeDuration(mp3) > 1.0);
    // Nothing unfinished is left in the folder.
    QVERIFY(QDir(m_fixture.sandbox().save + QStringLiteral("/QUOR"))
                .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
}

// A download keeps the type and quality that were set when it was added, even if the preferences
// change before its turn comes.
void TestDownloadEngine::choicesBelongToTheDownload()
{
    // The first arrives slowly (about ten seconds), so the others are added while it still runs,
    // however long their lookups take on a busy machine.
    const VideoSite::Video first =
        m_fixture.site().addVideo(QStringLiteral("first"), QStringLiteral("First"), 65, 10, 40'000);
    const VideoSite::Video second = m_fixture.site().addVideo(QStringLiteral("second-dash"), QStringLiteral("Second"),
                                                              65, 2, 0, VideoSite::Delivery::SeparateStreams);
    const VideoSite::Video third = m_fixture.site().addVideo(QStringLiteral("third-dash"), QStringLiteral("Third"), 65,
                                                             2, 0, VideoSite::Delivery::SeparateStreams);
    // The long pause gives the change of preferences more time before the second download starts.
    auto manager = m_fixture.makeManager({.pause = 3s});
    QCoro::waitFor(manager->addDownload(first.pageUrl));

    // Added as audio while the first runs; then the bar switches to video before it starts, and
    // a third is added as video.
    QCoro::waitFor(manager->addDownload(second.pageUrl));
    // If the second were already running, changing the preferences now would prove nothing.
    QVERIFY(!manager->hasActiveProcess(entryId(*manager, 1)));
    Preferences::instance().setText(QStringLiteral("downloadType"), QStringLiteral("Video"));
    Preferences::instance().setText(QStringLiteral("videoFormat"), QStringLiteral("mp4"));
    QCoro::waitFor(manager->addDownload(third.pageUrl));
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(i).text(EntryKey::status), QStringLiteral("Completed"),
                                  120000);
    // The second is an mp3 although "Video" was set long before it ran. Its page offers a video
    // stream too, so an mp4 would have been possible.
    QCOMPARE(savedFiles(),
             (QStringList{QStringLiteral("First.mp3"), QStringLiteral("Second.mp3"), QStringLiteral("Third.mp4")}));
    // The quality cells must agree with that: the second keeps its audio quality, and the third
    // shows the default video quality, as none is set here.
    QStringList qualities;
    for (const DownloadEntry &entry : manager->downloads())
        qualities << entry.text(EntryKey::quality);
    QCOMPARE(qualities, (QStringList{QStringLiteral("320k"), QStringLiteral("320k"), QStringLiteral("720p")}));
}

// yt-dlp reads text that begins with two dashes as an option, and its --exec runs a command. Given
// as an address, such text must end as an ordinary failed download, and the file the command would
// create must not appear.
void TestDownloadEngine::addressThatLooksLikeAnOptionRunsNothing()
{
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    // The second address names a file without a path, which would be created in the current
    // folder. That folder is therefore a temporary one for the time of the test.
    QVERIFY(QDir::setCurrent(work.path()));
    const QString marker = work.filePath(QStringLiteral("pwned"));
    ConsoleCapture console;
    auto manager = m_fixture.makeManager();
    QCoro::waitFor(manager->addDownload(QStringLiteral("--exec=touch %1").arg(marker)));
    // The same command with a relative name, so that a run which cannot use the full path would
    // show as well.
    QCoro::waitFor(manager->addDownload(QStringLiteral("--exec=touch pwned")));
    // Downloads run in order, so once the second has failed the first is over too and needs no
    // polling.
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(1).text(EntryKey::status), QStringLiteral("Failed"), 60000);
    QCOMPARE(manager->downloads().at(0).text(EntryKey::status), QStringLiteral("Failed"));
    QVERIFY(!QFileInfo::exists(marker));
    QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));
    QVERIFY(savedFiles().isEmpty());
    // Goes back before the temporary folder is removed at the end of the function.
    QDir::setCurrent(previous);
}

// Each row is an answer yt-dlp might print for a lookup, followed by the three texts the list must
// show and the start of the line on the console.
void TestDownloadEngine::unusableMetadataGivesFallbacks_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("thumbnail");
    QTest::addColumn<QString>("line");
    const QString placeholder = QStringLiteral("assets/images/thumb_placeholder.png");
    QTest::newRow("not JSON") << QByteArray("this is not json") << "Unknown"
                              << "--:--" << placeholder << "Error fetching metadata: ";
    // Valid JSON, but an array has no title or duration to read, so it counts as an error just
    // like broken text.
    QTest::newRow("not an object") << QByteArray("[1, 2]") << "Unknown"
                                   << "--:--" << placeholder << "Error fetching metadata: ";
    // Here the answer as a whole can be used, so the title is kept. A duration given as text is
    // not taken for a number, and a null thumbnail leaves the field empty; the placeholder image
    // is for lookups that failed.
    QTest::newRow("duration as text, no thumbnail")
        << QByteArray(R"({"title": "Named", "duration": "65", "thumbnail": null})") << "Named"
        << "--:--"
        << ""
        << "Metadata: ";
    // 3725.6 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds. The fraction is cut off;
    // rounding would give 06.
    QTest::newRow("no title") << QByteArray(R"({"duration": 3725.6, "thumbnail": "http://t/x.jpg"})") << "Unknown Title"
                              << "01:02:05"
                              << "http://t/x.jpg"
                              << "Metadata: ";
}

// Replaces yt-dlp with a small script, since a real one would not print such answers on request.
void TestDownloadEngine::unusableMetadataGivesFallbacks()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, file);
    QFETCH(QString, duration);
    QFETCH(QString, thumbnail);
    QFETCH(QString, line);
    // A stand-in yt-dlp that answers the lookup with the given text and fails any download.
    QTemporaryDir tools;
    QFile script(tools.filePath(QStringLiteral("yt-dlp")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The answer goes into a file of its own, so its quotes and brackets need no escaping in the
    // shell script.
    QFile answer(tools.filePath(QStringLiteral("answer.txt")));
    QVERIFY(answer.open(QIODevice::WriteOnly));
    answer.write(output);
    answer.close();
    // A lookup is recognised by -j as the first argument and gets the answer with exit code 0. Any
    // other call ends with 3, so the download that follows the lookup fails quickly.
    script.write("#!/bin/sh\nif [ \"$1\" = \"-j\" ]; then cat \"$(dirname \"$0\")/answer.txt\"; exit 0; fi\nexit 3\n");
    // Must be closed before it is run: the text has to be on disk, and Linux refuses to execute a
    // file that is open for writing.
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    // ffmpeg has to be present, or the download would fail for lack of the tool and not by the
    // script's exit code.
    QVERIFY(QFile::link(QStringLiteral("/usr/bin/ffmpeg"), tools.filePath(QStringLiteral("ffmpeg"))));

    ConsoleCapture console;
    // The manager looks for its tools in this folder instead of the sandbox's.
    auto manager = m_fixture.makeManager({.toolsFolder = tools.path()});
    // Nothing is fetched from this address, as the script ignores it.
    QCoro::waitFor(manager->addDownload(QStringLiteral("http://127.0.0.1:1/video")));
    const DownloadEntry entry = manager->downloads().first();
    QCOMPARE(entry.text(u"file"), file);
    QCOMPARE(entry.text(u"duration"), duration);
    QCOMPARE(entry.text(u"thumbnail"), thumbnail);
    QVERIFY2(console.contains(line), qPrintable(console.lines().join(QLatin1Char('\n'))));
    // Waits for the failed run as well, so that the script is no longer in use when its folder is
    // removed.
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().first().text(EntryKey::status), QStringLiteral("Failed"), 30000);
}

QUOR_TEST_MAIN_CORE(TestDownloadEngine)
#include "test_downloadengine.moc"
