// What the real yt-dlp makes of the fixture server: it reads a video page's details from its
// JSON-LD, downloads the media behind it, resumes after a dropped connection with a range request,
// and continues a killed download with --continue. The engine's tests build on these.

#include "Files.h"
#include "FixtureServer.h"
#include "Media.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

// Longest wait for the first bytes of the slowed download to reach the disk. A whole yt-dlp run
// gets three times as long through ToolTimeoutMs.
constexpr int NetworkTimeoutMs = 60000;
constexpr int ToolTimeoutMs = 180000;

// The defaults describe a run that did not succeed, so callers test finished and exitCode together
// before they trust the output.
struct ToolRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a tool and blocks this thread until it ends; the server keeps serving meanwhile.
ToolRun runBlocking(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    // A program that cannot be started fails waitForStarted(), and the && then skips the
    // three-minute wait.
    run.finished = process.waitForStarted() && process.waitForFinished(ToolTimeoutMs);
    if (!run.finished) {
        // After a timeout the process still runs. Killing it and waiting again lets it end before
        // its exit status is read and the QProcess goes out of scope.
        process.kill();
        process.waitForFinished();
    }
    // exitCode() means nothing after a crash or a kill, so those become -1. A failed start is not
    // a crash to QProcess, which is why finished has to be checked as well.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Plain files only, sorted by name. Hidden files are left out, and a folder that does not exist
// gives an empty list.
QStringList filesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

} // namespace

// The cases share one server and one temporary folder. Paths registered by one case are not
// removed by init(), so each case uses its own page address or registers again what it needs.
class TestFixtureSite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void ytDlpReadsVideoPage();
    void ytDlpDownloadsVideoFromPage();
    void ytDlpResumesAfterDroppedConnection();
    void ytDlpContinuesKilledDownload();

private:
    FixtureServer m_server;
    QTemporaryDir m_dir;
    QString m_tools;
    QString m_clipPath;
    QString m_thumbPath;
};

void TestFixtureSite::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.start());
    m_tools = m_dir.filePath(QStringLiteral("tools"));
    // The cases start m_tools + "/yt-dlp", so a missing yt-dlp has to stop the run here: a failure
    // in initTestCase() skips the cases.
    QVERIFY(linkSystemTools(m_tools));
    m_clipPath = m_dir.filePath(QStringLiteral("clip.mp4"));
    m_thumbPath = m_dir.filePath(QStringLiteral("thumb.jpg"));
    // Three seconds long, which the download case measures again. The pages claim 65 seconds, so
    // the two figures cannot be mistaken for each other.
    QVERIFY(makeVideo(m_clipPath, 3, {.title = QStringLiteral("Source Clip")}));
    QVERIFY(makeImage(m_thumbPath, 160, 120));
}

void TestFixtureSite::init()
{
    // Runs before each case, so request counts and searches through the log cover that case alone.
    m_server.clearRequests();
}

void TestFixtureSite::ytDlpReadsVideoPage()
{
    // Quotes, an ampersand, angle brackets and non-ASCII letters each need care in HTML or JSON.
    // The title must come back from yt-dlp unchanged.
    const QString title = QStringLiteral("Fixture Clip: \"quoted\" & <tagged> ünïcode");
    m_server.serveFile(QStringLiteral("/media/clip.mp4"), m_clipPath, "video/mp4");
    m_server.serveFile(QStringLiteral("/img/thumb.jpg"), m_thumbPath, "image/jpeg");
    FixtureResponse page;
    page.contentType = "text/html; charset=utf-8";
    page.body = videoPageHtml(title, m_server.url(QStringLiteral("/img/thumb.jpg")), 65,
                              m_server.url(QStringLiteral("/media/clip.mp4")));
    m_server.setResponse(QStringLiteral("/watch/clip"), page);
    // 65 seconds is 1 minute and 5 seconds, hence PT1M5S. Checking the page first separates a
    // wrong fixture from a wrong reading by yt-dlp.
    QVERIFY(page.body.contains("\"PT1M5S\""));

    // -j prints the details as JSON without downloading, --ignore-config keeps the machine's own
    // settings out, and -- ends the options before the address.
    const ToolRun run =
        runBlocking(m_tools + QStringLiteral("/yt-dlp"),
                    {QStringLiteral("-j"), QStringLiteral("--ignore-config"), QStringLiteral("--no-playlist"),
                     QStringLiteral("--"), m_server.url(QStringLiteral("/watch/clip"))});
    QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());

    QJsonParseError error;
    // fromJson() refuses anything after the first document, so a clean parse also shows that
    // exactly one video was printed.
    const QJsonObject info = QJsonDocument::fromJson(run.out.trimmed(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(info.value(QLatin1String("title")).toString(), title);
    QCOMPARE(info.value(QLatin1String("duration")).toDouble(), 65.0);
    QCOMPARE(info.value(QLatin1String("thumbnail")).toString(), m_server.url(QStringLiteral("/img/thumb.jpg")));
    QCOMPARE(info.value(QLatin1String("url")).toString(), m_server.url(QStringLiteral("/media/clip.mp4")));
    QCOMPARE(info.value(QLatin1String("ext")).toString(), QStringLiteral("mp4"));
    QCOMPARE(info.value(QLatin1String("upload_date")).toString(), QStringLiteral("20230101"));
    QCOMPARE(info.value(QLatin1String("webpage_url")).toString(), m_server.url(QStringLiteral("/watch/clip")));
    // One run may fetch the page only once; a second request would show up here.
    QCOMPARE(m_server.requestCount(QStringLiteral("/watch/clip")), 1);
}

void TestFixtureSite::ytDlpDownloadsVideoFromPage()
{
    m_server.serveFile(QStringLiteral("/media/clip.mp4"), m_clipPath, "video/mp4");
    FixtureResponse page;
    page.contentType = "text/html; charset=utf-8";
    page.body = videoPageHtml(QStringLiteral("Downloaded Clip"), m_server.url(QStringLiteral("/img/thumb.jpg")), 65,
                              m_server.url(QStringLiteral("/media/clip.mp4")));
    m_server.setResponse(QStringLiteral("/watch/download"), page);

    const QString out = m_dir.filePath(QStringLiteral("download"));
    QVERIFY(QDir().mkpath(out));
    const ToolRun run =
        runBlocking(m_tools + QStringLiteral("/yt-dlp"),
                    {QStringLiteral("--ignore-config"), QStringLiteral("--no-playlist"),
                     QStringLiteral("--no-progress"), QStringLiteral("-o"), out + QStringLiteral("/%(title)s.%(ext)s"),
                     QStringLiteral("--"), m_server.url(QStringLiteral("/watch/download"))});
    QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());

    const QString file = out + QStringLiteral("/Downloaded Clip.mp4");
    QVERIFY2(QFileInfo::exists(file), qPrintable(filesIn(out, QStringLiteral("*")).join(QLatin1String(", "))));
    // Equal bytes mean that yt-dlp stored the media as served, without converting it.
    QVERIFY(readFile(file, QByteArray()) == readFile(m_clipPath, QByteArray()));
    QVERIFY(qAbs(probeDuration(file) - 3.0) < 0.2);
    QCOMPARE(probeStreams(file), QStringList({QStringLiteral("video"), QStringLiteral("audio")}));
}

void TestFixtureSite::ytDlpResumesAfterDroppedConnection()
{
    // The first full GET breaks off half-way; yt-dlp retries with a Range for the rest.
    const QByteArray clip = readFile(m_clipPath, QByteArray());
    // The floor keeps the half that is cut off, and the half still to fetch, from being trivially
    // small.
    QVERIFY(clip.size() > 10000);
    const qint64 half = clip.size() / 2;
    // The lambda holds its own copies of clip and half, so it does not depend on this function's
    // locals while the server answers.
    m_server.setHandler([clip, half](const FixtureRequest &request) {
        FixtureResponse response = rangeResponse(request, clip, "video/mp4");
        // Only a request without a Range is cut. Were ranges cut too, the retry could not complete
        // the file.
        if (!request.headers.contains("range"))
            response.dropAfterBytes = half;
        return response;
    });

    const QString out = m_dir.filePath(QStringLiteral("flaky"));
    const ToolRun run =
        runBlocking(m_tools + QStringLiteral("/yt-dlp"),
                    {QStringLiteral("--ignore-config"), QStringLiteral("--no-playlist"),
                     QStringLiteral("--no-progress"), QStringLiteral("-o"), out + QStringLiteral("/%(id)s.%(ext)s"),
                     QStringLiteral("--"), m_server.url(QStringLiteral("/flaky/clip.mp4"))});
    // Removed before the first check, because a failing QVERIFY returns at once and would leave
    // the handler in place for the next case.
    m_server.setHandler({});
    QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());

    const QStringList files = filesIn(out, QStringLiteral("*.mp4"));
    // Exactly one result is expected, which also makes files.first() valid below.
    QCOMPARE(files.size(), 1);
    QVERIFY(readFile(out + u'/' + files.first(), QByteArray()) == clip);

    // The right bytes do not show how they were fetched. With half at 10000, the log must hold
    // "bytes=10000-".
    bool resumed = false;
    for (const FixtureRequest &request : m_server.requests())
        resumed = resumed || request.headers.value("range") == "bytes=" + QByteArray::number(half) + '-';
    QVERIFY2(resumed, "expected a request with Range: bytes=<half>-");
}

void TestFixtureSite::ytDlpContinuesKilledDownload()
{
    // What a pause does: stop yt-dlp mid-download, later run it again with --continue.
    const QString bigClip = m_dir.filePath(QStringLiteral("big.mp4"));
    QVERIFY(makeVideo(bigClip, 4, {.width = 640, .height = 480}));
    const QByteArray clip = readFile(bigClip, QByteArray());
    QVERIFY(clip.size() > 100000);
    // The last argument slows the sending down. At full speed the download could be over before
    // the kill.
    m_server.serveFile(QStringLiteral("/media/big.mp4"), bigClip, "video/mp4", 32 * 1024);

    const QString out = m_dir.filePath(QStringLiteral("continued"));
    // Both runs use the same list, so the second one arrives at the same output name and finds the
    // .part file of the first.
    const QStringList arguments{QStringLiteral("--ignore-config"),
                                QStringLiteral("--no-playlist"),
                                QStringLiteral("--no-progress"),
                                QStringLiteral("--continue"),
                                QStringLiteral("-o"),
                                out + QStringLiteral("/big.%(ext)s"),
                                QStringLiteral("--"),
                                m_server.url(QStringLiteral("/media/big.mp4"))};
    QProcess first;
    first.start(m_tools + QStringLiteral("/yt-dlp"), arguments);
    const QString part = out + QStringLiteral("/big.mp4.part");
    // A new QFileInfo is made on each poll, since one object may cache its size. A file that does
    // not exist yet counts as 0 bytes.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part).size() > 0, NetworkTimeoutMs);
    first.kill();
    // The size is read only after the process has ended, when it can no longer write to the file.
    QVERIFY(first.waitForFinished(ToolTimeoutMs));
    const qint64 partial = QFileInfo(part).size();
    // With 0 bytes there would be nothing to continue from, and with the full size nothing left to
    // fetch.
    QVERIFY(partial > 0 && partial < clip.size());

    m_server.serveFile(QStringLiteral("/media/big.mp4"), bigClip, "video/mp4"); // full speed for the rest
    // Drops the first run's requests, so the search below sees only what the second run asked for.
    m_server.clearRequests();
    const ToolRun second = runBlocking(m_tools + QStringLiteral("/yt-dlp"), arguments);
    QVERIFY2(second.finished && second.exitCode == 0, second.err.constData());
    QVERIFY(readFile(out + QStringLiteral("/big.mp4"), QByteArray()) == clip);
    // yt-dlp renames the .part file once it is complete, so none may remain.
    QVERIFY(!QFileInfo::exists(part));

    bool continued = false;
    for (const FixtureRequest &request : m_server.requests())
        continued = continued || request.headers.value("range") == "bytes=" + QByteArray::number(partial) + '-';
    QVERIFY2(continued, "expected a request with Range: bytes=<size of the .part file>-");
}

QUOR_TEST_MAIN_CORE(TestFixtureSite)
#include "test_fixturesite.moc"
