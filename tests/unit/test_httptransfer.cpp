// The core's one HTTP transfer over real HTTP on loopback: the status as the answer, request
// headers, the size cap, progress, redirects, transport failures that keep header values out of
// their texts, and the one trust rule for addresses.

#include "FixtureServer.h"
#include "SilentServer.h"
#include "TaskRun.h"
#include "TestEnvironment.h"
#include "net/HttpClient.h"
#include "net/HttpTransfer.h"
#include "net/TrustedSource.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>
#include <QtTest>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// The product with 13 walks through all 256 values, and i / 509 shifts the walk by one every 509
// bytes so that blocks don't simply repeat: byte 256 is 0 like byte 0, but byte 512 is (6656 + 1)
// % 256 = 1. A lost, doubled or swapped block therefore tends to show up when bodies are compared.
QByteArray patternBytes(qsizetype size)
{
    // The buffer starts with indeterminate bytes, so the loop has to write each index.
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 13 + i / 509) % 256);
    return data;
}

// Runs fetchAnyStatus() to its end: the answer, or the error text.
std::optional<QString> fetchAnyStatus(HttpTransfer &transfer, const QString &url, HttpTransfer::Answer &answer,
                                      const HttpTransfer::Headers &headers = {})
{
    // The coroutine reaches its captures through the closure, so the lambda is a named local that
    // outlives the task. The assignment comes after co_await: if the transfer throws, the caller's
    // answer stays as it was.
    const auto run = [&]() -> QCoro::Task<> { answer = co_await transfer.fetchAnyStatus(url, headers); };
    return errorOf(run());
}

} // namespace

// QtTest finds the private slots through the meta-object and runs them in declaration order. A
// slot ending in _data() fills the table for the slot of the same name, which then runs once for
// each row, with init() before each run.
class TestHttpTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void statusIsTheAnswer_data();
    void statusIsTheAnswer();
    void errorStatusThrowsWhereAnswersMustSucceed();
    void transportFailuresThrowWithoutHeaderValues_data();
    void transportFailuresThrowWithoutHeaderValues();
    void sizeCap_data();
    void sizeCap();
    void progressIsReported_data();
    void progressIsReported();
    void headersAndRedirects_data();
    void headersAndRedirects();
    void answerHeadersAfterALateRedirectUpdate_data();
    void answerHeadersAfterALateRedirectUpdate();
    void trustRule_data();
    void trustRule();

private:
    // One server for the whole run. Its port is known only once initTestCase() has started it, so
    // addresses are built inside the tests with url() or port().
    FixtureServer m_server;
};

void TestHttpTransfer::initTestCase()
{
    // If this fails, QtTest runs none of the test functions, so they can rely on a started server.
    QVERIFY(m_server.start());
}

void TestHttpTransfer::init()
{
    // The tests compare exact request counts and look at the first or last request, so requests of
    // an earlier row must not be left in the list.
    m_server.clearRequests();
}

void TestHttpTransfer::statusIsTheAnswer_data()
{
    QTest::addColumn<int>("status");
    // The body column is a QByteArray, so the values are spelled as one: QtTest checks the type of
    // each value against its column, and a bare string literal would be stored as a QString.
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("200 with a body") << 200 << QByteArray(R"({"title":"T"})");
    QTest::newRow("204 without one") << 204 << QByteArray();
    // Another status of the 2xx range besides 200, with a body that has to come through.
    QTest::newRow("203 is still an answer") << 203 << QByteArray("partial");
    // For fetchAnyStatus() an error status is a result, not an exception, and the server's error
    // page arrives as the body.
    QTest::newRow("404 with its page") << 404 << QByteArray("<h1>no such playlist</h1>");
    QTest::newRow("401") << 401 << QByteArray("key refused");
    QTest::newRow("429") << 429 << QByteArray("slow down");
    QTest::newRow("500") << 500 << QByteArray("broken");
    QTest::newRow("503") << 503 << QByteArray();
}

void TestHttpTransfer::statusIsTheAnswer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // The response is registered for the path alone, while the request below adds ?id=7; the query
    // is checked separately, from what the server received.
    m_server.setResponse(QStringLiteral("/answer"),
                         FixtureResponse{.status = status, .contentType = "application/json", .body = body});
    HttpTransfer transfer;
    HttpTransfer::Answer answer;

    const std::optional<QString> error = fetchAnyStatus(transfer, m_server.url(QStringLiteral("/answer?id=7")), answer);

    // value_or() keeps the message valid even if it is built while the check passes and there is
    // no error to read.
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.body, body);
    QCOMPARE(answer.contentType, QByteArray("application/json"));
    // Exactly one request: an answer such as 429 or 503 must not make the transfer ask again by
    // itself.
    QCOMPARE(m_server.requestCount(QStringLiteral("/answer")), 1);
    QCOMPARE(m_server.requests().first().query, QByteArray("id=7"));
}

// Covers fetch() and get(), which differ from fetchAnyStatus() in that an error status is thrown.
// The text has to carry the address and the reason phrase.
void TestHttpTransfer::errorStatusThrowsWhereAnswersMustSucceed()
{
    m_server.setResponse(QStringLiteral("/gone"), FixtureResponse{.status = 404, .body = "not here"});
    m_server.setResponse(QStringLiteral("/empty"), FixtureResponse{.status = 204});
    const QString gone = m_server.url(QStringLiteral("/gone"));
    HttpTransfer transfer;

    const std::optional<QString> fetched = errorOf(transfer.fetch(gone));
    // get() hands the body to a sink; here only its error matters, so the pieces are dropped.
    const HttpTransfer::Sink ignore = [](const QByteArray &) {};
    const std::optional<QString> got = errorOf(transfer.get(gone, ignore));

    for (const std::optional<QString> &thrown : {fetched, got}) {
        // This has to come before the next check, which dereferences the optional; a failed
        // QVERIFY2 leaves the test function.
        QVERIFY2(thrown, "a 404 was accepted");
        QVERIFY2(thrown->contains(gone) && thrown->contains(QStringLiteral("Not Found")), qPrintable(*thrown));
    }
    // 204 is no error status: it is a success with nothing in it.
    HttpTransfer::Answer answer;
    const auto fetchEmpty = [&]() -> QCoro::Task<> {
        answer = co_await transfer.fetch(m_server.url(QStringLiteral("/empty")));
    };
    const std::optional<QString> empty = errorOf(fetchEmpty());
    QVERIFY2(!empty, qPrintable(empty.value_or(QString())));
    QCOMPARE(answer.status, 204);
    QVERIFY(answer.body.isEmpty());
}

void TestHttpTransfer::transportFailuresThrowWithoutHeaderValues_data()
{
    // "kind" picks how the address is made. For "dropped" and "loop" it is also the path on the
    // fixture server, so those words must match the paths registered in the test.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // besides the address
    QTest::newRow("nobody listening") << "refused"
                                      << "refused";
    QTest::newRow("silent server") << "stalled"
                                   << "No data arrived from ";
    QTest::newRow("dropped halfway through the body") << "dropped"
                                                      << "";
    QTest::newRow("redirect loop") << "loop"
                                   << "";
}

void TestHttpTransfer::transportFailuresThrowWithoutHeaderValues()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    const QByteArray key = "secret-key-value-4711";
    // The reply announces 100000 body bytes but holds only 5000, so the transfer gets a good start
    // and then waits for 95000 bytes that are not in it.
    SilentServer silent("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(5000, 'x'));
    QVERIFY(silent.isListening());
    // Announced in full but cut at 50000 of 100000 bytes: a shortened body must come out as an
    // error, not as a complete answer with status 200.
    m_server.setResponse(QStringLiteral("/dropped"),
                         FixtureResponse{.body = patternBytes(100000), .dropAfterBytes = 50000});
    // The path redirects to itself, so only the redirect cap can end the chain.
    m_server.setRedirect(QStringLiteral("/loop"), QStringLiteral("/loop"), 302);
    QString url;
    if (kind == QLatin1String("refused")) {
        // Listening without a given port takes a free one. The address is built while the server
        // still listens, because serverPort() is 0 afterwards; leaving this block destroys the
        // server, so nobody listens there when the request goes out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1/playlist").arg(closed.serverPort());
    } else if (kind == QLatin1String("stalled")) {
        url = silent.url(QStringLiteral("/playlist"));
    } else {
        url = m_server.url(QLatin1Char('/') + kind);
    }
    // Created before the transfer, so that the last check also covers what is printed while it
    // runs.
    ConsoleCapture console;
    // The short stall timeout keeps the silent server row quick, and three redirects are enough to
    // end the loop.
    HttpTransfer transfer({.stallTimeout = 400ms, .maxRedirects = 3});
    HttpTransfer::Answer answer;

    const std::optional<QString> thrown = fetchAnyStatus(transfer, url, answer, {{"x-rapidapi-key", key}});

    // If nothing was thrown, the message shows which status came back instead.
    QVERIFY2(thrown, qPrintable(QStringLiteral("answered with status %1").arg(answer.status)));
    QVERIFY2(thrown->contains(url), qPrintable(*thrown));
    // Case is ignored, since the wording of a refused connection is matched only by one word.
    QVERIFY2(thrown->contains(error, Qt::CaseInsensitive), qPrintable(*thrown));
    QVERIFY2(!thrown->contains(QString::fromLatin1(key)), qPrintable(*thrown));
    QVERIFY(!console.contains(QString::fromLatin1(key)));
}

void TestHttpTransfer::sizeCap_data()
{
    // The rows cast their sizes because QtTest compares types: a plain 1000 is an int and would
    // not fit a qsizetype column on a 64-bit system.
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exactly the cap") << qsizetype(1000) << true << true;
    // With no length announced there is nothing to judge beforehand; the cap has to be applied to
    // the bytes counted as they arrive.
    QTest::newRow("exactly the cap, no length") << qsizetype(1000) << false << true;
    QTest::newRow("one byte over") << qsizetype(1001) << true << false;
    QTest::newRow("one byte over, no length") << qsizetype(1001) << false << false;
    // 300 * 1024 is 307200 bytes, about 300 times the cap.
    QTest::newRow("far over, no length") << qsizetype(300 * 1024) << false << false;
}

void TestHttpTransfer::sizeCap()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, contentLength);
    QFETCH(bool, accepted);
    const QByteArray body = patternBytes(size);
    m_server.setResponse(QStringLiteral("/sized"), FixtureResponse{.body = body, .sendContentLength = contentLength});
    const QString url = m_server.url(QStringLiteral("/sized"));
    // The cap is inclusive: 1000 bytes pass, 1001 do not.
    HttpTransfer transfer({.maxBytes = 1000});

    // The same cap for an answer held in memory, one with its status, and a streamed one.
    HttpTransfer::Answer fetched;
    const auto fetch = [&]() -> QCoro::Task<> { fetched = co_await transfer.fetch(url); };
    HttpTransfer::Answer withStatus;
    QByteArray streamed;
    const HttpTransfer::Sink sink = [&streamed](const QByteArray &piece) { streamed += piece; };
    // A braced list is evaluated from left to right, so the three transfers run one after another
    // on the same object, and one that failed must not spoil the next.
    const QList<std::optional<QString>> errors{errorOf(fetch()), fetchAnyStatus(transfer, url, withStatus),
                                               errorOf(transfer.get(url, sink))};

    for (const std::optional<QString> &error : errors) {
        if (accepted) {
            QVERIFY2(!error, qPrintable(error.value_or(QString())));
        } else {
            QVERIFY2(error, "an answer over the cap was accepted");
            // The whole text is compared, so all three ways must report the same sentence, with
            // the address asked for and the cap.
            QCOMPARE(*error, QStringLiteral("The answer from %1 is larger than the 1000 bytes allowed.").arg(url));
        }
    }
    if (accepted) {
        QCOMPARE(fetched.body, body);
        QCOMPARE(withStatus.body, body);
        QCOMPARE(streamed, body);
    } else {
        // A sink may already have received data when the cap is hit, so an empty result is not
        // demanded; what matters is that no byte past the cap is handed on.
        QVERIFY(streamed.size() <= 1000);
    }
}

void TestHttpTransfer::progressIsReported_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::newRow("length announced") << true;
    QTest::newRow("no length") << false;
}

void TestHttpTransfer::progressIsReported()
{
    QFETCH(bool, contentLength);
    // 204800 bytes at 819200 bytes a second take about a quarter of a second, long enough for more
    // than one report without slowing the run much.
    const QByteArray body = patternBytes(200 * 1024);
    m_server.setResponse(
        QStringLiteral("/slow"),
        FixtureResponse{.body = body, .sendContentLength = contentLength, .bytesPerSecond = 800 * 1024});
    // Declared before the transfer, whose progress callback holds a reference to it, so it is
    // destroyed after the transfer.
    QList<QPair<qint64, qint64>> reports;
    HttpTransfer transfer({.progress = [&reports](qint64 received, qint64 total) {
        reports.append({received, total});
    }});
    QByteArray streamed;
    const HttpTransfer::Sink sink = [&streamed](const QByteArray &piece) { streamed += piece; };

    const std::optional<QString> error = errorOf(transfer.get(m_server.url(QStringLiteral("/slow")), sink));

    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QCOMPARE(streamed, body);
    // Two reports at least, so a single one at the end is not enough and the loop below has a pair
    // to compare.
    QVERIFY(reports.size() >= 2);
    // Starts at 1 because each report is compared with the one before it. Equal counts are
    // allowed, falling ones are not.
    for (qsizetype i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].first >= reports[i - 1].first);
    QCOMPARE(reports.last().first, qint64(body.size()));
    // Without an announced length the total stays unknown, given as -1 in every report, the last
    // one included.
    for (const auto &[received, total] : std::as_const(reports))
        QCOMPARE(total, contentLength ? qint64(body.size()) : qint64(-1));
}

void TestHttpTransfer::headersAndRedirects_data()
{
    QTest::addColumn<QString>("target"); // where /moved points, "" to ask for /target itself;
                                         // "@" stands for the server's port
    QTest::addColumn<int>("maxRedirects");
    QTest::addColumn<bool>("withHeaders");
    QTest::addColumn<bool>("followed");
    QTest::newRow("no redirect, with headers") << "" << 10 << true << true;
    QTest::newRow("a path") << "/target" << 10 << false << true;
    QTest::newRow("a path, with headers") << "/target" << 10 << true << true;
    QTest::newRow("the same origin spelled out, with headers") << "http://127.0.0.1:@/target" << 10 << true << true;
    QTest::newRow("another host") << "http://localhost:@/target" << 10 << false << true;
    // The headers (a service key) would go to that other server: refused before anything is sent.
    QTest::newRow("another host, with headers") << "http://localhost:@/target" << 10 << true << false;
    QTest::newRow("a local file") << "file:///etc/hostname" << 10 << false << false;
    QTest::newRow("another protocol") << "ftp://127.0.0.1/target" << 10 << false << false;
    // /moved leads to /hop and /hop to /target, which makes two redirects: a cap of 1 stops at the
    // second, a cap of 2 lets it through.
    QTest::newRow("over the redirect cap") << "/hop" << 1 << false << false;
    QTest::newRow("within the redirect cap") << "/hop" << 2 << false << true;
}

void TestHttpTransfer::headersAndRedirects()
{
    QFETCH(QString, target);
    QFETCH(int, maxRedirects);
    QFETCH(bool, withHeaders);
    QFETCH(bool, followed);
    target.replace(QLatin1Char('@'), QString::number(m_server.port()));
    m_server.setResponse(QStringLiteral("/target"), FixtureResponse{.body = "arrived"});
    m_server.setRedirect(QStringLiteral("/hop"), QStringLiteral("/target"), 307);
    // Registered anew for each row, since the target changes with the row.
    m_server.setRedirect(QStringLiteral("/moved"), target, 302);
    const QString url = m_server.url(target.isEmpty() ? QStringLiteral("/target") : QStringLiteral("/moved"));
    const HttpTransfer::Headers headers{{"x-rapidapi-host", "playlists.example.org"}, {"x-rapidapi-key", "k-123"}};
    // The stall timeout is far longer than loopback needs, so a slow machine doesn't turn a
    // redirect row into a timeout.
    HttpTransfer transfer({.stallTimeout = 30s, .maxRedirects = maxRedirects});
    HttpTransfer::Answer answer;

    const std::optional<QString> error =
        fetchAnyStatus(transfer, url, answer, withHeaders ? headers : HttpTransfer::Headers());

    // Checked at the server, before the error: a refused redirect must not have reached /target at
    // all, and a followed one reaches it once.
    QCOMPARE(m_server.requestCount(QStringLiteral("/target")), followed ? 1 : 0);
    if (followed) {
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray("arrived"));
        // Requests to /moved and /hop come earlier in the list, so the last one is the request to
        // /target.
        const FixtureRequest request = m_server.requests().last();
        QCOMPARE(request.method, QByteArray("GET"));
        // Both headers must survive the redirect unchanged, and a row without them expects empty
        // values.
        QCOMPARE(request.headers.value("x-rapidapi-host"),
                 withHeaders ? QByteArray("playlists.example.org") : QByteArray());
        QCOMPARE(request.headers.value("x-rapidapi-key"), withHeaders ? QByteArray("k-123") : QByteArray());
    } else {
        QVERIFY2(error, qPrintable(QStringLiteral("answered with status %1").arg(answer.status)));
        // The address named is the one the caller asked for, not the redirect's target.
        QVERIFY2(error->contains(url) && !error->contains(QStringLiteral("k-123")), qPrintable(*error));
    }
}

void TestHttpTransfer::answerHeadersAfterALateRedirectUpdate_data()
{
    // "held" is what the reply holds after the late update, "stale" the redirect's value and "own"
    // what the final answer itself sent.
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QByteArray>("stale");
    QTest::addColumn<QByteArray>("own");
    QTest::newRow("no late update") << QByteArray("7") << QByteArray() << QByteArray("7");
    // "20, 7" minus the leading "20" and the separator leaves "7".
    QTest::newRow("merged after it") << QByteArray("20, 7") << QByteArray("20") << QByteArray("7");
    // Only one copy comes off: removing each "20" would lose the answer's own value.
    QTest::newRow("the same length twice") << QByteArray("20, 20") << QByteArray("20") << QByteArray("20");
    QTest::newRow("the answer sent none") << QByteArray("20") << QByteArray("20") << QByteArray();
    QTest::newRow("a type merged") << QByteArray("text/html, image/png") << QByteArray("text/html")
                                   << QByteArray("image/png");
    QTest::newRow("replaced, not merged") << QByteArray("7") << QByteArray("20") << QByteArray("7");
    // "205" begins with "20", but no separator follows, so nothing may be cut; a bare prefix test
    // would leave "5".
    QTest::newRow("a value that only starts alike") << QByteArray("205") << QByteArray("20") << QByteArray("205");
}

// Qt 6.4 at times applies a redirect's headers again after following it, and merges the next
// answer's into them; the answer's own value is what is left once the redirect's is taken off.
void TestHttpTransfer::answerHeadersAfterALateRedirectUpdate()
{
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, stale);
    QFETCH(QByteArray, own);
    QCOMPARE(answerHeaderValue(held, stale), own);
}

void TestHttpTransfer::trustRule_data()
{
    // The table's rule: https is trusted for any host, http only for loopback, and other schemes
    // not at all.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("https, any host") << "https://updates.example.org/quor-app/version.json" << true;
    QTest::newRow("https, loopback") << "https://127.0.0.1:8443/x" << true;
    QTest::newRow("http, 127.0.0.1") << "http://127.0.0.1:8080/x" << true;
    QTest::newRow("http, elsewhere in 127/8") << "http://127.1.2.3/x" << true;
    QTest::newRow("http, ::1") << "http://[::1]:8080/x" << true;
    QTest::newRow("http, ::1 written out") << "http://[0:0:0:0:0:0:0:1]/x" << true;
    QTest::newRow("http, IPv4 loopback mapped into IPv6") << "http://[::ffff:127.0.0.1]/x" << true;
    // 7f00:1 holds the bytes 7f 00 00 01, which is 127.0.0.1.
    QTest::newRow("http, mapped loopback in hex") << "http://[::FFFF:7f00:1]/x" << true;
    // In the short form the last number fills the remaining bytes, giving 127.0.0.1.
    QTest::newRow("http, 127.1") << "http://127.1/x" << true;
    QTest::newRow("http, loopback in hex") << "http://0x7f.0.0.1/x" << true;
    // Octal 177 is 64 + 56 + 7 = 127.
    QTest::newRow("http, loopback in octal") << "http://0177.0.0.1/x" << true;
    QTest::newRow("http, loopback as one number") << "http://2130706433/x" << true;
    QTest::newRow("http, localhost") << "http://localhost:8080/x" << true;
    QTest::newRow("http, LOCALHOST") << "http://LOCALHOST/x" << true;
    QTest::newRow("http, another host") << "http://updates.example.org/x" << false;
    // Comparing only the start of the text would accept this name, which can belong to anybody.
    QTest::newRow("http, a name that starts like loopback") << "http://127.0.0.1.example.org/x" << false;
    QTest::newRow("http, a name that starts with localhost") << "http://localhost.example.org/x" << false;
    QTest::newRow("http, a private address") << "http://192.168.1.10/x" << false;
    QTest::newRow("http, just past 127/8") << "http://128.0.0.1/x" << false;
    QTest::newRow("http, 127 last") << "http://1.2.3.127/x" << false;
    // 256 does not fit in a byte, so this is no IPv4 address, however much it looks like one.
    QTest::newRow("http, a name like an address") << "http://127.0.0.256/x" << false;
    QTest::newRow("http, loopback with a trailing dot") << "http://127.0.0.1./x" << false;
    QTest::newRow("http, ::2") << "http://[::2]/x" << false;
    QTest::newRow("http, IPv4-compatible IPv6") << "http://[::127.0.0.1]/x" << false;
    QTest::newRow("http, another address mapped into IPv6") << "http://[::ffff:10.0.0.1]/x" << false;
    QTest::newRow("http, link-local IPv6") << "http://[fe80::1]/x" << false;
    QTest::newRow("http, any address") << "http://0.0.0.0/x" << false;
    QTest::newRow("ftp, loopback") << "ftp://127.0.0.1/x" << false;
    QTest::newRow("ftp, localhost") << "ftp://localhost/x" << false;
    QTest::newRow("file") << "file:///etc/hostname" << false;
    QTest::newRow("file on localhost") << "file://localhost/etc/hostname" << false;
    // Without a scheme QUrl reads the whole text as a relative path, so there is no host to judge.
    QTest::newRow("no scheme") << "127.0.0.1/x" << false;
}

void TestHttpTransfer::trustRule()
{
    QFETCH(QString, url);
    QFETCH(bool, trusted);
    QCOMPARE(isTrustedSource(QUrl(url)), trusted);
    // Tolerant parsing, the default above, and strict parsing must lead to the same verdict.
    QCOMPARE(isTrustedSource(QUrl(url, QUrl::StrictMode)), trusted);
    // Where the host is an address, Qt Network's own reading of it agrees.
    QHostAddress address;
    if (url.startsWith(QLatin1String("http://")) && address.setAddress(QUrl(url).host()))
        QCOMPARE(address.isLoopback(), trusted);
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc file is included below, after the
// definition it needs.
QUOR_TEST_MAIN_CORE(TestHttpTransfer)
#include "test_httptransfer.moc"
