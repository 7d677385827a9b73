// The self-update's logic without a window: build numbers, the version file over real HTTP on
// loopback, the quiet period after "Later", the installer's name and its download with progress.

#include "Files.h"
#include "FixtureServer.h"
#include "TaskRun.h"
#include "TestEnvironment.h"
#include "base/Preferences.h"
#include "update/InstallerDownload.h"
#include "update/UpdateCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

const QString VersionFile = QStringLiteral("/quor-app/version.json");

// Gives the digest as 64 lowercase hex characters. The download test passes it as the expected
// digest, or the digest of other data to force a mismatch.
QString sha256Of(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Builds 200 KiB of repeatable content. Without the i / 1013 term the bytes would repeat after 251
// positions; the term moves the pattern on by one step after each 1013 bytes, so misplaced blocks
// are easier to notice. At i = 1013 the value is (7091 + 1) % 251 = 64, not 63.
QByteArray installerBytes()
{
    // The array starts uninitialized, so the loop has to write each position before the data is
    // returned.
    QByteArray data(200 * 1024, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 7 + i / 1013) % 251);
    return data;
}

} // namespace

// QtTest runs initTestCase() once and init() before each test function and again before each data
// row. The _data slots supply the rows that the slot of the same name fetches by column name. The
// rows share one loopback server, the process environment and the Preferences singleton, so init()
// puts all three back to a known state.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void buildNumber_data();
    void buildNumber();
    void runningBuildIsThisProjectsBuild();
    void readOffer_data();
    void readOffer();
    void readOfferPicksThisMachinesPackage_data();
    void readOfferPicksThisMachinesPackage();
    void fetchUpdateInfo_data();
    void fetchUpdateInfo();
    void unusableServerSettingMakesNoRequest_data();
    void unusableServerSettingMakesNoRequest();
    void quietPeriodEndsAfterAnHour();
    void installerFileName_data();
    void installerFileName();
    void installerDownloadReportsProgress_data();
    void installerDownloadReportsProgress();

private:
    FixtureServer m_server;
};

void TestUpdateCheck::initTestCase()
{
    // A failure here makes QtTest skip the test functions, which would otherwise run without a
    // server.
    QVERIFY(m_server.start());
}

void TestUpdateCheck::init()
{
    // Set again before each row because unusableServerSettingMakesNoRequest() overwrites or unsets
    // the variable.
    qputenv("QUOR_UPDATE_SERVER_URL", m_server.baseUrl().toUtf8());
    m_server.clearRequests();
    // The preferences singleton outlives a single test, and quietPeriodEndsAfterAnHour() both
    // starts by expecting no quiet period and ends with an entry left in the preferences.
    Preferences::instance().remove(UpdateCheck::quietUntilKey);
}

void TestUpdateCheck::buildNumber_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<qint64>("build"); // -1: not a whole number, refused
    QTest::newRow("1.2.0+7") << "1.2.0+7" << qint64(7);
    QTest::newRow("1.0.0+1") << "1.0.0+1" << qint64(1);
    // A parser that guesses the base from the prefix would read 010 as 8; the expected build is
    // 10.
    QTest::newRow("leading zero is decimal, not octal") << "2.0.0+010" << qint64(10);
    QTest::newRow("large") << "3.1.4+2024061501" << qint64(2024061501);
    QTest::newRow("no build number") << "1.0.0" << qint64(-1);
    QTest::newRow("empty build number") << "1.0.0+" << qint64(-1);
    QTest::newRow("letters") << "1.0.0+7a" << qint64(-1);
    // QString's own number conversion would accept "-3" and, in the next row, skip the blank
    // before the 7, so both rows need a stricter check than a conversion that succeeds.
    QTest::newRow("negative") << "1.0.0+-3" << qint64(-1);
    QTest::newRow("space") << "1.0.0+ 7" << qint64(-1);
    QTest::newRow("hexadecimal") << "1.0.0+0x1F" << qint64(-1);
    QTest::newRow("fraction") << "1.0.0+7.5" << qint64(-1);
}

void TestUpdateCheck::buildNumber()
{
    QFETCH(QString, version);
    QFETCH(qint64, build);
    // Each branch checks that it was the expected one: a returned number needs build >= 0 and a
    // QuorError needs build < 0. A refusal must also quote the version text, so the message shows
    // what was wrong.
    try {
        const qint64 read = UpdateCheck::buildNumber(version);
        QVERIFY2(build >= 0, qPrintable(QStringLiteral("accepted as %1").arg(read)));
        QCOMPARE(read, build);
    } catch (const QuorError &error) {
        QVERIFY2(build < 0, qPrintable(error.message()));
        QVERIFY2(error.message().contains(version), qPrintable(error.message()));
    }
}

void TestUpdateCheck::runningBuildIsThisProjectsBuild()
{
    const QString version = UpdateCheck::currentVersionText();
    // Requires three dotted numbers, a plus sign and a decimal build, the form that buildNumber()
    // can read back.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\+\\d+$")).match(version).hasMatch(),
             qPrintable(version));
    // The macro is joined to "+" by literal concatenation, so QUOR_VERSION has to be defined as a
    // quoted string, while QUOR_BUILD_NUMBER below is used as a plain number.
    QVERIFY(version.startsWith(QStringLiteral(QUOR_VERSION "+")));
    QCOMPARE(UpdateCheck::buildNumber(version), qint64(QUOR_BUILD_NUMBER));
}

void TestUpdateCheck::readOffer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("build");
    QTest::addColumn<int>("expected"); // 0 nothing newer, 1 newer, -1 refused
    QTest::addColumn<QString>("error");
    // Only the members after the version code, without braces, so that rows can put different
    // codes in front and close the object themselves.
    const QByteArray offer = R"("update_url": "https://example.org/quor.deb", "release_notes": "Fixes")";
    QTest::newRow("equal") << QByteArray(R"({"version_code": 7})") << qint64(7) << 0 << "";
    // The address is a number here, yet no error is expected: with 6 against a running build of 7
    // there is nothing to offer, and the other members are not checked.
    QTest::newRow("smaller") << QByteArray(R"({"version_code": 6, "update_url": 3})") << qint64(7) << 0 << "";
    QTest::newRow("greater by one") << "{\"version_code\": 8, " + offer + "}" << qint64(7) << 1 << "";
    // Cutting 7.5 down to an integer would give 7 and hide the offer, so the comparison has to
    // keep the fraction.
    QTest::newRow("greater, fraction") << "{\"version_code\": 7.5, " + offer + "}" << qint64(7) << 1 << "";
    // 2^53 + 3 has no double of its own: rounded up, it would equal the version code.
    QTest::newRow("greater, past what a double holds exactly")
        << "{\"version_code\": 9007199254740996, " + offer + "}" << qint64(9007199254740995) << 1 << "";
    // Counterpart of the row above: the code is the same, but the running build is one higher, so
    // the two are equal and nothing is offered.
    QTest::newRow("equal, past what a double holds exactly")
        << "{\"version_code\": 9007199254740996, " + offer + "}" << qint64(9007199254740996) << 0 << "";
    // A numeric string is not converted. The message names the type that was found, which differs
    // in this row and the two after it.
    QTest::newRow("code as a string") << "{\"version_code\": \"8\", " + offer + "}" << qint64(7) << -1
                                      << "\"version_code\" in the update info is a string, not a number.";
    QTest::newRow("code missing") << "{" + offer + "}" << qint64(7) << -1
                                  << "\"version_code\" in the update info is missing, not a number.";
    QTest::newRow("code null") << "{\"version_code\": null, " + offer + "}" << qint64(7) << -1
                               << "\"version_code\" in the update info is null, not a number.";
    // Once the code is newer, a missing or mistyped member is an error, unlike in the "smaller"
    // row.
    QTest::newRow("newer, address missing")
        << QByteArray(R"({"version_code": 8, "release_notes": "Fixes"})") << qint64(7) << -1
        << "\"update_url\" in the update info is missing, not a string.";
    QTest::newRow("newer, notes a number")
        << QByteArray(R"({"version_code": 8, "update_url": "https://example.org/quor.deb", "release_notes": 12})")
        << qint64(7) << -1 << "\"release_notes\" in the update info is a number, not a string.";
}

void TestUpdateCheck::readOffer()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, build);
    QFETCH(int, expected);
    QFETCH(QString, error);
    const QJsonObject versionFile = QJsonDocument::fromJson(json).object();
    // Text that fails to parse yields an empty object. Without this check a typo in a row's JSON
    // could pass as the "missing" refusal.
    QVERIFY(!versionFile.isEmpty());
    try {
        const UpdateCheck::Offer offer = UpdateCheck::readOffer(versionFile, build);
        QVERIFY2(expected >= 0, "refusal expected");
        QCOMPARE(offer.newer, expected == 1);
        // The address and notes are compared only for a newer build; for the other rows just the
        // newer flag counts.
        if (offer.newer) {
            QCOMPARE(offer.updateUrl, QStringLiteral("https://example.org/quor.deb"));
            QCOMPARE(offer.releaseNotes, QStringLiteral("Fixes"));
        }
    } catch (const QuorError &thrown) {
        QVERIFY2(expected < 0, qPrintable(thrown.message()));
        QCOMPARE(thrown.message(), error);
    }
}

void TestUpdateCheck::readOfferPicksThisMachinesPackage_data()
{
    // Raw JSON text rather than a parsed value, so rows can also supply an array, a number or a
    // malformed package.
    QTest::addColumn<QByteArray>("packages");  // the "deb" member, or empty for none
    QTest::addColumn<QString>("architecture"); // empty: a system without Debian packages (Windows)
    QTest::addColumn<QString>("url");          // the address offered, or empty when refused
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<QString>("error");
    const QString exe = QStringLiteral("https://example.org/quor_setup.exe");
    const QString deb = QStringLiteral("https://example.org/quor_1.1.0-8_amd64.deb");
    // The arm64 entry has no digest on purpose; a row below checks what is offered then.
    const QByteArray both = R"({"amd64": {"update_url": "https://example.org/quor_1.1.0-8_amd64.deb",
                                          "sha256": "debdigest"},
                                "arm64": {"update_url": "https://example.org/quor_1.1.0-8_arm64.deb"}})";
    QTest::newRow("windows reads the top level") << both << QString() << exe << "exedigest"
                                                 << "";
    QTest::newRow("amd64 takes its package") << both << "amd64" << deb << "debdigest"
                                             << "";
    // The digest comes out empty instead of being borrowed from the top level, where "exedigest"
    // belongs to a different file.
    QTest::newRow("arm64 takes its package, no digest") << both << "arm64"
                                                        << "https://example.org/quor_1.1.0-8_arm64.deb"
                                                        << ""
                                                        << "";
    // An architecture that is not listed falls back to the top-level address and digest, as does a
    // version file without any "deb" member in the next row.
    QTest::newRow("no package for this machine") << both << "i386" << exe << "exedigest"
                                                 << "";
    QTest::newRow("no packages at all") << QByteArray() << "amd64" << exe << "exedigest"
                                        << "";
    // A "deb" member of the wrong type is refused; the fallback is for absent entries, not for
    // broken ones.
    QTest::newRow("packages not an object") << QByteArray("[]") << "amd64" << QString() << ""
                                            << "\"deb\" in the update info is an array, not an object.";
    QTest::newRow("package not an object") << QByteArray(R"({"amd64": "quor.deb"})") << "amd64" << QString() << ""
                                           << "\"deb\".\"amd64\" in the update info is a string, not an object.";
    // The top level does have an address, but a package entry that lacks its own is an error and
    // is not completed from there.
    QTest::newRow("package without an address")
        << QByteArray(R"({"amd64": {"sha256": "debdigest"}})") << "amd64" << QString() << ""
        << "\"update_url\" in the update info is missing, not a string.";
    QTest::newRow("package over plain HTTP")
        << QByteArray(R"({"amd64": {"update_url": "http://example.org/quor.deb"}})") << "amd64" << QString() << ""
        << "The update address must be reached over HTTPS: http://example.org/quor.deb";
    // With no architecture given, the "deb" member is not looked at, so the number 12 in its place
    // does no harm to the offer.
    QTest::newRow("windows ignores a broken member") << QByteArray("12") << QString() << exe << "exedigest"
                                                     << "";
}

// One version file serves every system: a machine that installs Debian packages takes the one for
// its architecture, others the top-level installer.
void TestUpdateCheck::readOfferPicksThisMachinesPackage()
{
    QFETCH(QByteArray, packages);
    QFETCH(QString, architecture);
    QFETCH(QString, url);
    QFETCH(QString, sha256);
    QFETCH(QString, error);
    // The object is left open here: the "deb" member is appended if the row has one, and the
    // closing brace is added when the text is parsed.
    QByteArray json = R"({"version_code": 8, "release_notes": "Fixes",
                          "update_url": "https://example.org/quor_setup.exe", "sha256": "exedigest")";
    if (!packages.isEmpty())
        json += ", \"deb\": " + packages;
    const QJsonObject versionFile = QJsonDocument::fromJson(json + '}').object();
    // Catches a splice that did not give valid JSON before it can be mistaken for a refusal.
    QVERIFY(!versionFile.isEmpty());
    try {
        // Build 7 against version code 8 makes each row a newer offer, so the package choice is
        // what decides the result.
        const UpdateCheck::Offer offer = UpdateCheck::readOffer(versionFile, 7, architecture);
        QVERIFY2(!url.isEmpty(), "refusal expected");
        QVERIFY(offer.newer);
        QCOMPARE(offer.updateUrl, url);
        QCOMPARE(offer.sha256, sha256);
        QCOMPARE(offer.releaseNotes, QStringLiteral("Fixes"));
    } catch (const QuorError &thrown) {
        QVERIFY2(url.isEmpty(), qPrintable(thrown.message()));
        QCOMPARE(thrown.message(), error);
    }
}

void TestUpdateCheck::fetchUpdateInfo_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error"); // empty: the body is the answer
    // Has an unknown member "extra", which must come through in the answer unchanged.
    const QByteArray good = R"({"version_code": 2, "update_url": "u", "release_notes": "n", "extra": [1]})";
    QTest::newRow("200 with an object") << 200 << good << "";
    // The error statuses carry the same good body as the first row, so the status alone has to
    // cause the refusal.
    QTest::newRow("404") << 404 << good << "Failed to fetch update info (HTTP status 404 from ";
    QTest::newRow("500") << 500 << good << "Failed to fetch update info (HTTP status 500 from ";
    // 203 is a success status too, but only 200 is taken as an answer.
    QTest::newRow("203 is not 200") << 203 << good << "Failed to fetch update info (HTTP status 203 from ";
    // Valid JSON of the wrong shape gets a message of its own, apart from text that does not parse
    // at all.
    QTest::newRow("an array") << 200 << QByteArray("[1, 2]") << "is not a JSON object.";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>maintenance</html>") << "is not JSON: ";
    QTest::newRow("empty") << 200 << QByteArray() << "is not JSON: ";
    // One byte over the limit. The expected text also fixes maxVersionFileBytes at 1048576, so
    // changing the constant means changing this row.
    QTest::newRow("larger than a version file")
        << 200 << QByteArray(UpdateCheck::maxVersionFileBytes + 1, ' ') << "is larger than the 1048576 bytes allowed.";
}

void TestUpdateCheck::fetchUpdateInfo()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    m_server.setResponse(VersionFile,
                         FixtureResponse{.status = status, .contentType = "application/json", .body = body});
    QJsonObject answer;
    // The coroutine reaches its captures through the lambda object, not through its own frame, so
    // both the named lambda and answer have to outlive the task.
    const auto fetch = [&]() -> QCoro::Task<> { answer = co_await UpdateCheck::fetchUpdateInfo(); };

    const std::optional<QString> thrown = errorOf(fetch());

    // Exactly one request is expected for failing rows as well, so a 404 or 500 must not be
    // retried.
    QCOMPARE(m_server.requestCount(VersionFile), 1);
    QCOMPARE(m_server.requests().first().method, QByteArray("GET"));
    if (error.isEmpty()) {
        QVERIFY2(!thrown, qPrintable(thrown.value_or(QString())));
        QCOMPARE(answer, QJsonDocument::fromJson(body).object());
    } else {
        // QVERIFY2 returns from the function when it fails, which is why thrown can be
        // dereferenced in the next checks.
        QVERIFY2(thrown, "the answer was accepted");
        QVERIFY2(thrown->contains(error), qPrintable(*thrown));
        // Errors have to name the full address, whichever check refused the answer.
        QVERIFY2(thrown->contains(m_server.url(VersionFile)), qPrintable(*thrown));
    }
}

void TestUpdateCheck::unusableServerSettingMakesNoRequest_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QString>("error");
    QTest::newRow("not configured") << QByteArray() << "No update server is configured (QUOR_UPDATE_SERVER_URL).";
    QTest::newRow("blank") << QByteArray("   ") << "No update server is configured (QUOR_UPDATE_SERVER_URL).";
    // The other tests reach the loopback server over plain HTTP, so what is refused here is plain
    // HTTP to another host.
    QTest::newRow("plain HTTP to another machine")
        << QByteArray("http://updates.example.org")
        << "The update server must be reached over HTTPS: http://updates.example.org";
    // Being on loopback does not help a scheme other than HTTP or HTTPS.
    QTest::newRow("not HTTP at all") << QByteArray("ftp://127.0.0.1")
                                     << "The update server must be reached over HTTPS: ftp://127.0.0.1";
}

void TestUpdateCheck::unusableServerSettingMakesNoRequest()
{
    QFETCH(QByteArray, setting);
    QFETCH(QString, error);
    // An empty column stands for a variable that is not set at all; the blank row covers one that
    // is set but holds only spaces. init() restores the address before the next row.
    if (setting.isEmpty())
        qunsetenv("QUOR_UPDATE_SERVER_URL");
    else
        qputenv("QUOR_UPDATE_SERVER_URL", setting);

    const std::optional<QString> thrown = errorOf(UpdateCheck::fetchUpdateInfo());

    QCOMPARE(thrown, std::optional<QString>(error));
    // init() emptied the request list, so anything in it now would come from this call.
    QVERIFY(m_server.requests().isEmpty());
}

// The current time is passed in as milliseconds, so the test steps through the hour without
// waiting.
void TestUpdateCheck::quietPeriodEndsAfterAnHour()
{
    const qint64 now = 1'700'000'000'000;
    Preferences &preferences = Preferences::instance();
    QVERIFY(!UpdateCheck::isQuiet(now));

    UpdateCheck::startQuietPeriod(now);

    // In spite of its name, the entry stores the end of the quiet period, not the time of the last
    // check: now plus 3,600,000 ms.
    QCOMPARE(preferences.integer(QStringLiteral("last_update_check")), std::optional<qint64>(now + 3'600'000));
    QVERIFY(UpdateCheck::isQuiet(now));
    // The period includes its start and excludes its end: still quiet one millisecond before the
    // hour is up, no longer quiet at the full hour.
    QVERIFY(UpdateCheck::isQuiet(now + 3'599'999));
    QVERIFY(!UpdateCheck::isQuiet(now + 3'600'000));
    // An end in the past (the clock was set back, say) is no quiet period.
    QVERIFY(!UpdateCheck::isQuiet(now + 10 * 3'600'000));
    // Text where a number belongs counts as no quiet period, so a damaged entry cannot silence the
    // update check.
    preferences.setText(QStringLiteral("last_update_check"), QStringLiteral("soon"));
    QVERIFY(!UpdateCheck::isQuiet(now));
}

void TestUpdateCheck::installerFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name"); // empty: refused
    QTest::newRow("AppImage") << "https://example.org/releases/quor-1.0.1-x86_64.AppImage"
                              << "quor-1.0.1-x86_64.AppImage";
    QTest::newRow("query ignored") << "https://example.org/get/quor_1.0.1_amd64.deb?token=abc"
                                   << "quor_1.0.1_amd64.deb";
    QTest::newRow("percent-encoded") << "https://example.org/dl/quor%20setup.deb"
                                     << "quor setup.deb";
    // The path decodes to ../../evil, and only the part after the last slash is kept.
    QTest::newRow("encoded slashes stay in the folder") << "https://example.org/dl/..%2F..%2Fevil"
                                                        << "evil";
    // A name that is empty or stands for the parent folder is refused, not replaced by the
    // fallback name used further down.
    QTest::newRow("parent folder") << "https://example.org/dl/.."
                                   << "";
    QTest::newRow("no file") << "https://example.org/"
                             << "";
    QTest::newRow("no path") << "https://example.org"
                             << "";
    // Refused like the plain "..", so the test for it has to come after percent-decoding.
    QTest::newRow("encoded parent folder") << "https://example.org/dl/%2E%2E"
                                           << "";

    // Hostile names are reduced to one plain file inside the support folder.
    const QString fallback = QStringLiteral("quor_setup.exe");
    QTest::newRow("leading colon would name a Qt resource")
        << QStringLiteral("https://example.org/dl/:quor.deb") << QStringLiteral("quor.deb");
    // A last path part exists, but nothing is left of it after cleaning, so the fallback name is
    // used instead of a refusal.
    QTest::newRow("encoded colon alone") << QStringLiteral("https://example.org/dl/%3A") << fallback;
    QTest::newRow("encoded absolute path")
        << QStringLiteral("https://example.org/dl/%2Fetc%2Fpasswd") << QStringLiteral("passwd");
    QTest::newRow("encoded backslashes") << QStringLiteral("https://example.org/dl/..%5C..%5Cevil.exe")
                                         << QStringLiteral("evil.exe");
    QTest::newRow("drive path") << QStringLiteral("https://example.org/dl/C:%5CWindows%5Cquor.exe")
                                << QStringLiteral("quor.exe");
    QTest::newRow("hidden file") << QStringLiteral("https://example.org/dl/.bashrc") << QStringLiteral("bashrc");
    // Three dots do not mean a folder, so unlike ".." this is cleaned to nothing and gets the
    // fallback name.
    QTest::newRow("three dots") << QStringLiteral("https://example.org/dl/...") << fallback;
    // Decodes to quor<1>|"?*.deb; the reserved characters are dropped, not replaced, which leaves
    // quor1.deb.
    QTest::newRow("reserved characters") << QStringLiteral("https://example.org/dl/quor%3C1%3E%7C%22%3F%2A.deb")
                                         << QStringLiteral("quor1.deb");
    QTest::newRow("only reserved characters")
        << QStringLiteral("https://example.org/dl/%3C%3E%3A%22%7C%3F%2A") << fallback;
    // %C2%85 is the UTF-8 form of U+0085, a control character beyond the ASCII range that has to
    // go as well.
    QTest::newRow("control characters") << QStringLiteral("https://example.org/dl/quor%00%0A%0D%1B%7F%C2%85.deb")
                                        << QStringLiteral("quor.deb");
    QTest::newRow("only control characters") << QStringLiteral("https://example.org/dl/%00%0A") << fallback;
    // With U+202E left in, the name would be displayed as quorexe.deb although it ends in .exe.
    QTest::newRow("right-to-left override")
        << QStringLiteral("https://example.org/dl/quor%E2%80%AEbed.exe") << QStringLiteral("quorbed.exe");
    // Decodes to " quor.deb. ." with dots and blanks mixed at the end, so trimming has to go on
    // until neither is left.
    QTest::newRow("trailing dots and blanks")
        << QStringLiteral("https://example.org/dl/%20quor.deb.%20.") << QStringLiteral("quor.deb");
    // ".AppImage" takes 9 characters, so the stem is shortened by that many and the whole name is
    // exactly as long as the limit.
    QTest::newRow("very long name keeps its extension")
        << QStringLiteral("https://example.org/dl/") + QString(300, QLatin1Char('a')) + QStringLiteral(".AppImage")
        << QString(UpdateCheck::maxInstallerNameLength - 9, QLatin1Char('a')) + QStringLiteral(".AppImage");
    // A cut that falls after a blank or a dot leaves none at the end either.
    const QString cutStem(UpdateCheck::maxInstallerNameLength - 2, QLatin1Char('a'));
    const QString tail(30, QLatin1Char('b'));
    // The stem and one more "a" fill limit - 1 places and the blank takes the last one. The cut
    // leaves that blank at the end, and removing it gives a name one short of the limit.
    QTest::newRow("long name cut after a blank")
        << QStringLiteral("https://example.org/dl/") + cutStem + QStringLiteral("a%20") + tail << cutStem + u'a';
    // The dot and the blank take the last two places before the cut, and both are removed. The 30
    // letters after the final dot are too long to be kept as an extension.
    QTest::newRow("long name cut after a dot and a blank, extension too long to keep")
        << QStringLiteral("https://example.org/dl/") + cutStem + QStringLiteral(". .") + tail << cutStem;
    // This character takes two UTF-16 units, so a cut by length can fall between its halves.
    const QString face = QStringLiteral("\U0001F600");
    QString faces;
    for (int i = 0; i < 100; ++i)
        faces += face;
    // The "x" moves the pairs to odd offsets. With an even limit, the last place would hold only
    // the first half of a pair, so the expected name stops one unit earlier. An odd limit would
    // need a different expectation.
    const QString fullFaces = QStringLiteral("x") + faces.left(UpdateCheck::maxInstallerNameLength - 2);
    QTest::newRow("long emoji name is not cut inside a character") << QStringLiteral("https://example.org/dl/x")
            + QString::fromLatin1(QUrl::toPercentEncoding(faces)) << fullFaces;
}

void TestUpdateCheck::installerFileName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
#if defined(Q_OS_WIN)
    // On Windows the name is fixed whatever the address, so the name column is not compared there.
    QCOMPARE(UpdateCheck::installerFileName(url), QStringLiteral("quor_setup.exe"));
#else
    try {
        const QString path = UpdateCheck::installerPath(QStringLiteral("/data/quor"), url);
        QVERIFY2(!name.isEmpty(), qPrintable(path));
        QCOMPARE(path, QStringLiteral("/data/quor/") + name);
        // Whatever the address, the installer lies directly inside the support folder.
        const QFileInfo info(path);
        QCOMPARE(info.path(), QStringLiteral("/data/quor"));
        QCOMPARE(info.fileName(), name);
        // Qt takes a path that starts with a colon as a resource, not as a file on disk.
        QVERIFY(!info.isRelative() && !path.startsWith(QLatin1Char(':')));
    } catch (const QuorError &error) {
        QVERIFY2(name.isEmpty(), qPrintable(error.message()));
        QCOMPARE(error.message(), QStringLiteral("The update address names no installer file: ") + url);
    }
#endif
}

void TestUpdateCheck::installerDownloadReportsProgress_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::newRow("length announced") << true;
    QTest::newRow("no length") << false;
}

void TestUpdateCheck::installerDownloadReportsProgress()
{
    QFETCH(bool, contentLength);
    const QByteArray bytes = installerBytes();
    // At 800 KiB per second the 200 KiB take about a quarter of a second, which leaves time for
    // progress reports before the end.
    m_server.setResponse(
        QStringLiteral("/quor.deb"),
        FixtureResponse{.body = bytes, .sendContentLength = contentLength, .bytesPerSecond = 800 * 1024});
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString destination = folder.filePath(QStringLiteral("quor.deb"));
    QList<QPair<qint64, qint64>> reports;
    const DownloadProgressReport report = [&reports](qint64 received, qint64 total) {
        reports.append({received, total});
    };

    const std::optional<QString> error = errorOf(downloadInstaller(m_server.url(QStringLiteral("/quor.deb")),
                                                                   destination, sha256Of(bytes), {.progress = report}));

    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QCOMPARE(readFile(destination), bytes);
    // A single report could come from the end of the transfer alone; two or more are needed to
    // show progress on the way.
    QVERIFY(reports.size() >= 2);
    // Equal neighbours are allowed, but the received count must not go down.
    for (qsizetype i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].first >= reports[i - 1].first);
    QCOMPARE(reports.last().first, qint64(bytes.size()));
    // Without an announced length the total is reported as -1 throughout, even in the last report,
    // when the size is known.
    for (const auto &[received, total] : reports)
        QCOMPARE(total, contentLength ? qint64(bytes.size()) : qint64(-1));

    // The same transfer with a digest that does not match leaves nothing behind.
    QVERIFY(QFile::remove(destination));
    reports.clear();
    const std::optional<QString> tampered = errorOf(downloadInstaller(
        m_server.url(QStringLiteral("/quor.deb")), destination, sha256Of("other"), {.progress = report}));
    QVERIFY2(tampered && tampered->contains(QLatin1String("does not match")),
             qPrintable(tampered.value_or(QStringLiteral("accepted"))));
    // The list was cleared before the second transfer, so reports here show that data did arrive
    // and that the refusal came from the digest, not from a failed request.
    QVERIFY(!reports.isEmpty());
    // Hidden entries are listed too, so a leftover partial file with a dotted name would be found.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

QUOR_TEST_MAIN_CORE(TestUpdateCheck)
#include "test_updatecheck.moc"
