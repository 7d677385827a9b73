// yt-dlp keeping itself current against a loopback release lookup: real HTTP, real files in a
// temporary tools folder and real programs run for their versions (small scripts that print one,
// and a copy of the system's yt-dlp), with the download engine's fake yt-dlp for a download that
// runs while the update waits.

#include "DownloadSandbox.h"
#include "FakeYtDlp.h"
#include "Files.h"
#include "FixtureServer.h"
#include "TestEnvironment.h"
#include "TestMainGui.h"
#include "base/DetachedTask.h"
#include "base/Platform.h"
#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"
#include "services/ToolUpdates.h"
#include "tools/YtDlpUpdater.h"
#include "widgets/MessageBar.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

using UpdateResult = YtDlpUpdater::Result;
using Kind = YtDlpUpdater::Result::Kind;

// Times are in milliseconds, like startTime and the stored check time. 60LL makes the products
// 64-bit from the start: day comes to 86,400,000.
constexpr qint64 minute = 60LL * 1000;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;
// A fixed "now" for the injected clock: 2026-01-01 12:00 UTC.
constexpr qint64 startTime = 1767268800000LL;

// The good release and the broken lookups are both registered under this path, so a later
// setResponse() for it replaces the published release. Counting its requests gives the number of
// lookups.
const QString lookupPath = QStringLiteral("/repos/yt-dlp/yt-dlp/releases/latest");

// The hash as lower-case hex, 64 characters, the form used both after "sha256:" in an asset's
// digest and at the start of a checksum line.
QString sha256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A program that answers `--version` with the version, as yt-dlp does.
QByteArray printing(const QString &version)
{
    // The version goes between single quotes in the script, so it must hold none itself. Scripts
    // for different versions differ in their bytes, which lets the tests tell from a file's
    // content which program is in place.
    return "#!/bin/sh\necho '" + version.toUtf8() + "'\n";
}

// False if the write or the permission change fails. The permissions come second because the file
// has to exist first, and without the owner's execute bit the system would refuse to start the
// script.
bool writeProgram(const QString &path, const QByteArray &text)
{
    return writeFile(path, text)
        && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Runs a program with `--version`: its first line, or "<failed>".
QString versionOf(const QString &program)
{
    // A program that is missing, takes more than 60 seconds, crashes or exits with another code
    // than 0 gives "<failed>". No version looks like that, so a comparison with an expected
    // version fails with a readable text.
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForStarted() || !process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QStringLiteral("<failed>");
    // Keeps what stands before the first newline: "6.1\nbuilt with gcc" would give "6.1".
    return QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// The names in a folder, sorted, so that a test can compare the whole list and notice a leftover
// file. Hidden brings in dot files, and System brings in links whose target is gone, which Qt
// otherwise leaves out; noYtDlpChecksNothing() depends on that.
QStringList contents(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    // Listening without a port number lets the system pick a free one. Closing the server then
    // leaves a port where a connection is refused at once instead of timing out. 0 means that no
    // port could be had, and the caller checks for it.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

FixtureResponse answer(const QByteArray &body, const QByteArray &contentType, int status = 200)
{
    FixtureResponse response;
    response.status = status;
    response.contentType = contentType;
    response.body = body;
    return response;
}

// How the release vouches for its yt-dlp.
enum class Digest {
    Member,       // the asset's own "digest"
    ChecksumList, // its line in the release's SHA2-256SUMS
    WrongMember,  // a "digest" of other content
    None,         // neither
};

// Plays GitHub's release lookup for yt-dlp/yt-dlp on the server: the latest release with its tag,
// the asset for this system and SHA2-256SUMS, each downloadable.
class Release
{
public:
    // Keeps a reference, so the server must outlive this object. Until publish() is called there
    // is no tag, and downloads() answers 0.
    explicit Release(FixtureServer &server)
        : m_server(server)
    {
    }

    // Follows the tag published last, for example "/releases/download/2026.12.01/" and then the
    // asset's name. After a second publish() it therefore names the newer asset.
    QString assetPath() const { return QStringLiteral("/releases/download/%1/%2").arg(m_tag, assetName()); }
    static QString assetName() { return Platform::ytDlpReleaseAssetName(); }

    // Registers the program's bytes for download and then a lookup answer that points at them. The
    // program need not report the tag as its version, or run at all: the digest is computed from
    // whatever bytes are given, so a broken program can still be correctly vouched for.
    void publish(const QString &tag, const QByteArray &program, Digest digest = Digest::Member)
    {
        // Has to come before assetPath(), which builds the path from m_tag.
        m_tag = tag;
        const QString path = assetPath();
        const QString sumsPath = QStringLiteral("/releases/download/%1/SHA2-256SUMS").arg(tag);
        m_server.setResponse(path, answer(program, "application/octet-stream"));
        QJsonObject asset{{QStringLiteral("name"), assetName()},
                          {QStringLiteral("browser_download_url"), m_server.url(path)},
                          {QStringLiteral("size"), program.size()}};
        if (digest == Digest::Member)
            asset.insert(QStringLiteral("digest"), QStringLiteral("sha256:") + sha256(program));
        // A well-formed digest of the wrong bytes, so that the rejection comes from comparing the
        // hashes and not from failing to read the digest.
        if (digest == Digest::WrongMember)
            asset.insert(QStringLiteral("digest"), QStringLiteral("sha256:") + sha256(program + "tampered"));
        // The array takes a copy of the asset as it is now, so the digest must already have been
        // inserted above.
        QJsonArray assets{asset};
        if (digest == Digest::ChecksumList) {
            // Two lines of hash, two spaces and file name. The first belongs to another file, so a
            // reader that took the first hash in the list instead of looking for the asset's name
            // would reject a good download.
            const QByteArray sums = sha256("other").toLatin1() + "  yt-dlp.exe\n" + sha256(program).toLatin1() + "  "
                + assetName().toLatin1() + "\n";
            m_server.setResponse(sumsPath, answer(sums, "application/octet-stream"));
            assets.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("SHA2-256SUMS")},
                                      {QStringLiteral("browser_download_url"), m_server.url(sumsPath)}});
        }
        const QJsonObject release{{QStringLiteral("tag_name"), tag},
                                  {QStringLiteral("name"), QStringLiteral("yt-dlp ") + tag},
                                  {QStringLiteral("assets"), assets}};
        m_server.setResponse(lookupPath, answer(QJsonDocument(release).toJson(), "application/json; charset=utf-8"));
    }

    // Requests since init() cleared the server's record, so each test and each data row counts
    // from 0.
    int lookups() const { return m_server.requestCount(lookupPath); }
    int downloads() const { return m_tag.isEmpty() ? 0 : m_server.requestCount(assetPath()); }

private:
    FixtureServer &m_server;
    QString m_tag;
};

} // namespace

// Each test puts a small program into a tools folder as yt-dlp, publishes a release on the shared
// server, runs a check, and then compares the result, the files, the signals and the request
// counts. The server lives for the whole run, while init() renews the release, the folder, the
// clock and the stored preferences before every data row. Tests about downloads and the window use
// a DownloadSandbox with a tools folder of its own instead of makeTools().
class TestYtDlpUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void newerReleaseReplacesItAndKeepsTheOld_data();
    void newerReleaseReplacesItAndKeepsTheOld();
    void systemYtDlpReplacesAnOlderOne();
    void unverifiedOrBrokenDownloadIsNotKept_data();
    void unverifiedOrBrokenDownloadIsNotKept();
    void failedLookupKeepsTheOld_data();
    void failedLookupKeepsTheOld();
    void sameOrOlderReleaseDownloadsNothing_data();
    void sameOrOlderReleaseDownloadsNothing();
    void automaticCheckRunsAtMostOnceADay();
    void switchedOffChecksOnlyWhenAsked();
    void oneCheckAtATime();
    void noYtDlpChecksNothing();
    void linkedYtDlpIsReplacedByAFile();
    void engineIsBusyUntilItsLastRunEnds_data();
    void engineIsBusyUntilItsLastRunEnds();
    void swapWaitsForTheRunningDownload();
    void windowLogsVersionsAndShowsTheUpdate();
    void failureThatANewerYtDlpFixesChecksAtOnce_data();
    void failureThatANewerYtDlpFixesChecksAtOnce();

private:
    // The clock reads m_now through this object at every call, so a test can move time on for an
    // updater that already exists.
    YtDlpUpdater::Options options(const QString &tools)
    {
        YtDlpUpdater::Options options;
        options.toolsFolder = tools;
        options.clock = [this] { return m_now; };
        options.stallTimeout = 20s;
        return options;
    }
    // A tools folder whose yt-dlp is `program`.
    QString makeTools(const QByteArray &program)
    {
        // An empty string means that the folder or the program could not be made. An existing
        // folder is no failure for mkpath().
        const QString tools = m_root->filePath(QStringLiteral("tools"));
        if (!QDir().mkpath(tools) || !writeProgram(ytDlpIn(tools), program))
            return QString();
        return tools;
    }
    static QString ytDlpIn(const QString &tools) { return QDir(tools).filePath(QStringLiteral("yt-dlp")); }
    static QString previousIn(const QString &tools) { return QDir(tools).filePath(QStringLiteral("yt-dlp.previous")); }
    // Runs the event loop until the task ends, so that network replies, processes and timers go on
    // meanwhile. It also takes a task that is already under way, as oneCheckAtATime() does with
    // its first one.
    static UpdateResult check(QCoro::Task<UpdateResult> task) { return QCoro::waitFor(std::move(task)); }

    // Declared before m_release, which refers to it: members are destroyed in reverse order, so
    // the release goes first.
    FixtureServer m_server;
    std::unique_ptr<Release> m_release;
    std::unique_ptr<QTemporaryDir> m_root;
    qint64 m_now = startTime;
};

void TestYtDlpUpdate::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    QVERIFY(m_server.start());
    // Without an asset name for this system no published release could be matched. A failure here
    // makes Qt Test skip the test functions instead of letting each fail for the same reason.
    QVERIFY(!Release::assetName().isEmpty());
}

void TestYtDlpUpdate::init()
{
    // Set before every row and not once, because the "connection refused" row points the variable
    // at a closed port.
    qputenv("QUOR_RELEASE_API_URL", m_server.baseUrl().toUtf8());
    m_server.clearRequests();
    m_release = std::make_unique<Release>(m_server);
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_now = startTime;
    // A value left from an earlier test would change the next one: "false" turns the automatic
    // check off, and a recent check time makes checkIfDue() skip.
    Preferences::instance().remove(PreferenceKeys::ytDlpAutoUpdate);
    Preferences::instance().remove(PreferenceKeys::ytDlpLastUpdateCheck);
    HistoryStore::instance().clear();
}

void TestYtDlpUpdate::cleanup()
{
    // Destroying the QTemporaryDir deletes the folder with its programs. Qt Test calls cleanup()
    // after a failed test too.
    m_root.reset();
}

void TestYtDlpUpdate::newerReleaseReplacesItAndKeepsTheOld_data()
{
    // The digest travels as an int, since the enum is not declared to Qt's meta-type system, and
    // is cast back when the release is published.
    QTest::addColumn<int>("digest");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("tag");
    QTest::newRow("asset digest") << int(Digest::Member) << "2023.03.04"
                                  << "2026.12.01";
    QTest::newRow("checksum list") << int(Digest::ChecksumList) << "2023.03.04"
                                   << "2026.12.01";
    // As text "2024.9.30" sorts after "2024.10.01", because '9' is greater than '1', and the
    // release would look older. Compared part by part, 9 is less than 10 and the release is newer.
    QTest::newRow("a month of two digits, read as a number") << int(Digest::Member) << "2024.9.30"
                                                             << "2024.10.01";
    // The first three parts are equal, so the extra fourth part, 232, has to make the release the
    // newer one.
    QTest::newRow("a build of the same day") << int(Digest::Member) << "2024.08.06"
                                             << "2024.08.06.232";
}

void TestYtDlpUpdate::newerReleaseReplacesItAndKeepsTheOld()
{
    QFETCH(int, digest);
    QFETCH(QString, installed);
    QFETCH(QString, tag);
    const QByteArray old = printing(installed);
    const QByteArray fresh = printing(tag);
    const QString tools = makeTools(old);
    QVERIFY(!tools.isEmpty());
    m_release->publish(tag, fresh, Digest(digest));
    ConsoleCapture console;
    YtDlpUpdater updater(options(tools));
    // Created before the check, as a spy records only what is emitted after it was connected.
    QSignalSpy updated(&updater, &YtDlpUpdater::updated);

    const UpdateResult result = check(updater.checkNow());

    QVERIFY2(result.kind == Kind::Updated, qPrintable(result.reason));
    QCOMPARE(result.version, tag);
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.first().first().toString(), tag);
    // Comparing the bytes as well as the version shows that the file is exactly the published
    // asset.
    QCOMPARE(readFile(ytDlpIn(tools)), fresh);
    QVERIFY(!QFileInfo(ytDlpIn(tools)).isSymLink());
    QCOMPARE(versionOf(ytDlpIn(tools)), tag);
    // The replaced program is kept as yt-dlp.previous, byte for byte, and the next line shows that
    // it still runs.
    QCOMPARE(readFile(previousIn(tools)), old);
    QCOMPARE(versionOf(previousIn(tools)), installed);
    // Nothing else stays behind: no download, no scratch name.
    QCOMPARE(contents(tools), (QStringList{QStringLiteral("yt-dlp"), QStringLiteral("yt-dlp.previous")}));
    QCOMPARE(m_release->lookups(), 1);
    QCOMPARE(m_release->downloads(), 1);
    QVERIFY2(console.lines(QStringLiteral("quor")).contains(QStringLiteral("yt-dlp updated to ") + tag),
             qPrintable(console.lines().join(QLatin1Char('\n'))));
}

void TestYtDlpUpdate::systemYtDlpReplacesAnOlderOne()
{
    // The real program as the release's asset, its own version as the tag; an old stand-in installed.
    const QByteArray real = readFile(QStringLiteral("/usr/bin/yt-dlp"), QByteArray());
    // Where the system has no yt-dlp this test fails; it is not skipped.
    QVERIFY2(!real.isEmpty(), "needs the system's yt-dlp");
    const QString realVersion = versionOf(QStringLiteral("/usr/bin/yt-dlp"));
    QVERIFY2(realVersion != QLatin1String("<failed>"), "the system's yt-dlp does not run");
    // A version below that of any real release, so that the system's own version counts as newer.
    const QString tools = makeTools(printing(QStringLiteral("2000.01.01")));
    m_release->publish(realVersion, real);
    YtDlpUpdater updater(options(tools));

    const UpdateResult result = check(updater.checkNow());

    QVERIFY2(result.kind == Kind::Updated, qPrintable(result.reason));
    QCOMPARE(result.version, realVersion);
    QCOMPARE(readFile(ytDlpIn(tools)), real);
    QCOMPARE(versionOf(ytDlpIn(tools)), realVersion);
    QCOMPARE(versionOf(previousIn(tools)), QStringLiteral("2000.01.01"));
}

// The release's tag is 2026.12.01 in every row and the installed version 2023.03.04, so the lookup
// always offers something newer and the rejection comes from a later step. The reason column holds
// a part of the expected message.
void TestYtDlpUpdate::unverifiedOrBrokenDownloadIsNotKept_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<int>("digest");
    QTest::addColumn<int>("downloads"); // requests for the asset
    QTest::addColumn<QString>("reason");
    const QByteArray good = printing(QStringLiteral("2026.12.01"));
    QTest::newRow("wrong digest") << good << int(Digest::WrongMember) << 1 << "does not match";
    // No request for the asset is expected: without a digest to compare with, the update ends
    // before the download.
    QTest::newRow("no digest at all") << good << int(Digest::None) << 0 << "no trusted SHA-256 digest";
    // Prints the very version of the tag, so only the exit code can give it away. As in the rows
    // below, its digest is right and the hash comparison passes.
    QTest::newRow("exits with an error") << QByteArray("#!/bin/sh\necho 2026.12.01\nexit 3\n") << int(Digest::Member)
                                         << 1 << "exit code 3";
    // $$ is the shell's own process number: the script kills itself with a signal, which has to be
    // told apart from an ordinary exit code.
    QTest::newRow("crashes") << QByteArray("#!/bin/sh\nkill -SEGV $$\n") << int(Digest::Member) << 1 << "crashed";
    QTest::newRow("prints nothing") << QByteArray("#!/bin/sh\nexit 0\n") << int(Digest::Member) << 1
                                    << "printed no version";
    QTest::newRow("prints no version") << QByteArray("#!/bin/sh\necho 'Usage: yt-dlp [OPTIONS] URL'\n")
                                       << int(Digest::Member) << 1 << "printed no version";
    // The literal is split because "\x7fELF" would take the E, a hex digit, into the escape. The
    // bytes begin like an ELF program but hold no valid one, so the system cannot start it.
    QTest::newRow("not a program") << QByteArray("\x7f"
                                                 "ELF but not really\n")
                                   << int(Digest::Member) << 1 << "does not run";
    // The tag promises 2026.12.01, but the program reports 2020.01.01, older than the installed
    // 2023.03.04. The tag alone would let it through; the version that the download itself reports
    // decides.
    QTest::newRow("reports a version older than the installed one")
        << printing(QStringLiteral("2020.01.01")) << int(Digest::Member) << 1 << "not newer";
}

void TestYtDlpUpdate::unverifiedOrBrokenDownloadIsNotKept()
{
    QFETCH(QByteArray, program);
    QFETCH(int, digest);
    QFETCH(int, downloads);
    QFETCH(QString, reason);
    const QByteArray old = printing(QStringLiteral("2023.03.04"));
    const QString tools = makeTools(old);
    m_release->publish(QStringLiteral("2026.12.01"), program, Digest(digest));
    ConsoleCapture console;
    YtDlpUpdater updater(options(tools));
    QSignalSpy updated(&updater, &YtDlpUpdater::updated);

    const UpdateResult result = check(updater.checkNow());

    QVERIFY(result.kind == Kind::Failed);
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    QCOMPARE(updated.size(), 0);
    // Tells whether the release was turned down before the download (0) or after it (1).
    QCOMPARE(m_release->downloads(), downloads);
    QCOMPARE(readFile(ytDlpIn(tools)), old);
    QCOMPARE(versionOf(ytDlpIn(tools)), QStringLiteral("2023.03.04"));
    // Neither a yt-dlp.previous nor a partial download may remain: the old file was not moved at
    // all.
    QCOMPARE(contents(tools), QStringList{QStringLiteral("yt-dlp")});
    // The log line carries the same reason as the result, so the whole line can be compared.
    QVERIFY(console.lines(QStringLiteral("quor")).contains(QStringLiteral("yt-dlp update failed: ") + result.reason));
}

void TestYtDlpUpdate::failedLookupKeepsTheOld_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::newRow("HTTP 500") << "500";
    QTest::newRow("not JSON") << "html";
    QTest::newRow("no tag") << "notag";
    QTest::newRow("a tag that is no version") << "badtag";
    QTest::newRow("connection refused") << "refused";
}

void TestYtDlpUpdate::failedLookupKeepsTheOld()
{
    QFETCH(QString, breakage);
    const QByteArray old = printing(QStringLiteral("2023.03.04"));
    const QString tools = makeTools(old);
    // A good release is published first and then only its lookup answer is replaced. The asset
    // stays downloadable, so 0 downloads below means that the failed lookup stopped the update.
    m_release->publish(QStringLiteral("2026.12.01"), printing(QStringLiteral("2026.12.01")));
    if (breakage == QLatin1String("500")) {
        m_server.setResponse(lookupPath, answer("{\"message\": \"Server Error\"}", "application/json", 500));
    } else if (breakage == QLatin1String("html")) {
        m_server.setResponse(lookupPath, answer("<html><body>Rate limited</body></html>", "text/html"));
    } else if (breakage == QLatin1String("notag") || breakage == QLatin1String("badtag")) {
        QJsonObject release;
        // The asset itself is complete, with a matching name, address and digest. That leaves the
        // tag, missing or "latest", as the one thing wrong.
        QJsonObject asset{
            {QStringLiteral("name"), Release::assetName()},
            {QStringLiteral("browser_download_url"), m_server.url(m_release->assetPath())},
            {QStringLiteral("digest"), QStringLiteral("sha256:") + sha256(printing(QStringLiteral("2026.12.01")))}};
        release.insert(QStringLiteral("assets"), QJsonArray{asset});
        if (breakage == QLatin1String("badtag"))
            release.insert(QStringLiteral("tag_name"), QStringLiteral("latest"));
        m_server.setResponse(lookupPath, answer(QJsonDocument(release).toJson(), "application/json"));
    } else {
        // The variable is changed before the updater is made. These requests do not reach the
        // fixture server, so the test does not compare the number of lookups.
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        qputenv("QUOR_RELEASE_API_URL", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
    }
    ConsoleCapture console;
    YtDlpUpdater updater(options(tools));

    const UpdateResult result = check(updater.checkNow());

    QVERIFY(result.kind == Kind::Failed);
    QVERIFY(!result.reason.isEmpty());
    QCOMPARE(m_release->downloads(), 0);
    QCOMPARE(readFile(ytDlpIn(tools)), old);
    QCOMPARE(versionOf(ytDlpIn(tools)), QStringLiteral("2023.03.04"));
    QCOMPARE(contents(tools), QStringList{QStringLiteral("yt-dlp")});
    QVERIFY(console.lines(QStringLiteral("quor")).contains(QStringLiteral("yt-dlp update failed: ") + result.reason));
}

void TestYtDlpUpdate::sameOrOlderReleaseDownloadsNothing_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("tag");
    QTest::newRow("the same") << "2024.08.06"
                              << "2024.08.06";
    // The parts are compared as numbers: 8 and 08, 6 and 06 are the same.
    QTest::newRow("the same, written with fewer zeros") << "2024.8.6"
                                                        << "2024.08.06";
    QTest::newRow("older") << "2026.12.01"
                           << "2023.03.04";
    // The installed version has the extra part 232 after an otherwise equal date, so the plain
    // date is the older one.
    QTest::newRow("older than a build of its day") << "2024.08.06.232"
                                                   << "2024.08.06";
    // By text "2024.9.30" would look newer than "2024.10.01" and be installed as a step backwards.
    // By number, month 10 comes after month 9.
    QTest::newRow("older by the month, not by the text") << "2024.10.01"
                                                         << "2024.9.30";
}

void TestYtDlpUpdate::sameOrOlderReleaseDownloadsNothing()
{
    QFETCH(QString, installed);
    QFETCH(QString, tag);
    const QByteArray old = printing(installed);
    const QString tools = makeTools(old);
    // The published program reports a version above every installed one. If it were downloaded by
    // mistake it would pass as newer and replace the file, and the checks below would show it.
    m_release->publish(tag, printing(QStringLiteral("2099.01.01")));
    YtDlpUpdater updater(options(tools));

    const UpdateResult result = check(updater.checkNow());

    QVERIFY2(result.kind == Kind::UpToDate, qPrintable(result.reason));
    // The version is the installed program's own text and not the tag: for the row with fewer
    // zeros it is "2024.8.6".
    QCOMPARE(result.version, installed);
    QCOMPARE(m_release->lookups(), 1);
    QCOMPARE(m_release->downloads(), 0);
    QCOMPARE(readFile(ytDlpIn(tools)), old);
    QCOMPARE(contents(tools), QStringList{QStringLiteral("yt-dlp")});
}

void TestYtDlpUpdate::automaticCheckRunsAtMostOnceADay()
{
    // Installed version and tag are equal, so a check that really runs ends as UpToDate and leaves
    // the tool alone. The lookup count then tells a real check from a skipped one.
    const QString tools = makeTools(printing(QStringLiteral("2026.12.01")));
    m_release->publish(QStringLiteral("2026.12.01"), printing(QStringLiteral("2026.12.01")));
    YtDlpUpdater updater(options(tools));

    QVERIFY(check(updater.checkIfDue()).kind == Kind::UpToDate);
    QCOMPARE(m_release->lookups(), 1);
    // The stored time comes from the injected clock, so it can be compared exactly.
    QCOMPARE(Preferences::instance().integer(PreferenceKeys::ytDlpLastUpdateCheck), std::optional<qint64>(startTime));

    // One millisecond short of a day is still too early.
    m_now = startTime + day - 1;
    QVERIFY(check(updater.checkIfDue()).kind == Kind::Skipped);
    QCOMPARE(m_release->lookups(), 1);

    // The next application run sees the same stored time.
    YtDlpUpdater nextRun(options(tools));
    QVERIFY(check(nextRun.checkIfDue()).kind == Kind::Skipped);
    QCOMPARE(m_release->lookups(), 1);

    // A check is due again when exactly one day has passed, so the limit itself counts as due.
    m_now = startTime + day;
    QVERIFY(check(nextRun.checkIfDue()).kind == Kind::UpToDate);
    QCOMPARE(m_release->lookups(), 2);

    // A check on demand ignores the day, and counts as a check.
    m_now += hour;
    // This check runs only an hour after the last one and stores startTime + 25 hours.
    QVERIFY(check(nextRun.checkNow()).kind == Kind::UpToDate);
    QCOMPARE(m_release->lookups(), 3);
    // Now it is startTime + 48 hours: a full day after the last automatic check, but only 23 hours
    // after the one on demand. The skip shows that the later time counts.
    m_now += day - hour;
    QVERIFY(check(nextRun.checkIfDue()).kind == Kind::Skipped);
    QCOMPARE(m_release->lookups(), 3);

    // A stored time in the future (the clock was set back) keeps nothing away.
    m_now = startTime - day;
    // The stored time now lies 49 hours ahead of the clock. Read simply as "less than a day ago"
    // it would block the check for days.
    QVERIFY(check(nextRun.checkIfDue()).kind == Kind::UpToDate);
    QCOMPARE(m_release->lookups(), 4);
}

void TestYtDlpUpdate::switchedOffChecksOnlyWhenAsked()
{
    const QString tools = makeTools(printing(QStringLiteral("2023.03.04")));
    m_release->publish(QStringLiteral("2026.12.01"), printing(QStringLiteral("2026.12.01")));
    Preferences::instance().setText(PreferenceKeys::ytDlpAutoUpdate, QStringLiteral("false"));
    YtDlpUpdater updater(options(tools));

    QVERIFY(check(updater.checkIfDue()).kind == Kind::Skipped);
    // The switch covers the check after a failed download too, not just the daily one.
    QVERIFY(check(updater.checkAfterFailure()).kind == Kind::Skipped);
    QCOMPARE(m_release->lookups(), 0);
    QCOMPARE(versionOf(ytDlpIn(tools)), QStringLiteral("2023.03.04"));

    const UpdateResult asked = check(updater.checkNow());
    QVERIFY2(asked.kind == Kind::Updated, qPrintable(asked.reason));
    QCOMPARE(versionOf(ytDlpIn(tools)), QStringLiteral("2026.12.01"));

    // Any other value leaves the automatic check on.
    Preferences::instance().setText(PreferenceKeys::ytDlpAutoUpdate, QStringLiteral("true"));
    // checkNow() above stored startTime, so the daily check needs at least a day more. The update
    // is already in place, hence UpToDate and a second lookup.
    m_now += 2 * day;
    QVERIFY(check(updater.checkIfDue()).kind == Kind::UpToDate);
    QCOMPARE(m_release->lookups(), 2);
}

void TestYtDlpUpdate::oneCheckAtATime()
{
    const QString tools = makeTools(printing(QStringLiteral("2023.03.04")));
    m_release->publish(QStringLiteral("2026.12.01"), printing(QStringLiteral("2026.12.01")));
    YtDlpUpdater updater(options(tools));
    QSignalSpy updated(&updater, &YtDlpUpdater::updated);

    // The coroutine runs up to its first wait before checkNow() returns, so the check already
    // counts as running on the next line, without any turn of the event loop.
    QCoro::Task<UpdateResult> first = updater.checkNow();
    QVERIFY(updater.isChecking());
    const UpdateResult second = check(updater.checkNow());
    // The second call is turned away at once; it does not queue up or share the first one's
    // result.
    QVERIFY(second.kind == Kind::Skipped);
    QVERIFY(check(updater.checkIfDue()).kind == Kind::Skipped);
    // A task can be moved but not copied. The single lookup and download below show that the
    // skipped calls left the first check undisturbed.
    const UpdateResult done = check(std::move(first));

    QVERIFY2(done.kind == Kind::Updated, qPrintable(done.reason));
    QVERIFY(!updater.isChecking());
    QCOMPARE(updated.size(), 1);
    QCOMPARE(m_release->lookups(), 1);
    QCOMPARE(m_release->downloads(), 1);
    QCOMPARE(contents(tools), (QStringList{QStringLiteral("yt-dlp"), QStringLiteral("yt-dlp.previous")}));
}

void TestYtDlpUpdate::noYtDlpChecksNothing()
{
    // Putting yt-dlp in place is the start-up screen's work; without one there is nothing to update.
    const QString tools = m_root->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    // A link whose target does not exist: the name is taken in the folder, but there is no program
    // behind it. This must count as having no yt-dlp.
    QVERIFY(QFile::link(m_root->filePath(QStringLiteral("gone")), ytDlpIn(tools)));
    m_release->publish(QStringLiteral("2026.12.01"), printing(QStringLiteral("2026.12.01")));
    YtDlpUpdater updater(options(tools));

    const UpdateResult result = check(updater.checkNow());

    QVERIFY(result.kind == Kind::Failed);
    QCOMPARE(m_release->lookups(), 0);
    // No check time is noted either. Otherwise the automatic check would stay away for a day after
    // a yt-dlp had been put in place.
    QVERIFY(!Preferences::instance().contains(PreferenceKeys::ytDlpLastUpdateCheck));
    QCOMPARE(contents(tools), QStringList{QStringLiteral("yt-dlp")});
    QVERIFY(QFileInfo(ytDlpIn(tools)).isSymLink());
}

void TestYtDlpUpdate::linkedYtDlpIsReplacedByAFile()
{
    // The tools folder's yt-dlp links to "the system's" (here a folder of the test's own).
    const QString system = m_root->filePath(QStringLiteral("usr/bin"));
    // The linked program lives outside the tools folder, so the test can see whether the update
    // touches anything there.
    QVERIFY(QDir().mkpath(system));
    const QString systemYtDlp = QDir(system).filePath(QStringLiteral("yt-dlp"));
    const QByteArray installed = printing(QStringLiteral("2023.03.04"));
    QVERIFY(writeProgram(systemYtDlp, installed));
    const QString tools = m_root->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    QVERIFY(QFile::link(systemYtDlp, ytDlpIn(tools)));
    const QByteArray fresh = printing(QStringLiteral("2026.12.01"));
    m_release->publish(QStringLiteral("2026.12.01"), fresh);
    YtDlpUpdater updater(options(tools));

    const UpdateResult result = check(updater.checkNow());

    QVERIFY2(result.kind == Kind::Updated, qPrintable(result.reason));
    const QFileInfo replaced(ytDlpIn(tools));
    QVERIFY(!replaced.isSymLink());
    QVERIFY(replaced.isFile() && replaced.isExecutable());
    QCOMPARE(readFile(ytDlpIn(tools)), fresh);
    // Nothing was written through the link.
    QCOMPARE(readFile(systemYtDlp), installed);
    // No backup or scratch file may appear beside the linked program: such files belong in the
    // tools folder.
    QCOMPARE(contents(system), QStringList{QStringLiteral("yt-dlp")});
    // The fallback is the link as it was.
    QVERIFY(QFileInfo(previousIn(tools)).isSymLink());
    // The link was kept as a link, with its target unchanged, so yt-dlp.previous still starts the
    // untouched program.
    QCOMPARE(QFileInfo(previousIn(tools)).symLinkTarget(), systemYtDlp);
    QCOMPARE(versionOf(previousIn(tools)), QStringLiteral("2023.03.04"));
}

void TestYtDlpUpdate::engineIsBusyUntilItsLastRunEnds_data()
{
    QTest::addColumn<bool>("resume");
    QTest::newRow("a first run") << false;
    QTest::newRow("a resume") << true;
}

void TestYtDlpUpdate::engineIsBusyUntilItsLastRunEnds()
{
    QFETCH(bool, resume);
    DownloadSandbox sandbox(Tools::Fake);
    QVERIFY(sandbox.isReady());
    auto manager = sandbox.makeManager({.pause = 50ms});
    QVERIFY(manager->isIdle());
    // At each change of an entry: whether the engine said it was idle.
    QStringList busyStatuses;
    QStringList idleStatuses;
    // The slot runs inside the signal's emission, so isIdle() is read at the very moment of the
    // change. Asking later would miss a short time in which the engine called itself idle too
    // early.
    connect(manager.get(), &DownloadManager::entryChanged, this, [&](int index) {
        const QString status = manager->downloads().at(index).text(EntryKey::status);
        (manager->isIdle() ? idleStatuses : busyStatuses) << status;
    });
    int idles = 0;
    bool idleWhenSaid = true;
    connect(manager.get(), &DownloadManager::idle, this, [&] {
        ++idles;
        // Once false it stays false, so a single signal sent while the engine was still busy fails
        // the test at the end.
        idleWhenSaid = idleWhenSaid && manager->isIdle();
    });

    QString id;
    if (resume) {
        QCoro::waitFor(manager->addDownload(fakeAddress(QStringLiteral("slow"), QStringLiteral("Slow"))));
        id = manager->downloads().last().id();
        // Waits for a real process, since the pause is meant to end one that is running.
        QTRY_VERIFY_WITH_TIMEOUT(manager->hasActiveProcess(id), 20000);
        QVERIFY(!manager->isIdle());
        manager->pauseDownload(id);
        QTRY_COMPARE_WITH_TIMEOUT(idles, 1, 20000);
        // Only the resumed run is judged below, so the statuses of the first run and its pause are
        // dropped.
        busyStatuses.clear();
        idleStatuses.clear();
        // Started without waiting for its end, so that the next line can see the engine busy as
        // soon as the call returns.
        startDetached(manager->resumeDownload(id), QStringLiteral("Resume"));
        QVERIFY(!manager->isIdle());
        QTRY_COMPARE_WITH_TIMEOUT(idles, 2, 20000);
    } else {
        QCoro::waitFor(manager->addDownload(fakeAddress(QStringLiteral("ok"), QStringLiteral("Song"))));
        id = manager->downloads().last().id();
        QVERIFY(!manager->isIdle());
        QTRY_COMPARE_WITH_TIMEOUT(idles, 1, 20000);
    }
    QTRY_VERIFY(!manager->hasActiveProcess(id));
    QCOMPARE(manager->downloads().at(manager->indexOf(id)).text(EntryKey::status), QStringLiteral("Completed"));
    QVERIFY(idleWhenSaid);
    QVERIFY(manager->isIdle());
    // Every change while the download ran (progress, its end) came while the engine was busy.
    QVERIFY2(busyStatuses.contains(QStringLiteral("Completed")), qPrintable(busyStatuses.join(QLatin1Char(' '))));
    // An entry here would mean that the engine called itself idle while it still had a change to
    // report, and an update could have swapped yt-dlp too early.
    QCOMPARE(idleStatuses, QStringList());
    // Nothing more after the end.
    QTest::qWait(200);
    // One signal for each run that ended: the resumed case counts the pause and the completion,
    // the other just the completion. The wait before it gives a surplus signal time to arrive.
    QCOMPARE(idles, resume ? 2 : 1);
}

void TestYtDlpUpdate::swapWaitsForTheRunningDownload()
{
    // The engine's fake yt-dlp, behind a small program that answers --version like yt-dlp.
    DownloadSandbox sandbox([](const QString &tools) {
        // The engine's fake is renamed and a wrapper takes its place. The wrapper answers
        // --version itself and passes everything else on with exec, which replaces the shell, so
        // the process that the engine started becomes the fake itself.
        if (!makeFakeTools(tools))
            return false;
        const QString fake = QDir(tools).filePath(QStringLiteral("fake-yt-dlp"));
        return QFile::rename(ytDlpIn(tools), fake)
            && writeProgram(ytDlpIn(tools),
                            "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 2023.03.04; exit 0; fi\nexec '"
                                + QFile::encodeName(fake) + "' \"$@\"\n");
    });
    QVERIFY(sandbox.isReady());
    const QByteArray old = readFile(ytDlpIn(sandbox.tools));
    auto manager = sandbox.makeManager({.pause = 50ms});
    const QByteArray fresh = printing(QStringLiteral("2026.12.01"));
    m_release->publish(QStringLiteral("2026.12.01"), fresh);
    YtDlpUpdater::Options updaterOptions = options(sandbox.tools);
    // Asked by the updater when it wants to swap. The manager is declared before the updater and
    // so outlives it, which the reference in the lambda needs.
    updaterOptions.isEngineIdle = [&manager] { return manager->isIdle(); };
    YtDlpUpdater updater(updaterOptions);
    // Tells the updater when to ask again. Without this connection a swap that has begun to wait
    // would not learn that the download has ended.
    connect(manager.get(), &DownloadManager::idle, &updater, &YtDlpUpdater::engineIdle);
    QSignalSpy waiting(&updater, &YtDlpUpdater::swapWaiting);
    std::optional<QString> statusAtSwap;
    bool idleAtSwap = false;
    // Records the engine's state while the signal is being sent, as it may have changed by the
    // time the test looks. An empty statusAtSwap means that the signal did not come.
    connect(&updater, &YtDlpUpdater::updated, this, [&] {
        statusAtSwap = manager->downloads().constFirst().text(EntryKey::status);
        idleAtSwap = manager->isIdle();
    });

    QCoro::waitFor(manager->addDownload(fakeAddress(QStringLiteral("slow"), QStringLiteral("Slow"))));
    const QString id = manager->downloads().last().id();
    // At 25.00% the fake is in the middle of its download, so its yt-dlp is in use when the update
    // begins.
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().constFirst().text(EntryKey::status), QStringLiteral("25.00%"),
                              20000);
    // Shared with the coroutine, which may still write its result after a failed check has made
    // this function return.
    auto result = std::make_shared<std::optional<UpdateResult>>();
    // The updater and the result are parameters and not captures: a coroutine keeps its parameters
    // in its own frame, while captures live in the lambda object and can be gone when it resumes.
    const auto run = [](YtDlpUpdater &updater, std::shared_ptr<std::optional<UpdateResult>> into) -> QCoro::Task<> {
        *into = co_await updater.checkNow();
    };
    // The task is not kept; the coroutine runs on by itself. Waiting for it here would block for
    // good, because the swap needs the pause further down.
    run(updater, result);

    // Verified and waiting: the running download's yt-dlp stays as it is.
    QTRY_VERIFY_WITH_TIMEOUT(waiting.size() > 0, 30000);
    QVERIFY(!result->has_value());
    QCOMPARE(readFile(ytDlpIn(sandbox.tools)), old);
    // The old program is moved aside as part of the swap, not earlier, so no backup exists while
    // the update waits.
    QVERIFY(!QFileInfo::exists(previousIn(sandbox.tools)));
    QVERIFY(manager->hasActiveProcess(id));
    // A progress report and the engine's other doings do not end the wait.
    updater.engineIdle();
    QTest::qWait(100);
    QVERIFY(!result->has_value());
    QCOMPARE(readFile(ytDlpIn(sandbox.tools)), old);

    // Pausing ends the process, the engine reports idle, and that lets the waiting update go on to
    // its swap.
    manager->pauseDownload(id);
    QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 30000);
    QVERIFY2((*result)->kind == Kind::Updated, qPrintable((*result)->reason));
    // The entry was already marked as paused when the swap was reported, so the engine had
    // finished with the download first.
    QCOMPARE(statusAtSwap, std::optional<QString>(QStringLiteral("Paused")));
    QVERIFY(idleAtSwap);
    QCOMPARE(readFile(ytDlpIn(sandbox.tools)), fresh);
    QCOMPARE(readFile(previousIn(sandbox.tools)), old);
}

void TestYtDlpUpdate::windowLogsVersionsAndShowsTheUpdate()
{
    // A yt-dlp and an ffmpeg that tell their versions.
    DownloadSandbox sandbox([](const QString &tools) {
        // The ffmpeg script prints a first line in ffmpeg's own form, from which only 6.1 is
        // wanted, and a second line that must not end up in the log.
        return QDir().mkpath(tools) && writeProgram(ytDlpIn(tools), printing(QStringLiteral("2024.01.01")))
            && writeProgram(QDir(tools).filePath(QStringLiteral("ffmpeg")),
                            "#!/bin/sh\necho 'ffmpeg version 6.1 Copyright (c) 2000-2023 the FFmpeg developers'\n"
                            "echo 'built with gcc 12'\n");
    });
    QVERIFY(sandbox.isReady());
    const QString &tools = sandbox.tools;
    m_release->publish(QStringLiteral("2026.12.01"), printing(QStringLiteral("2026.12.01")));
    const std::unique_ptr<DownloadManager> engine = sandbox.makeManager();
    DownloadManager &manager = *engine;
    QWidget window;
    window.resize(600, 400);
    ToolUpdates::Options toolOptions;
    toolOptions.updater = options(tools);
    // No delay after the window shows, so the test need not sit through the usual wait.
    toolOptions.checkDelay = 0ms;
    ConsoleCapture console;
    ToolUpdates updates(&manager, &window, toolOptions);
    QTest::qWait(100);
    QCOMPARE(m_release->lookups(), 0); // nothing before the window shows

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The log names 2024.01.01 although the update follows at once: the versions have to be read
    // before the swap.
    QTRY_VERIFY_WITH_TIMEOUT(
        console.lines(QStringLiteral("quor")).contains(QStringLiteral("yt-dlp 2024.01.01, ffmpeg 6.1")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<MessageBar *>(), 30000);
    // The message bar is found as a child of the window given to ToolUpdates, and carries the new
    // version and not the old one.
    QCOMPARE(window.findChild<MessageBar *>()->text(), QStringLiteral("yt-dlp updated to 2026.12.01"));
    QCOMPARE(versionOf(ytDlpIn(tools)), QStringLiteral("2026.12.01"));
    QCOMPARE(m_release->lookups(), 1);

    // Showing it again checks nothing more.
    window.hide();
    window.show();
    // A negative result needs some time: a second check would have to reach the server within
    // these 200 ms to be counted.
    QTest::qWait(200);
    QCOMPARE(m_release->lookups(), 1);
}

void TestYtDlpUpdate::failureThatANewerYtDlpFixesChecksAtOnce_data()
{
    QTest::addColumn<QString>("error");       // yt-dlp's error line
    QTest::addColumn<qint64>("lastCheckAgo"); // minutes; -1: never
    QTest::addColumn<QString>("reason");      // the failed row's reason
    QTest::addColumn<bool>("checks");
    // A long error line as yt-dlp prints it. The reason shown to the user drops the "ERROR:
    // [youtube] ..." start and all from the semicolon on, and gains the hint about a newer yt-dlp.
    const QString extract = QStringLiteral(
        "ERROR: [youtube] dQw4w9WgXcQ: Unable to extract uploader id; please report this issue on "
        "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. Confirm you are "
        "on the latest version using yt-dlp -U");
    const QString hinted = QStringLiteral("Unable to extract uploader id. A newer yt-dlp may fix this.");
    QTest::newRow("extractor broke, never checked") << extract << qint64(-1) << hinted << true;
    // 61 and 30 minutes are both well within a day, yet only the first allows a check. After such
    // a failure a shorter interval holds than for the daily check, and its limit lies between the
    // two.
    QTest::newRow("extractor broke, checked 61 minutes ago") << extract << qint64(61) << hinted << true;
    QTest::newRow("extractor broke, checked 30 minutes ago") << extract << qint64(30) << hinted << false;
    // An error that a newer yt-dlp would not cure: the reason has no hint, and no check follows
    // although none was ever made.
    QTest::newRow("unsupported address") << QStringLiteral("ERROR: Unsupported URL: https://example.test/page")
                                         << qint64(-1) << QStringLiteral("Unsupported URL: https://example.test/page")
                                         << false;
    QTest::newRow("the network failed") << QStringLiteral(
        "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found")
                                        << qint64(-1)
                                        << QStringLiteral("Unable to download webpage: HTTP Error 404: Not Found")
                                        << false;
}

void TestYtDlpUpdate::failureThatANewerYtDlpFixesChecksAtOnce()
{
    QFETCH(QString, error);
    QFETCH(qint64, lastCheckAgo);
    QFETCH(QString, reason);
    QFETCH(bool, checks);
    // A yt-dlp that reports its version and fails every download with the error.
    const QByteArray failing = "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 2024.01.01; exit 0; fi\necho '"
        + error.toUtf8() + "' >&2\nexit 1\n";
    // The failing script overwrites the fake yt-dlp, so it has to be written after
    // makeFakeTools(). The error stands between single quotes in it, so no row's text may contain
    // one.
    DownloadSandbox sandbox(
        [&failing](const QString &tools) { return makeFakeTools(tools) && writeProgram(ytDlpIn(tools), failing); });
    QVERIFY(sandbox.isReady());
    // With -1 the preference stays absent, as init() left it. Otherwise the time is set back from
    // the clock: 61 minutes store m_now - 3,660,000.
    if (lastCheckAgo >= 0)
        Preferences::instance().setInteger(PreferenceKeys::ytDlpLastUpdateCheck, m_now - lastCheckAgo * minute);
    const QByteArray fresh = printing(QStringLiteral("2026.12.01"));
    m_release->publish(QStringLiteral("2026.12.01"), fresh);
    auto manager = sandbox.makeManager({.pause = 30ms});
    QSignalSpy outdated(manager.get(), &DownloadManager::ytDlpMayBeOutdated);
    QWidget window; // never shown: only the failure checks
    ToolUpdates::Options toolOptions;
    toolOptions.updater = options(sandbox.tools);
    // Must exist before the download is added, or it would miss the manager's signal about the
    // failure.
    ToolUpdates updates(manager.get(), &window, toolOptions);

    QCoro::waitFor(manager->addDownload(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ")));
    const QString id = manager->downloads().last().id();
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(manager->indexOf(id)).text(EntryKey::status),
                              QStringLiteral("Failed"), 20000);
    QCOMPARE(manager->downloads().at(manager->indexOf(id)).text(u"failureReason"), reason);
    // The signal goes with the hint, not with the check: the row checked 30 minutes ago expects
    // one signal but no lookup. Deciding whether it is too soon is left to the receiver.
    QCOMPARE(outdated.size(), reason.endsWith(QLatin1String("A newer yt-dlp may fix this.")) ? 1 : 0);
    if (checks) {
        // The check runs on after the download has failed, so the file is read again and again
        // until the new program is in place.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(ytDlpIn(sandbox.tools)), fresh, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<MessageBar *>(), 10000);
        QCOMPARE(window.findChild<MessageBar *>()->text(), QStringLiteral("yt-dlp updated to 2026.12.01"));
        QCOMPARE(m_release->lookups(), 1);
    } else {
        // A check starts at once when it starts at all, and notes its time first.
        QVERIFY(!updates.updater()->isChecking());
        const std::optional<qint64> noted = Preferences::instance().integer(PreferenceKeys::ytDlpLastUpdateCheck);
        // The stored time must be exactly what the row set, or still absent. A check that had
        // begun would have replaced it with m_now, so this catches one even before its request
        // reaches the server.
        QCOMPARE(noted, lastCheckAgo >= 0 ? std::optional<qint64>(m_now - lastCheckAgo * minute) : std::nullopt);
        QCOMPARE(m_release->lookups(), 0);
        QCOMPARE(readFile(ytDlpIn(sandbox.tools)), failing);
    }
}

// Supplies main() with an application that the QWidget windows above need. The .moc include below
// is required because the class with Q_OBJECT is defined in a .cpp file and not in a header.
QUOR_TEST_MAIN_GUI(TestYtDlpUpdate)
#include "test_ytdlpupdate.moc"
