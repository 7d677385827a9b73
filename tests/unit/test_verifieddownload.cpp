// Downloads that land only once their SHA-256 matches, over real HTTP on loopback.

#include "Files.h"
#include "FixtureServer.h"
#include "SilentServer.h"
#include "TaskRun.h"
#include "TestEnvironment.h"
#include "net/HttpTransfer.h"
#include "net/VerifiedDownload.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Builds the same 300 KiB on each call, so tests can compare a file with a fresh copy or hash it
// without keeping the data.
QByteArray body()
{
    QByteArray data(300 * 1024, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 31 + i / 977) % 256);
    return data;
}

QString sha256Of(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace

// The server and its responses are set up once, while init() gives each data row an empty folder
// and a cleared request list. Tests go through download() and then compare the returned error, the
// folder's contents and the requests the server saw.
class TestVerifiedDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void landsWhenTheDigestMatches_data();
    void landsWhenTheDigestMatches();
    void failureLeavesTheDestinationAlone_data();
    void failureLeavesTheDestinationAlone();
    void stalledTransferFails_data();
    void stalledTransferFails();
    void smallAnswerOverItsLimitFails();

private:
    std::optional<QString> download(const QString &url, const QString &sha256, HttpTransfer::Options limits = {});
    // Hidden and system entries count as well, so partial files left beside the destination show
    // up.
    QStringList folderContents() const
    {
        return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    FixtureServer m_server;
    // Held by pointer so that init() can swap in a new folder; the old one is deleted with its
    // contents at that moment.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QString m_destination;
};

void TestVerifiedDownload::initTestCase()
{
    QVERIFY(m_server.start());
    FixtureResponse file;
    file.body = body();
    m_server.setResponse(QStringLiteral("/asset"), file);
    m_server.setRedirect(QStringLiteral("/moved"), QStringLiteral("/asset"), 302);
    // An absolute redirect target, while /hop2 and /moved give only a path, so both forms have to
    // be resolved.
    m_server.setRedirect(QStringLiteral("/hop1"), m_server.url(QStringLiteral("/hop2")), 301);
    m_server.setRedirect(QStringLiteral("/hop2"), QStringLiteral("/asset"), 307);
    // Redirects to itself, so the transfer can end only by giving up.
    m_server.setRedirect(QStringLiteral("/loop"), QStringLiteral("/loop"), 302);
    FixtureResponse dropped = file;
    dropped.dropAfterBytes = file.body.size() / 2;
    m_server.setResponse(QStringLiteral("/dropped"), dropped);
    // With no length announced, a connection closed halfway looks like a normal end of the body.
    // Only the digest can tell that half the file is missing, whereas /dropped fails as a
    // transfer.
    FixtureResponse closedEarly = file;
    closedEarly.sendContentLength = false;
    closedEarly.dropAfterBytes = file.body.size() / 2;
    m_server.setResponse(QStringLiteral("/closed-early"), closedEarly);
}

void TestVerifiedDownload::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->filePath(QStringLiteral("binaries"));
    QVERIFY(QDir().mkpath(m_folder));
    m_destination = m_folder + QStringLiteral("/yt-dlp");
    m_server.clearRequests();
}

std::optional<QString> TestVerifiedDownload::download(const QString &url, const QString &sha256,
                                                      HttpTransfer::Options limits)
{
    HttpTransfer transfer(limits);
    // The transfer object is a local of this function, so errorOf() has to finish the download
    // before it returns.
    return errorOf(downloadVerified(transfer, url, m_destination, sha256));
}

void TestVerifiedDownload::landsWhenTheDigestMatches_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<bool>("existing");
    QTest::newRow("direct") << "/asset" << sha256Of(body()) << false;
    // Digests are compared without regard to case.
    QTest::newRow("digest in capitals, replacing a file") << "/asset" << sha256Of(body()).toUpper() << true;
    QTest::newRow("redirect followed") << "/moved" << sha256Of(body()) << false;
    QTest::newRow("two redirects followed") << "/hop1" << sha256Of(body()) << true;
}

void TestVerifiedDownload::landsWhenTheDigestMatches()
{
    QFETCH(QString, path);
    QFETCH(QString, sha256);
    QFETCH(bool, existing);
    // Creates an empty file; the temporary QFile closes it at the end of the statement, before the
    // download replaces it.
    if (existing)
        QVERIFY(QFile(m_destination).open(QIODevice::WriteOnly));

    const std::optional<QString> error = download(m_server.url(path), sha256);

    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QCOMPARE(readFile(m_destination), body());
    // The destination must be the only entry, so no temporary file may remain after success.
    QCOMPARE(folderContents(), QStringList{QStringLiteral("yt-dlp")});
    QCOMPARE(m_server.requestCount(QStringLiteral("/asset")), 1);
}

void TestVerifiedDownload::failureLeavesTheDestinationAlone_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<QString>("error"); // besides the address, which every error names
    // False where the digest is unusable: those rows must be refused before a request goes out.
    QTest::addColumn<bool>("fetches");
    const QString right = sha256Of(body());
    const QString wrong = sha256Of("something else");
    QTest::newRow("wrong digest") << "/asset" << wrong << "does not match its trusted SHA-256 digest" << true;
    QTest::newRow("wrong digest after a redirect") << "/moved" << wrong << "does not match" << true;
    QTest::newRow("no digest") << "/asset"
                               << ""
                               << "no trusted SHA-256 digest" << false;
    // One character short of the 64 that a SHA-256 digest has in hex.
    QTest::newRow("digest too short") << "/asset" << right.left(63) << "no trusted SHA-256 digest" << false;
    QTest::newRow("connection dropped halfway") << "/dropped" << right << "" << true;
    QTest::newRow("closed early, no length announced") << "/closed-early" << right << "does not match" << true;
    QTest::newRow("not found") << "/nothing-here" << right << "Not Found" << true;
    QTest::newRow("redirect loop") << "/loop" << right << "" << true;
}

void TestVerifiedDownload::failureLeavesTheDestinationAlone()
{
    QFETCH(QString, path);
    QFETCH(QString, sha256);
    QFETCH(QString, error);
    QFETCH(bool, fetches);
    // Runs each failure twice, without and with an earlier file. Both passes share one init(), so
    // the file and the request list are reset by hand.
    for (const bool existing : {false, true}) {
        QFile::remove(m_destination);
        if (existing) {
            QFile old(m_destination);
            // The 11 is the length of "old content". The file is closed at the end of the block,
            // so its bytes are on disk before the download starts.
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old content") == 11);
        }
        m_server.clearRequests();

        const std::optional<QString> thrown = download(m_server.url(path), sha256, {60s, 2});

        QVERIFY2(thrown, "the download was accepted");
        QVERIFY2(thrown->contains(m_server.url(path)), qPrintable(*thrown));
        QVERIFY2(thrown->contains(error), qPrintable(*thrown));
        if (existing) {
            QCOMPARE(readFile(m_destination), QByteArray("old content"));
            QCOMPARE(folderContents(), QStringList{QStringLiteral("yt-dlp")});
        } else {
            QCOMPARE(folderContents(), QStringList());
        }
        // Checks both directions: a usable digest must lead to a request, an unusable one must
        // not.
        QCOMPARE(m_server.requests().isEmpty(), !fetches);
    }
}

void TestVerifiedDownload::stalledTransferFails_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("no answer at all") << QByteArray();
    // Announces 100000 bytes but sends 5000 and then goes quiet with the connection open, so only
    // the time limit can end the transfer.
    QTest::newRow("silent halfway through the body")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(5000, 'x'));
}

void TestVerifiedDownload::stalledTransferFails()
{
    QFETCH(QByteArray, start);
    SilentServer silent(start);
    QVERIFY(silent.isListening());
    const QString url = silent.url(QStringLiteral("/yt-dlp_linux"));

    // The limit is on time without data, and 400 ms appears as 0.4 seconds in the expected
    // message.
    const std::optional<QString> thrown = download(url, sha256Of(body()), {400ms, 10});

    QVERIFY2(thrown, "a stalled transfer succeeded");
    QCOMPARE(*thrown, QStringLiteral("No data arrived from %1 for 0.4 seconds; the transfer was given up.").arg(url));
    QCOMPARE(folderContents(), QStringList());
}

void TestVerifiedDownload::smallAnswerOverItsLimitFails()
{
    // The asset is 307200 bytes, far above the limit of 1000. This calls fetch() directly, without
    // a digest or a destination file, so the size limit has to hold in the transfer itself.
    HttpTransfer transfer({.maxBytes = 1000});
    const std::optional<QString> thrown = errorOf(transfer.fetch(m_server.url(QStringLiteral("/asset"))));
    QVERIFY2(thrown && thrown->contains(m_server.url(QStringLiteral("/asset")))
                 && thrown->contains(QLatin1String("larger than the 1000 bytes")),
             qPrintable(thrown.value_or(QStringLiteral("accepted"))));
}

QUOR_TEST_MAIN_CORE(TestVerifiedDownload)
#include "test_verifieddownload.moc"
