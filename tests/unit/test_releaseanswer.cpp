// Reading the release lookup's answer and the digests published for downloads.

#include "TestEnvironment.h"
#include "base/QuorError.h"
#include "net/DigestText.h"
#include "tools/ReleaseAnswer.h"

#include <QtTest>

namespace {

// 64 hexadecimal digits, the length of a SHA-256 digest, in lower case because that is the form
// the readers return. Rows that feed it in capitals thereby check the conversion too.
const QString Sha = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

} // namespace

// The first tests go from the JSON answer to one asset, the last two from plain text files to a
// digest. The two sides treat damage differently: a broken answer throws, while a digest that
// cannot be read is an empty text.
class TestReleaseAnswer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsTheAssetByItsExactName_data();
    void findsTheAssetByItsExactName();
    void malformedAnswerIsATypeError_data();
    void malformedAnswerIsATypeError();
    void decodesByTheNamedCharacterSet();
    void checksumList_data();
    void checksumList();
    void digestFileAndMember_data();
    void digestFileAndMember();
};

void TestReleaseAnswer::findsTheAssetByItsExactName_data()
{
    // Only the array is given here; the test puts the object around it. Byte array columns need an
    // explicit QByteArray in the rows, because Qt Test stores a bare literal as a QString.
    QTest::addColumn<QByteArray>("assets");
    QTest::addColumn<QString>("url"); // empty: not found
    QTest::addColumn<QString>("sha256");

    // Two entries have the same name and the first one wins, with its own digest. The digest loses
    // its prefix and comes back in lower case.
    QTest::newRow("among other builds, first of two")
        << QByteArray(R"([{"name":"yt-dlp.exe","browser_download_url":"https://h/exe"},
                          {"name":"yt-dlp_linux","browser_download_url":"https://h/one","digest":"sha256:)"
                      + Sha.toUpper().toLatin1() + R"("},
                          {"name":"yt-dlp_linux","browser_download_url":"https://h/two"}])")
        << "https://h/one" << Sha;
    // Names are compared with letter case, so neither of these close matches may be taken.
    QTest::newRow("other letter case only") << QByteArray(
        R"([{"name":"YT-DLP_LINUX","browser_download_url":"https://h/a"},{"name":"yt-dlp_Linux","browser_download_url":"https://h/b"}])")
                                            << ""
                                            << "";
    // The wanted name is only the beginning of this one, which is not enough.
    QTest::newRow("longer name only") << QByteArray(
        R"([{"name":"yt-dlp_linux.zip","browser_download_url":"https://h/zip"}])")
                                      << ""
                                      << "";
    QTest::newRow("no assets") << QByteArray("[]") << ""
                               << "";
    // The list holds a number, an entry with a numeric name and one with no name. They are skipped
    // without an error, and the search reaches the good entry behind them.
    QTest::newRow("entries without a string name are passed over") << QByteArray(
        R"([5, {"name":7}, {"browser_download_url":"https://h/x"}, {"name":"yt-dlp_linux","browser_download_url":"https://h/ok"}])")
                                                                   << "https://h/ok"
                                                                   << "";
    // The asset is still found; only its digest is left empty. A digest of another kind must not
    // be passed on as SHA-256.
    QTest::newRow("digest of another algorithm is no digest") << QByteArray(
        R"([{"name":"yt-dlp_linux","browser_download_url":"https://h/c","digest":"sha512:)" + Sha.toLatin1() + R"("}])")
                                                              << "https://h/c"
                                                              << "";
    QTest::newRow("malformed digest is no digest")
        << QByteArray(R"([{"name":"yt-dlp_linux","browser_download_url":"https://h/d","digest":"sha256:xyz"}])")
        << "https://h/d"
        << "";
}

void TestReleaseAnswer::findsTheAssetByItsExactName()
{
    QFETCH(QByteArray, assets);
    QFETCH(QString, url);
    QFETCH(QString, sha256);
    const ReleaseAnswer answer =
        ReleaseAnswer::parse(R"({"tag_name":"2024.01.01","assets":)" + assets + "}", "application/json; charset=utf-8");
    const std::optional<ReleaseAsset> asset = answer.asset(QStringLiteral("yt-dlp_linux"));
    // An empty address in the table means that no asset is expected, so presence is compared
    // before any member is read.
    QCOMPARE(asset.has_value(), !url.isEmpty());
    if (asset) {
        QCOMPARE(asset->name, QStringLiteral("yt-dlp_linux"));
        QCOMPARE(asset->downloadUrl, url);
        QCOMPARE(asset->sha256, sha256);
    }
}

void TestReleaseAnswer::malformedAnswerIsATypeError_data()
{
    QTest::addColumn<QByteArray>("body");
    // A part of the message is enough, so the wording around it may change without breaking the
    // test.
    QTest::addColumn<QString>("error");
    QTest::newRow("not JSON") << QByteArray("<html>rate limited</html>") << "not JSON";
    QTest::newRow("an array") << QByteArray("[]") << "not a JSON object";
    // This is valid JSON but an error message instead of a release. It has to be told apart from
    // an empty assets array, which is accepted and simply holds no match.
    QTest::newRow("no assets") << QByteArray(R"({"message":"Not Found"})") << "no \"assets\" array";
    QTest::newRow("assets not an array") << QByteArray(R"({"assets":{"name":"yt-dlp_linux"}})")
                                         << "no \"assets\" array";
    // An asset that matches but has no usable address is an error, unlike one with a bad digest,
    // which is returned without it.
    QTest::newRow("address not a string")
        << QByteArray(R"({"assets":[{"name":"yt-dlp_linux","browser_download_url":null}]})") << "browser_download_url";
}

void TestReleaseAnswer::malformedAnswerIsATypeError()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    try {
        // Both calls stand in the try block, so a row passes whether the error comes from reading
        // the answer or from looking up the asset.
        ReleaseAnswer::parse(body, "application/json").asset(QStringLiteral("yt-dlp_linux"));
        QFAIL("a malformed answer was accepted");
    } catch (const QuorError &thrown) {
        QVERIFY2(thrown.message().contains(error), qPrintable(thrown.message()));
    }
}

void TestReleaseAnswer::decodesByTheNamedCharacterSet()
{
    // "Müller" in Latin-1 is not valid UTF-8: read as UTF-8 the JSON would not parse.
    const QByteArray body = QByteArray(R"({"author":"M)") + char(0xFC)
        + R"(ller","assets":[{"name":"yt-dlp_linux","browser_download_url":"https://h/l"}]})";
    const ReleaseAnswer answer = ReleaseAnswer::parse(body, "application/json; charset=ISO-8859-1");
    QCOMPARE(answer.asset(QStringLiteral("yt-dlp_linux"))->downloadUrl, QStringLiteral("https://h/l"));
}

void TestReleaseAnswer::checksumList_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("sha256");
    // The letter e is a hexadecimal digit, so this is a well-formed digest of another file, and
    // taking the wrong line shows up as a wrong value.
    const QByteArray other = QByteArray(64, 'e');
    // The wanted name is also the start of the last name, and the first name is the start of the
    // wanted one. Only a comparison of whole names picks the middle line.
    QTest::newRow("two spaces, among others")
        << QByteArray(other + "  yt-dlp\n" + Sha.toLatin1() + "  yt-dlp_linux\n" + other + "  yt-dlp_linux.zip\n")
        << Sha;
    // The asterisk before a name marks binary mode in checksum lists and is not part of the name;
    // neither is the carriage return at the end of the line.
    QTest::newRow("binary marker, capitals, CRLF")
        << QByteArray(other + " *yt-dlp.exe\r\n" + Sha.toUpper().toLatin1() + " *yt-dlp_linux\r\n") << Sha;
    // A tab separates as well as blanks do, and the last line needs no newline.
    QTest::newRow("tab separated") << QByteArray(Sha.toLatin1() + "\tyt-dlp_linux") << Sha;
    QTest::newRow("only other letter case") << QByteArray(Sha.toLatin1() + "  YT-DLP_LINUX\n") << "";
    QTest::newRow("no line for the asset") << QByteArray(other + "  yt-dlp\n") << "";
    // The name matches, but six digits are no SHA-256 digest, so the line gives nothing.
    QTest::newRow("short digest") << QByteArray("abc123  yt-dlp_linux\n") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestReleaseAnswer::checksumList()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, sha256);
    // A list that holds no usable digest for the name gives an empty text and not an error.
    QCOMPARE(DigestText::fromChecksumList(list, QStringLiteral("yt-dlp_linux")), sha256);
}

void TestReleaseAnswer::digestFileAndMember_data()
{
    QTest::addColumn<QByteArray>("digestFile");
    QTest::addColumn<QString>("sha256");
    QTest::newRow("bare digest") << QByteArray(Sha.toLatin1() + "\n") << Sha;
    QTest::newRow("digest and name") << QByteArray(Sha.toUpper().toLatin1() + "  ffmpeg.zip\n") << Sha;
    // Blank lines and indentation before the digest are skipped.
    QTest::newRow("leading blank line") << QByteArray("\n  " + Sha.toLatin1()) << Sha;
    // A server may answer with a page in place of the file. Its first word is no digest, so the
    // result is empty.
    QTest::newRow("an error page") << QByteArray("<html>Not Found</html>") << "";
    // 65 digits are refused as a whole; cutting them to 64 would turn damaged text into a digest
    // that looks right.
    QTest::newRow("one digit too many") << QByteArray(Sha.toLatin1() + "0") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestReleaseAnswer::digestFileAndMember()
{
    QFETCH(QByteArray, digestFile);
    QFETCH(QString, sha256);
    QCOMPARE(DigestText::fromDigestFile(digestFile), sha256);
}

QUOR_TEST_MAIN_CORE(TestReleaseAnswer)
#include "test_releaseanswer.moc"
