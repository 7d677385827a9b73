// Self-test of the test-support library: the loopback HTTP server, the media helpers (checked
// with ffprobe), the environment isolation and the console capture. What the real yt-dlp makes of
// the server is e2e.fixturesite.

#include "Files.h"
#include "FixtureServer.h"
#include "Media.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace testsupport;

namespace {

// Drives the fixture HTTP server through a real QNetworkAccessManager, runs ffprobe-based checks
// on the media helpers' output, and checks the isolated environment and the console capture. One
// server, one client and one temporary directory are set up before the first test and shared by
// all of them. A typical test registers a route on the server, sends a request, waits with a QTRY
// macro that keeps the event loop turning, then compares both the reply and the server's own
// request log. The log is emptied before each test row while routes stay registered, so a test has
// to set the routes it relies on.
Q_LOGGING_CATEGORY(lcSelfTest, "quor.selftest")

constexpr int NetworkTimeoutMs = 60000;

// Byte i is (i * 7 + i / 251) mod 256: byte 1 is 7, byte 251 is 1758 mod 256 = 222. The i / 251
// term keeps the pattern from simply repeating every 256 bytes (byte 0 is 0, byte 256 is 1), so a
// slice served from a wrong offset shows up in a comparison.
QByteArray patternBytes(int size)
{
    // The loop below writes each byte, so filling the array first would be wasted work.
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) % 256);
    return data;
}

} // namespace

// Members are destroyed in reverse order of declaration, so the client goes before the server it
// talks to.
class TestFixtureServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before all tests, and init() before each test function and again for
    // each of its data rows.
    void initTestCase();
    void init();

    // Qt Test pairs a slot with the slot of the same name plus "_data" and runs it once per row;
    // renaming one of the two breaks the link.
    void cannedResponseAndRequestLog_data();
    void cannedResponseAndRequestLog();
    void unmatchedPathFallsBackToHandler();
    void redirectIsFollowed_data();
    void redirectIsFollowed();
    void rangeRequest_data();
    void rangeRequest();
    void headRequestHasLengthButNoBody();
    void throttledBodyArrivesInPieces();
    void throttledBodyDoesNotBlockOtherConnections();
    void droppedConnection_data();
    void droppedConnection();

    void mediaHelpersMakeRealFiles_data();
    void mediaHelpersMakeRealFiles();

    void environmentIsIsolated();
    void consoleCaptureRecordsAndForwards();

private:
    // Returns at once with a reply that is still under way; the caller has to let the event loop
    // run until it is finished.
    QNetworkReply *send(const QByteArray &method, const QString &pathAndQuery,
                        const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = {});

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QTemporaryDir m_dir;
    // Directory of tool symlinks: filled by initTestCase(), inspected by environmentIsIsolated().
    QString m_tools;
    // A 160x120 JPEG made by initTestCase(), used later as the cover image of the audio files.
    QString m_thumbPath;
};

// The method is passed on as a plain verb, so one helper serves GET, POST and PUT alike;
// pathAndQuery is appended to the server's base URL by url().
QNetworkReply *TestFixtureServer::send(const QByteArray &method, const QString &pathAndQuery,
                                       const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    QNetworkRequest request(QUrl(m_server->url(pathAndQuery)));
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    // Only a request with a body states a content type; a GET from these tests goes out without
    // that header.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain"));
    QNetworkReply *reply = m_network->sendCustomRequest(request, method, body);
    // The test object owns the reply from here on, so the raw pointers in the tests stay valid to
    // the end of the run and no test deletes them.
    reply->setParent(this);
    return reply;
}

// Builds what later tests share. A failed check here returns early and Qt Test then skips the test
// functions, so none of them runs with a null server or client.
void TestFixtureServer::initTestCase()
{
    // Each file path in these tests is built on this directory.
    QVERIFY(m_dir.isValid());
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->start());
    QVERIFY(m_server->port() > 0);
    // The port is known only after start(), so the expected address is put together from it.
    QCOMPARE(m_server->baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()));
    QCOMPARE(m_server->url(QStringLiteral("/a?b=c")), m_server->baseUrl() + QStringLiteral("/a?b=c"));
    m_network = std::make_unique<QNetworkAccessManager>();

    m_tools = m_dir.filePath(QStringLiteral("tools"));
    QVERIFY(linkSystemTools(m_tools));

    const QString clip = m_dir.filePath(QStringLiteral("clip.mp4"));
    m_thumbPath = m_dir.filePath(QStringLiteral("thumb.jpg"));
    QVERIFY(makeVideo(clip, 3, {.title = QStringLiteral("Source Clip")}));
    QVERIFY(makeImage(m_thumbPath, 160, 120));
    // The probe helpers are checked on a known clip first, because mediaHelpersMakeRealFiles()
    // judges its files with them. The clip has sound although no option asks for it: audio is the
    // default.
    QCOMPARE(probeStreams(clip), QStringList({QStringLiteral("video"), QStringLiteral("audio")}));
    QCOMPARE(probeCodecs(clip), QStringList({QStringLiteral("h264"), QStringLiteral("aac")}));
    QCOMPARE(probeTag(clip, QStringLiteral("title")), QStringLiteral("Source Clip"));
    // Encoded streams consist of whole frames and seldom end exactly on the requested second;
    // anything between 2.8 and 3.2 passes.
    QVERIFY(qAbs(probeDuration(clip) - 3.0) < 0.2);
    // ffprobe reports a still image as a video stream.
    QCOMPARE(probeStreams(m_thumbPath), QStringList({QStringLiteral("video")}));
    // Has to come before the call that warns. Qt Test swallows the matching warning, and fails the
    // test if it never appears, so this also checks that the failure is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ffprobe .*missing\\.mp4 failed")));
    // A duration of -1 stands for a file that could not be probed.
    QCOMPARE(probeDuration(m_dir.filePath(QStringLiteral("missing.mp4"))), -1.0);
}

// Keeps the request counts per row: without it the second row of cannedResponseAndRequestLog()
// would find two entries instead of one. Routes and the handler are left as they are.
void TestFixtureServer::init()
{
    m_server->clearRequests();
}

// The rows combine requests with and without a body and statuses on both sides of 400, where Qt
// begins to report an error.
void TestFixtureServer::cannedResponseAndRequestLog_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("requestBody");

    QTest::newRow("GET 200") << QByteArray("GET") << 200 << QByteArray();
    QTest::newRow("POST 201") << QByteArray("POST") << 201 << QByteArray("name=value");
    QTest::newRow("PUT 418") << QByteArray("PUT") << 418 << QByteArray("teapot");
    QTest::newRow("GET 503") << QByteArray("GET") << 503 << QByteArray();
}

void TestFixtureServer::cannedResponseAndRequestLog()
{
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QFETCH(QByteArray, requestBody);

    // For status 200 this gives {"status":200,"items":[1,2,3]}, so the body differs from row to
    // row and a response left from an earlier row would not match.
    const QByteArray json = R"({"status":)" + QByteArray::number(status) + R"(,"items":[1,2,3]})";
    FixtureResponse canned;
    canned.status = status;
    canned.contentType = "application/json";
    canned.body = json;
    canned.headers.emplaceBack("X-Served-By", "fixture");
    // Registered without a query, while the request below has one: routes are matched on the path
    // alone.
    m_server->setResponse(QStringLiteral("/api/thing"), canned);

    QNetworkReply *reply =
        send(method, QStringLiteral("/api/thing?id=7&x=y"), {{"X-Fixture-Test", "hello"}}, requestBody);
    // QTRY runs the event loop while it waits; a plain wait would block the client's network
    // handling.
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), NetworkTimeoutMs);

    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
    QCOMPARE(reply->rawHeader("X-Served-By"), QByteArray("fixture"));
    QCOMPARE(reply->rawHeader("Connection"), QByteArray("close"));
    // Qt turns a status of 400 or more into a reply error: 200 and 201 give NoError, 418 and 503
    // do not. The body can be read in either case, as the next check shows.
    QCOMPARE(reply->error() == QNetworkReply::NoError, status < 400);
    QCOMPARE(reply->readAll(), json);

    const QList<FixtureRequest> log = m_server->requests();
    QCOMPARE(log.size(), 1);
    // Refers into the local list, which therefore has to stay in scope as long as this is used.
    const FixtureRequest &seen = log.first();
    QCOMPARE(seen.method, method);
    QCOMPARE(seen.path, QByteArray("/api/thing"));
    QCOMPARE(seen.query, QByteArray("id=7&x=y"));
    QCOMPARE(seen.headers.value("x-fixture-test"), QByteArray("hello"));
    QVERIFY(!seen.headers.contains("X-Fixture-Test")); // names are lower-case
    // The client adds the port to the Host header because it is not the default one for HTTP.
    QCOMPARE(seen.headers.value("host"), QStringLiteral("127.0.0.1:%1").arg(m_server->port()).toUtf8());
    QCOMPARE(seen.body, requestBody);
    QCOMPARE(m_server->requestCount(QStringLiteral("/api/thing")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/api/thing?id=7&x=y")), 0); // counted by path only
}

// Goes through both outcomes for a path with no route: 404 while no handler is set, then whatever
// the handler returns.
void TestFixtureServer::unmatchedPathFallsBackToHandler()
{
    QNetworkReply *missing = send("GET", QStringLiteral("/nothing/here"));
    QTRY_VERIFY_WITH_TIMEOUT(missing->isFinished(), NetworkTimeoutMs);
    QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    m_server->setHandler([](const FixtureRequest &request) {
        FixtureResponse response;
        response.contentType = "text/plain";
        // Echoes the parsed parts, so the comparison below shows that the handler gets the path
        // still percent-encoded and the query split off without its question mark.
        response.body = "handled " + request.method + ' ' + request.path + " q=" + request.query;
        return response;
    });
    QNetworkReply *handled = send("GET", QStringLiteral("/dynamic/a%20b?k=v"));
    QTRY_VERIFY_WITH_TIMEOUT(handled->isFinished(), NetworkTimeoutMs);
    // Removed before the comparisons, since a failing QCOMPARE returns at once and would leave the
    // handler answering unmatched paths in later tests.
    m_server->setHandler({});

    // The handler sets no status, so 200 is the default of a response.
    QCOMPARE(handled->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(handled->readAll(), QByteArray("handled GET /dynamic/a%20b q=k=v"));
    // A route matches the path as sent or percent-decoded; so does requestCount.
    QCOMPARE(m_server->requestCount(QStringLiteral("/dynamic/a%20b")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/dynamic/a b")), 1);
    // A request answered with 404 is logged and counted like any other.
    QCOMPARE(m_server->requestCount(QStringLiteral("/nothing/here")), 1);
}

void TestFixtureServer::redirectIsFollowed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("absoluteTarget");

    QTest::newRow("301") << 301 << false;
    QTest::newRow("302") << 302 << false;
    QTest::newRow("303") << 303 << false;
    QTest::newRow("307") << 307 << false;
    QTest::newRow("308 absolute") << 308 << true;
}

// send() sets no redirect policy, so this relies on the manager following redirects by default.
// Only the client moves on to the target; the server sees two separate requests.
void TestFixtureServer::redirectIsFollowed()
{
    QFETCH(int, status);
    QFETCH(bool, absoluteTarget);

    // The status is part of both paths, so each row has its own pair of routes, such as /moved/301
    // and /landed/301.
    const QString from = QStringLiteral("/moved/%1").arg(status);
    const QString to = QStringLiteral("/landed/%1").arg(status);
    // A relative target is resolved by the client against the URL it asked for; the absolute form
    // names the server in full.
    m_server->setRedirect(from, absoluteTarget ? m_server->url(to) : to, status);
    FixtureResponse target;
    target.contentType = "text/plain";
    target.body = "landed";
    m_server->setResponse(to, target);

    QNetworkReply *reply = send("GET", from);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), NetworkTimeoutMs);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    // After a followed redirect the reply describes the last response: its status is 200, not 301,
    // and url() is the target.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->url(), QUrl(m_server->url(to)));
    QCOMPARE(reply->readAll(), QByteArray("landed"));
    QCOMPARE(m_server->requestCount(from), 1);
    QCOMPARE(m_server->requestCount(to), 1);
}

// The file has 100000 bytes, numbered 0 to 99999. offset and length name the slice of it that the
// body must equal.
void TestFixtureServer::rangeRequest_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("contentRange");

    QTest::newRow("no range") << QByteArray() << 200 << 0 << 100000 << QByteArray();
    // An open end runs to the last byte: 100000 - 1000 = 99000 bytes.
    QTest::newRow("resume from offset") << QByteArray("bytes=1000-") << 206 << 1000 << 99000
                                        << QByteArray("bytes 1000-99999/100000");
    // Both ends are inclusive, so 10-19 is ten bytes.
    QTest::newRow("closed range") << QByteArray("bytes=10-19") << 206 << 10 << 10 << QByteArray("bytes 10-19/100000");
    // A suffix range counts from the end: the last 100 bytes start at 100000 - 100 = 99900.
    QTest::newRow("suffix") << QByteArray("bytes=-100") << 206 << 99900 << 100
                            << QByteArray("bytes 99900-99999/100000");
    // An end beyond the file is cut back to the last byte, 99999, which leaves ten bytes and is
    // still a 206.
    QTest::newRow("end past size") << QByteArray("bytes=99990-200000") << 206 << 99990 << 10
                                   << QByteArray("bytes 99990-99999/100000");
    QTest::newRow("last byte") << QByteArray("bytes=99999-") << 206 << 99999 << 1
                               << QByteArray("bytes 99999-99999/100000");
    // Offset 100000 is one past the last byte, so nothing can be served: 416, an empty body, and a
    // Content-Range that gives only the size.
    QTest::newRow("start at size") << QByteArray("bytes=100000-") << 416 << 0 << 0 << QByteArray("bytes */100000");
}

void TestFixtureServer::rangeRequest()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(QByteArray, contentRange);

    const QByteArray data = patternBytes(100000);
    const QString path = m_dir.filePath(QStringLiteral("pattern.bin"));
    QVERIFY(writeFile(path, data));
    m_server->serveFile(QStringLiteral("/files/pattern.bin"), path, "application/x-test");

    QList<QPair<QByteArray, QByteArray>> headers;
    // The first row must send no Range header at all, not an empty one.
    if (!range.isEmpty())
        headers.emplaceBack("Range", range);
    QNetworkReply *reply = send("GET", QStringLiteral("/files/pattern.bin"), headers);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), NetworkTimeoutMs);

    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // rawHeader() is empty for an absent header, so the "no range" row checks here that a full
    // response has no Content-Range.
    QCOMPARE(reply->rawHeader("Content-Range"), contentRange);
    QCOMPARE(reply->rawHeader("Accept-Ranges"), QByteArray("bytes"));
    // The length is that of the slice sent, not of the whole file: 10 for bytes=10-19.
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(length));
    if (status < 400)
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/x-test"));
    const QByteArray received = reply->readAll();
    QCOMPARE(received.size(), length);
    QVERIFY(received == data.mid(offset, length));
    // value(0) gives a default entry if the log is empty, so a missing request fails the
    // comparison for rows with a range instead of reading past the list.
    QCOMPARE(m_server->requests().value(0).headers.value("range"), range);
}

void TestFixtureServer::headRequestHasLengthButNoBody()
{
    const QByteArray data = patternBytes(4321);
    const QString path = m_dir.filePath(QStringLiteral("head.bin"));
    QVERIFY(writeFile(path, data));
    m_server->serveFile(QStringLiteral("/files/head.bin"), path, "video/mp4");

    // Does not go through send(), so the reply has to be handed to the test object here as well.
    QNetworkReply *reply = m_network->head(QNetworkRequest(QUrl(m_server->url(QStringLiteral("/files/head.bin")))));
    reply->setParent(this);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), NetworkTimeoutMs);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // The length is that of the file, 4321, although no body follows; this is how a client learns
    // a size without a download.
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(4321));
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("video/mp4"));
    QVERIFY(reply->readAll().isEmpty());
    QCOMPARE(m_server->requests().value(0).method, QByteArray("HEAD"));

    // A file that is gone at request time is a 404.
    m_server->serveFile(QStringLiteral("/files/gone.bin"), m_dir.filePath(QStringLiteral("gone.bin")), "video/mp4");
    // gone.bin was never written. Registering the route does not fail; only the request finds the
    // file missing.
    QNetworkReply *gone = send("GET", QStringLiteral("/files/gone.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(gone->isFinished(), NetworkTimeoutMs);
    QCOMPARE(gone->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
}

void TestFixtureServer::throttledBodyArrivesInPieces()
{
    // 48 KB at 16 KB/s: about three seconds, sent by timers in small chunks.
    const QByteArray body = patternBytes(48 * 1024);
    FixtureResponse slow;
    slow.body = body;
    slow.bytesPerSecond = 16 * 1024;
    m_server->setResponse(QStringLiteral("/slow"), slow);

    QNetworkReply *reply = send("GET", QStringLiteral("/slow"));
    QByteArray received;
    int pieces = 0;
    // Counts how often data arrives. The lambda holds references to locals, which works because it
    // runs inside the QTRY wait below, while they are still alive.
    connect(reply, &QIODevice::readyRead, this, [&] {
        received += reply->readAll();
        ++pieces;
    });
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), NetworkTimeoutMs);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    // Picks up whatever was still buffered when the reply finished.
    received += reply->readAll();
    QCOMPARE(received.size(), body.size());
    QVERIFY(received == body);
    // Spread over about three seconds the body must arrive in at least five reads; a body handed
    // over in one go would fail here.
    QVERIFY2(pieces >= 5, qPrintable(QStringLiteral("only %1 pieces").arg(pieces)));
}

void TestFixtureServer::throttledBodyDoesNotBlockOtherConnections()
{
    // 1 KB/s for 200 KB: this body would take minutes; it is aborted below.
    FixtureResponse trickle;
    trickle.body = patternBytes(200 * 1024);
    trickle.bytesPerSecond = 1024;
    m_server->setResponse(QStringLiteral("/trickle"), trickle);
    FixtureResponse fast;
    fast.body = "fast";
    m_server->setResponse(QStringLiteral("/fast"), fast);

    QNetworkReply *slowReply = send("GET", QStringLiteral("/trickle"));
    QByteArray received;
    connect(slowReply, &QIODevice::readyRead, this, [&] { received += slowReply->readAll(); });
    // Waits for the first bytes, so the slow response is certainly under way before the fast
    // requests are sent.
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), NetworkTimeoutMs);

    // Qt opens up to six connections to one host at a time, so these three and the slow one fit
    // side by side and none waits in the client's own queue.
    QList<QNetworkReply *> fastReplies;
    for (int i = 0; i < 3; ++i)
        fastReplies.append(send("GET", QStringLiteral("/fast")));
    for (QNetworkReply *fastReply : fastReplies) {
        QTRY_VERIFY_WITH_TIMEOUT(fastReply->isFinished(), NetworkTimeoutMs);
        QCOMPARE(fastReply->readAll(), QByteArray("fast"));
    }
    // Still unfinished at this point, which shows that the fast replies did not wait for it.
    QVERIFY(!slowReply->isFinished());
    slowReply->abort();

    // The server is still fine after the client went away mid-body.
    QNetworkReply *after = send("GET", QStringLiteral("/fast"));
    QTRY_VERIFY_WITH_TIMEOUT(after->isFinished(), NetworkTimeoutMs);
    QCOMPARE(after->readAll(), QByteArray("fast"));
    // Three requests during the slow body and one after the abort.
    QCOMPARE(m_server->requestCount(QStringLiteral("/fast")), 4);
}

void TestFixtureServer::droppedConnection_data()
{
    QTest::addColumn<bool>("sendContentLength");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<bool>("expectError");

    QTest::newRow("with length") << true << qint64(0) << true;
    // At 64 KB/s the 5000 bytes take under a tenth of a second, so this row covers the drop in
    // timed sending without slowing the test.
    QTest::newRow("with length, throttled") << true << qint64(64 * 1024) << true;
    // Without a length the close is the end of the body: the client cannot tell.
    QTest::newRow("without length") << false << qint64(0) << false;
}

// The server closes after 5000 of 100000 bytes. With a Content-Length the client notices the
// missing 95000 and reports an error; without one the reply ends normally with a short body.
void TestFixtureServer::droppedConnection()
{
    QFETCH(bool, sendContentLength);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(bool, expectError);

    const QByteArray body = patternBytes(100000);
    FixtureResponse response;
    response.body = body;
    response.dropAfterBytes = 5000;
    response.sendContentLength = sendContentLength;
    response.bytesPerSecond = bytesPerSecond;
    m_server->setResponse(QStringLiteral("/drop"), response);

    QNetworkReply *reply = send("GET", QStringLiteral("/drop"));
    QByteArray received;
    connect(reply, &QIODevice::readyRead, this, [&] { received += reply->readAll(); });
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), NetworkTimeoutMs);
    received += reply->readAll();

    QCOMPARE(reply->error() != QNetworkReply::NoError, expectError);
    // On an error the client may have passed on fewer bytes than were sent, so only the upper
    // limit and the matching prefix hold for all rows; the exact 5000 is asked for only where the
    // reply succeeds.
    QVERIFY2(received.size() <= 5000, qPrintable(QString::number(received.size())));
    QVERIFY(received == body.left(received.size()));
    if (!expectError)
        QCOMPARE(received.size(), 5000);
}

// codecs and streams run in parallel: entry n of each describes the same stream. The "video" kind
// is used for mp4, webm and mkv alike, so the file extension alone decides the expected codecs.
void TestFixtureServer::mediaHelpersMakeRealFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("kind"); // video, silent video, audio, audio with cover, image
    QTest::addColumn<QStringList>("codecs");
    QTest::addColumn<QStringList>("streams");

    QTest::newRow("mp4") << "a.mp4"
                         << "video" << QStringList{QStringLiteral("h264"), QStringLiteral("aac")}
                         << QStringList{QStringLiteral("video"), QStringLiteral("audio")};
    QTest::newRow("mp4 silent") << "b.mp4"
                                << "silent video" << QStringList{QStringLiteral("h264")}
                                << QStringList{QStringLiteral("video")};
    QTest::newRow("webm") << "c.webm"
                          << "video" << QStringList{QStringLiteral("vp9"), QStringLiteral("opus")}
                          << QStringList{QStringLiteral("video"), QStringLiteral("audio")};
    QTest::newRow("mkv") << "d.mkv"
                         << "video" << QStringList{QStringLiteral("h264"), QStringLiteral("aac")}
                         << QStringList{QStringLiteral("video"), QStringLiteral("audio")};
    QTest::newRow("mp3") << "e.mp3"
                         << "audio" << QStringList{QStringLiteral("mp3")} << QStringList{QStringLiteral("audio")};
    // A cover is stored as a second stream of type video, here with the mjpeg codec, after the
    // audio.
    QTest::newRow("mp3 with cover") << "f.mp3"
                                    << "audio with cover" << QStringList{QStringLiteral("mp3"), QStringLiteral("mjpeg")}
                                    << QStringList{QStringLiteral("audio"), QStringLiteral("video")};
    QTest::newRow("m4a with cover") << "g.m4a"
                                    << "audio with cover" << QStringList{QStringLiteral("aac"), QStringLiteral("mjpeg")}
                                    << QStringList{QStringLiteral("audio"), QStringLiteral("video")};
    QTest::newRow("png") << "h.png"
                         << "image" << QStringList{QStringLiteral("png")} << QStringList{QStringLiteral("video")};
    QTest::newRow("jpg") << "i.jpg"
                         << "image" << QStringList{QStringLiteral("mjpeg")} << QStringList{QStringLiteral("video")};
}

// The kind picks the helper; any text the branches do not name ends up as an image, so a new kind
// needs a branch of its own.
void TestFixtureServer::mediaHelpersMakeRealFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QString, kind);
    QFETCH(QStringList, codecs);
    QFETCH(QStringList, streams);

    const QString path = m_dir.filePath(QStringLiteral("media/") + fileName);
    // The media subdirectory has to exist before a helper writes into it; mkpath() also succeeds
    // when an earlier row has made it.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("media"))));
    const QString title = QStringLiteral("Title of ") + fileName;
    if (kind == QLatin1String("video") || kind == QLatin1String("silent video")) {
        // Silent video takes the same call with withAudio off, so only the audio stream should
        // differ from the mp4 row.
        QVERIFY(makeVideo(path, 1.5,
                          {.title = title, .withAudio = kind == QLatin1String("video"), .width = 176, .height = 144}));
    } else if (kind == QLatin1String("audio")) {
        QVERIFY(makeAudio(path, 1.5, {.title = title}));
    } else if (kind == QLatin1String("audio with cover")) {
        QVERIFY(makeAudio(path, 1.5, {.title = title, .coverImagePath = m_thumbPath}));
    } else {
        QVERIFY(makeImage(path, 64, 48));
    }

    QCOMPARE(probeCodecs(path), codecs);
    QCOMPARE(probeStreams(path), streams);
    // Images are made without a title and have no playing time to compare.
    if (kind != QLatin1String("image")) {
        QVERIFY2(qAbs(probeDuration(path) - 1.5) < 0.2, qPrintable(QString::number(probeDuration(path))));
        QCOMPARE(probeTag(path, QStringLiteral("title")), title);
    }
}

void TestFixtureServer::environmentIsIsolated()
{
    const QString home = isolatedHome();
    QVERIFY(!home.isEmpty());
    QVERIFY(home.startsWith(QDir::tempPath()));
    QCOMPARE(qEnvironmentVariable("HOME"), home);
    QCOMPARE(QDir::homePath(), home);
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString value = qEnvironmentVariable(name);
        // The added slash makes sure the directory lies inside the home: without it a sibling
        // whose name merely begins with the home's name would pass.
        QVERIFY2(value.startsWith(home + u'/') && QFileInfo(value).isDir(), name);
    }
    // On Linux QStandardPaths derives these from the XDG variables, so this checks that Qt sees
    // the isolated values too.
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).startsWith(home));
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).startsWith(home));
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::CacheLocation).startsWith(home));

    const QFileInfo runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QVERIFY(runtime.isDir());
    // Compared with the parent of the home: the runtime directory may lie beside the home and need
    // not be inside it.
    QVERIFY(runtime.absoluteFilePath().startsWith(QFileInfo(home).absolutePath()));
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masking splits the mode into two checks: all three owner bits are set, and none of the group
    // and other bits is.
    QCOMPARE(runtime.permissions() & owner, owner);
    QCOMPARE(runtime.permissions() & others, QFileDevice::Permissions()); // mode 0700
    // Qt checks the owner and the permissions of XDG_RUNTIME_DIR before it uses it, which is why
    // the mode matters.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), runtime.absoluteFilePath());

    for (const char *tool : {"yt-dlp", "ffmpeg", "ffprobe"}) {
        const QFileInfo link(m_tools + u'/' + QLatin1String(tool));
        QVERIFY2(link.isSymLink(), tool);
        QCOMPARE(link.symLinkTarget(), QStringLiteral("/usr/bin/") + QLatin1String(tool));
    }
    // Linking again replaces the links.
    QVERIFY(linkSystemTools(m_tools));
    QCOMPARE(QFileInfo(m_tools + QStringLiteral("/ffmpeg")).symLinkTarget(), QStringLiteral("/usr/bin/ffmpeg"));
}

void TestFixtureServer::consoleCaptureRecordsAndForwards()
{
    // qInstallMessageHandler() returns the handler it replaces, so reading the current one means
    // installing the default for a moment and putting the old one back.
    const QtMessageHandler before = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(before);
    {
        // The nested blocks set the order of destruction: the inner capture ends first and hands
        // back to the outer one, which then hands back to the handler that was there before.
        ConsoleCapture outer;
        qCInfo(lcSelfTest) << "first line";
        {
            ConsoleCapture inner;
            qCDebug(lcSelfTest) << "second line";
            // The message handler belongs to the whole process, so lines from other threads are
            // recorded as well.
            std::unique_ptr<QThread> thread(QThread::create([] { qCInfo(lcSelfTest) << "from a thread"; }));
            thread->start();
            // The thread has to be over before lines() is read, or its line might be missing, and
            // before its QThread is destroyed, as destroying a running one aborts the program.
            QVERIFY(thread->wait(NetworkTimeoutMs));
            // "first line" was logged before this capture existed, so it is absent here.
            QCOMPARE(inner.lines(), QStringList({QStringLiteral("second line"), QStringLiteral("from a thread")}));
        }
        // Goes to the default category, so it is in the full list below but not in the one
        // filtered by "quor.selftest".
        qInfo() << "third line";
        // The two middle lines were logged while the inner capture was active; they are here
        // because it passes them on.
        QCOMPARE(outer.lines(),
                 QStringList({QStringLiteral("first line"), QStringLiteral("second line"),
                              QStringLiteral("from a thread"), QStringLiteral("third line")}));
        QCOMPARE(outer.lines(QStringLiteral("quor.selftest")),
                 QStringList(
                     {QStringLiteral("first line"), QStringLiteral("second line"), QStringLiteral("from a thread")}));
        // Matches part of a line: "from a" is found in "from a thread".
        QVERIFY(outer.contains(QStringLiteral("from a")));
        QVERIFY(!outer.contains(QStringLiteral("fourth")));
        QCOMPARE(outer.messages().value(0).type, QtInfoMsg);
        outer.clear();
        QVERIFY(outer.lines().isEmpty());
    }
    const QtMessageHandler after = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(after);
    // Holds only if the outer capture put the earlier handler back as its block ended.
    QVERIFY(after == before);
}

// The .moc include after this is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
QUOR_TEST_MAIN_CORE(TestFixtureServer)
#include "test_fixtureserver.moc"
