// Hostile and broken servers: release answers and version files that point elsewhere over plain
// HTTP, redirect loops, bodies that never end or stop half-way, and video and playlist titles made
// to break paths. Every case ends with words a person can act on, and with nothing written: no
// tool, no installer, no partial or temporary file, no file outside the output folder.

#include "EngineFixture.h"
#include "Files.h"
#include "Media.h"
#include "ReleaseHost.h"
#include "TaskRun.h"
#include "TestEnvironment.h"
#include "base/Platform.h"
#include "base/Preferences.h"
#include "download/DownloadManager.h"
#include "tools/ProvisioningError.h"
#include "tools/ToolProvisioner.h"
#include "tools/YtDlpUpdater.h"
#include "update/InstallerDownload.h"
#include "update/UpdateCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// What a server does wrong.
enum class Hostility {
    AssetElsewhere,      // the release's yt-dlp lies on another host, over plain HTTP
    ChecksumsElsewhere,  // the release's checksum list lies on another host, over plain HTTP
    LookupLoop,          // the release lookup redirects in a circle
    AssetLoop,           // the yt-dlp download redirects in a circle
    EndlessLookup,       // the release answer never ends
    LookupCutShort,      // the release answer stops half-way
    AssetCutShort,       // the yt-dlp download stops half-way
    ArchiveCutShort,     // the ffmpeg archive stops half-way
    InstallerElsewhere,  // the version file names an installer on another host, over plain HTTP
    VersionFileLoop,     // the version file redirects in a circle
    EndlessVersionFile,  // the version file never ends
    VersionFileCutShort, // the version file stops half-way
    InstallerLoop,       // the installer download redirects in a circle
    InstallerCutShort,   // the installer download stops half-way
};

// Who reads the release answer.
enum class Reader { FirstStart, YtDlpUpdate };

// The .invalid domain is reserved and does not resolve. A request for it can be seen only when a
// proxy receives it.
const QString ForeignAsset = QStringLiteral("http://example.invalid/yt-dlp");
// A numeric address, so the refusal is also tried on a host without a name.
const QString ForeignChecksums = QStringLiteral("http://10.0.0.1/SHA2-256SUMS");
const QString ForeignInstaller = QStringLiteral("http://example.invalid/quor-setup.AppImage");
const QString VersionFile = QStringLiteral("/quor-app/version.json");
// Handed to the application through the environment; the playlist case then checks that no log
// line contains it.
const QByteArray ServiceKey = "0123456789abcdefghij0123456789abcdefghij0123456789";
// The list parameter comes back as the id in the service request: list=PLmix42 becomes
// /playlist?id=PLmix42.
const QString PlaylistAddress = QStringLiteral("https://www.youtube.com/playlist?list=PLmix42");

FixtureResponse ok(const QByteArray &body, const QByteArray &contentType)
{
    FixtureResponse response;
    response.contentType = contentType;
    response.body = body;
    return response;
}

// An answer that announces all of `body` and sends only its first half before closing.
FixtureResponse cutShort(const QByteArray &body, const QByteArray &contentType)
{
    FixtureResponse response = ok(body, contentType);
    // The installer, for example, has 307200 bytes and breaks off after 153600.
    response.dropAfterBytes = body.size() / 2;
    return response;
}

// An answer without a length that never ends: blanks, which a JSON reader would go on waiting past.
FixtureResponse endless(const QByteArray &contentType)
{
    FixtureResponse response = ok(QByteArray(16 * 1024, ' '), contentType);
    // Data keeps coming, so a stall timeout has nothing to act on and the reader's size limit must
    // end the transfer: 16777216 bytes for the release lookup, 1048576 for the version file and
    // 67108864 for a playlist.
    response.endless = true;
    return response;
}

// Every entry under a folder (hidden ones too), relative to it, sorted; links are not followed.
QStringList everythingUnder(const QString &folder)
{
    // Folders are listed as well as their contents, so a leftover empty folder shows too. A folder
    // that does not exist gives an empty list.
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order. Sorted, a folder comes before what it holds, as in
    // "binaries", "binaries/yt-dlp", and the expected lists are written that way.
    found.sort();
    return found;
}

// One level only, by name and with hidden entries. It serves for before-and-after comparisons,
// where a new entry at the top is enough to fail.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool writeProgram(const QString &path, const QByteArray &text)
{
    // The permissions come second because the file has to exist first. False means that either
    // step failed.
    return writeFile(path, text)
        && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A name that every supported system takes as one plain file in a folder.
bool isSafeFileName(const QString &name)
{
    // Windows reserves these names with an extension too: "CON.mp3" matches, while "CON_.mp3" does
    // not.
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // A leading dot hides a file or forms "..", and Windows drops a trailing one. The limit counts
    // UTF-8 bytes, not characters: 200 times "ü" is 400 bytes and is refused.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.'))
        || name.toUtf8().size() > 255 || device.match(name).hasMatch())
        return false;
    // Refuses control characters, DEL, both path separators and the other characters that Windows
    // forbids in names.
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"/\\|?*").contains(c);
    });
}

} // namespace

// Each row starts from a clean support folder and a good release. serve() then breaks one thing,
// the real code runs against it, and the row checks the words of the error and what lies on the
// disk. Cases for titles use a DownloadSandbox of their own instead of serve().
class TestHostileServers : public QObject
{
    Q_OBJECT

public:
    // Temporary files made without a folder of their own land here, where each case can see them.
    static void initMain()
    {
        const QString folder = isolatedHome() + QStringLiteral("/tmp");
        QDir().mkpath(folder);
        // On Unix QDir::tempPath() follows TMPDIR, so this has to be set before the first
        // temporary file is made. initTestCase() checks that it took effect.
        qputenv("TMPDIR", QFile::encodeName(folder));
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    // Qt Test calls the function ending in _data first and then runs the one without the suffix
    // once for each row, with init() and cleanup() around it.
    void releaseFromAHostileServer_data();
    void releaseFromAHostileServer();
    void updateFromAHostileServer_data();
    void updateFromAHostileServer();
    void endlessPlaylistAnswerIsCutOff();
    void videoTitleCannotBreakPaths_data();
    void videoTitleCannotBreakPaths();
    void playlistTitleCannotBreakPaths_data();
    void playlistTitleCannotBreakPaths();

private:
    void serve(Hostility hostility);
    void publishRelease(const QString &assetUrl, const QString &checksumsUrl);
    void sendEverythingToTheFixtureServer();
    QStringList hostsAsked() const;
    static void addHostileTitles();

    EngineFixture m_fixture;
    // Built from the server inside m_fixture, so it must stay declared after it: members are
    // initialised in the order of their declaration.
    ReleaseHost m_host{m_fixture.server()};
    QString m_support;
    QString m_temporary;
    // What the temporary folder held when the row began; cleanup() compares against it.
    QStringList m_temporaryBefore;
    QByteArray m_installer;
    // Counts the videos added for titles, so that each row gets an id of its own on the shared
    // site.
    int m_videos = 0;
};

void TestHostileServers::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    m_temporary = QDir::tempPath();
    // cleanup() compares the whole temporary folder. In one shared with other programs, their
    // files would make rows fail at random.
    QVERIFY(m_temporary.startsWith(isolatedHome()));
    QVERIFY(m_fixture.startSite());
    QVERIFY(m_host.prepare());
    // The playlist cases list this video as v1 and expect its title in the file name
    // First_Song.mp3.
    QVERIFY(!m_fixture.site().addVideo(QStringLiteral("v1"), QStringLiteral("First Song"), 65).pageUrl.isEmpty());
    m_support = Platform::supportFolder();
    // The content does not matter, because the offered digest is computed from these same bytes.
    // 300 KiB leaves a sizeable part to send before the cut.
    m_installer = QByteArray(300 * 1024, 'i');
    m_fixture.standInForServices();
    // Points the update check at the fixture server, where serve() places the version file.
    qputenv("QUOR_UPDATE_SERVER_URL", m_fixture.server().baseUrl().toUtf8());
    qputenv("QUOR_PLAYLIST_SERVICE_KEY", ServiceKey);
}

void TestHostileServers::init()
{
    // Also succeeds when the folder does not exist, as may be so for the first row.
    QVERIFY(QDir(m_support).removeRecursively());
    // Rows replace the release answer or the archive with broken ones. Both are put back here, so
    // a row breaks only what its own serve() call changes.
    m_host.setRelease({m_host.ytDlpAsset()});
    m_host.setArchive(m_host.archive());
    m_host.applyEnvironment(true);
    // hostsAsked() reads this log, so it may hold only the requests of the current row.
    m_fixture.server().clearRequests();
    // Taken last, so that files made by the preparation above do not count as leftovers of the
    // case.
    m_temporaryBefore = entriesOf(m_temporary);
}

void TestHostileServers::cleanup()
{
    // The proxy applies to the whole process and would otherwise stay for rows that did not ask
    // for it.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    Preferences::instance().clear();
    // A case leaves nothing in the temporary folder.
    QCOMPARE(entriesOf(m_temporary), m_temporaryBefore);
}

// Requests for any host reach the fixture server (as a proxy would see them), so that a request
// for another host shows in its log instead of going out.
void TestHostileServers::sendEverythingToTheFixtureServer()
{
    // For plain HTTP, Qt passes the full address to the proxy without resolving the host. A
    // request for example.invalid would therefore arrive here with that name in its Host header.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_fixture.server().port()));
}

// The hosts the requests named, as the fixture server received them.
QStringList TestHostileServers::hostsAsked() const
{
    QStringList hosts;
    for (const FixtureRequest &request : m_fixture.server().requests()) {
        const QString host = QString::fromUtf8(request.headers.value("host")).section(QLatin1Char(':'), 0, 0);
        if (!hosts.contains(host))
            hosts << host;
    }
    return hosts;
}

// The release answer with the yt-dlp asset and, when given, a checksum list, at these addresses.
void TestHostileServers::publishRelease(const QString &assetUrl, const QString &checksumsUrl)
{
    QJsonObject asset{{QStringLiteral("name"), m_host.assetName()}, {QStringLiteral("browser_download_url"), assetUrl}};
    QJsonArray assets;
    // The digest goes into the asset only when no list is given. With a list the asset has none,
    // so the reader must turn to the list to check the download.
    if (checksumsUrl.isEmpty()) {
        asset.insert(QStringLiteral("digest"), QStringLiteral("sha256:") + ReleaseHost::sha256(m_host.ytDlp()));
        // append() stores a copy, so the digest has to be inserted before it.
        assets.append(asset);
    } else {
        assets.append(asset);
        assets.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("SHA2-256SUMS")},
                                  {QStringLiteral("browser_download_url"), checksumsUrl}});
    }
    const QJsonObject release{{QStringLiteral("tag_name"), QStringLiteral("2024.08.06")},
                              {QStringLiteral("assets"), assets}};
    // Takes the place of the good release that init() published at the same path.
    m_fixture.server().setResponse(m_host.lookupPath(),
                                   ok(QJsonDocument(release).toJson(), "application/json; charset=utf-8"));
}

// Prepares a valid offer and a whole installer first; each case then changes only the part that is
// to fail. An error therefore comes from that part and not from a wrong digest or an old version
// number.
void TestHostileServers::serve(Hostility hostility)
{
    const QByteArray json = "application/json; charset=utf-8";
    // One above the running build, the smallest number that counts as newer. Without a newer offer
    // the update would end before its download.
    QJsonObject offer{{QStringLiteral("version_code"), QUOR_BUILD_NUMBER + 1},
                      {QStringLiteral("update_url"), m_fixture.server().url(QStringLiteral("/dl/quor-setup.AppImage"))},
                      {QStringLiteral("release_notes"), QStringLiteral("Fixes")},
                      {QStringLiteral("sha256"), ReleaseHost::sha256(m_installer)}};
    m_fixture.server().setResponse(QStringLiteral("/dl/quor-setup.AppImage"),
                                   ok(m_installer, "application/octet-stream"));
    switch (hostility) {
    case Hostility::AssetElsewhere:
        // Were it fetched, it would arrive whole and match its digest.
        sendEverythingToTheFixtureServer();
        // The server finds answers by path, so only "/yt-dlp" of the foreign address is
        // registered. The host shows in the log alone.
        m_fixture.server().setResponse(QUrl(ForeignAsset).path(), ok(m_host.ytDlp(), "application/octet-stream"));
        publishRelease(ForeignAsset, QString());
        break;
    case Hostility::ChecksumsElsewhere:
        sendEverythingToTheFixtureServer();
        // The usual checksum line: the hex digest, two spaces, the file name and a line break. It
        // is correct, so only the plain HTTP address speaks against it.
        m_fixture.server().setResponse(
            QUrl(ForeignChecksums).path(),
            ok(ReleaseHost::sha256(m_host.ytDlp()).toLatin1() + "  " + m_host.assetName().toLatin1() + "\n",
               "text/plain"));
        // The program itself lies on the fixture server, which leaves the list as the one foreign
        // address.
        publishRelease(m_fixture.server().url(m_host.assetPath()), ForeignChecksums);
        break;
    case Hostility::LookupLoop:
        // The two paths point at each other, so following them gets nowhere and only the limit of
        // 10 redirects ends it.
        m_fixture.server().setRedirect(m_host.lookupPath(), QStringLiteral("/moved/latest"));
        m_fixture.server().setRedirect(QStringLiteral("/moved/latest"), m_host.lookupPath());
        break;
    case Hostility::AssetLoop:
        // One hop is absolute with status 301, the other relative with 307, so the loop covers
        // both forms of address and two kinds of redirect.
        m_fixture.server().setRedirect(QStringLiteral("/loop/a"), m_fixture.server().url(QStringLiteral("/loop/b")),
                                       301);
        m_fixture.server().setRedirect(QStringLiteral("/loop/b"), QStringLiteral("/loop/a"), 307);
        publishRelease(m_fixture.server().url(QStringLiteral("/loop/a")), QString());
        break;
    case Hostility::EndlessLookup:
        m_fixture.server().setResponse(m_host.lookupPath(), endless(json));
        break;
    case Hostility::LookupCutShort: {
        // A small valid release will do, since the answer is meant to fail for breaking off and
        // not for what it says.
        const QJsonObject release{{QStringLiteral("tag_name"), QStringLiteral("2024.08.06")},
                                  {QStringLiteral("assets"), QJsonArray{}}};
        m_fixture.server().setResponse(m_host.lookupPath(), cutShort(QJsonDocument(release).toJson(), json));
        break;
    }
    case Hostility::AssetCutShort:
        m_fixture.server().setResponse(QStringLiteral("/cut/yt-dlp"),
                                       cutShort(m_host.ytDlp(), "application/octet-stream"));
        publishRelease(m_fixture.server().url(QStringLiteral("/cut/yt-dlp")), QString());
        break;
    case Hostility::ArchiveCutShort:
        // The release from init() stays as it is, so yt-dlp downloads and passes its check before
        // ffmpeg fails. That is why this row expects binaries/yt-dlp to remain.
        m_fixture.server().setResponse(m_host.archivePath(), cutShort(m_host.archive(), "application/x-xz"));
        break;
    case Hostility::InstallerElsewhere:
        sendEverythingToTheFixtureServer();
        m_fixture.server().setResponse(QUrl(ForeignInstaller).path(), ok(m_installer, "application/octet-stream"));
        // Replaces only the address. Version and digest still fit, and the installer waits at the
        // path of the foreign address, so a download would succeed if it were tried.
        offer.insert(QStringLiteral("update_url"), ForeignInstaller);
        m_fixture.server().setResponse(VersionFile, ok(QJsonDocument(offer).toJson(), json));
        break;
    case Hostility::VersionFileLoop:
        m_fixture.server().setRedirect(VersionFile, QStringLiteral("/quor-app/moved.json"));
        m_fixture.server().setRedirect(QStringLiteral("/quor-app/moved.json"), VersionFile);
        break;
    case Hostility::EndlessVersionFile:
        m_fixture.server().setResponse(VersionFile, endless(json));
        break;
    case Hostility::VersionFileCutShort:
        // The offer is valid as a whole; only its second half does not arrive.
        m_fixture.server().setResponse(VersionFile, cutShort(QJsonDocument(offer).toJson(), json));
        break;
    case Hostility::InstallerLoop:
        m_fixture.server().setRedirect(QStringLiteral("/dl/quor-setup.AppImage"),
                                       QStringLiteral("/dl/mirror.AppImage"));
        m_fixture.server().setRedirect(QStringLiteral("/dl/mirror.AppImage"),
                                       QStringLiteral("/dl/quor-setup.AppImage"));
        // The version file arrives intact, so the check accepts the offer and the failure falls in
        // the installer download.
        m_fixture.server().setResponse(VersionFile, ok(QJsonDocument(offer).toJson(), json));
        break;
    case Hostility::InstallerCutShort:
        // Replaces the whole installer set at the top, under the same address, while the offer
        // keeps the digest of the full file.
        m_fixture.server().setResponse(QStringLiteral("/dl/quor-setup.AppImage"),
                                       cutShort(m_installer, "application/octet-stream"));
        m_fixture.server().setResponse(VersionFile, ok(QJsonDocument(offer).toJson(), json));
        break;
    }
}

void TestHostileServers::releaseFromAHostileServer_data()
{
    // The enums travel as int, because a column type must be known to Qt's meta-type system; the
    // test casts them back.
    QTest::addColumn<int>("reader");
    QTest::addColumn<int>("hostility");
    QTest::addColumn<QString>("plain");  // the first start's words for a person ("<tool>" for the tool)
    QTest::addColumn<QString>("detail"); // how the full text begins (the update's reason too)
    // The data functions run after initTestCase(), so the server has started and its addresses are
    // known.
    const QString lookup = m_fixture.server().url(m_host.lookupPath());
    // These texts are fragments. This one follows "Could not download yt-dlp", hence the colon,
    // and those after it follow an address, hence the leading space.
    const QString brokeOff = QStringLiteral(": the connection to 127.0.0.1 broke off before the end. Check your "
                                            "connection and retry.");
    const QString tooManyRedirects = QStringLiteral(" redirected more than 10 times; the transfer was given up.");
    const QString notFetched = QStringLiteral(" would not come over HTTPS, so nothing was fetched from it.");
    // plain is compared as a whole, detail only as a beginning: the number after "broke off after"
    // depends on how much had arrived.
    struct Row
    {
        const char *name;
        Hostility hostility;
        QString plain;
        QString detail;
    };
    const QList<Row> rows{
        {"yt-dlp on another host over plain HTTP", Hostility::AssetElsewhere,
         QStringLiteral(": example.invalid offers it over plain HTTP, which is not safe, so nothing was fetched from "
                        "there. Retry in a while."),
         ForeignAsset + notFetched},
        {"checksum list on another host over plain HTTP", Hostility::ChecksumsElsewhere,
         QStringLiteral(": 10.0.0.1 offers it over plain HTTP, which is not safe, so nothing was fetched from there. "
                        "Retry in a while."),
         ForeignChecksums + notFetched},
        {"release lookup redirects in a loop", Hostility::LookupLoop,
         QStringLiteral(": 127.0.0.1 redirected it too many times. Retry in a while."), lookup + tooManyRedirects},
        {"yt-dlp download redirects in a loop", Hostility::AssetLoop,
         QStringLiteral(": 127.0.0.1 redirected it too many times. Retry in a while."),
         m_fixture.server().url(QStringLiteral("/loop/a")) + tooManyRedirects},
        {"release answer never ends", Hostility::EndlessLookup,
         QStringLiteral(": 127.0.0.1 sent far more than expected, so it was given up. Retry in a while."),
         QStringLiteral("The answer from %1 is larger than the 16777216 bytes allowed.").arg(lookup)},
        {"release answer stops half-way", Hostility::LookupCutShort, brokeOff,
         QStringLiteral("The answer from %1 broke off after ").arg(lookup)},
        {"yt-dlp download stops half-way", Hostility::AssetCutShort, brokeOff,
         QStringLiteral("The answer from %1 broke off after ")
             .arg(m_fixture.server().url(QStringLiteral("/cut/yt-dlp")))},
        {"ffmpeg archive stops half-way", Hostility::ArchiveCutShort, brokeOff,
         QStringLiteral("The answer from %1 broke off after ").arg(m_fixture.server().url(m_host.archivePath()))},
    };
    // Eight rows for the first start and seven for the updater make 15. Both readers must refuse
    // the same server with the same full text.
    for (const Reader reader : {Reader::FirstStart, Reader::YtDlpUpdate}) {
        for (const Row &row : rows) {
            // The updater fetches no archive.
            if (reader == Reader::YtDlpUpdate && row.hostility == Hostility::ArchiveCutShort)
                continue;
            const QString name =
                (reader == Reader::FirstStart ? QStringLiteral("first start: ") : QStringLiteral("yt-dlp update: "))
                + QLatin1String(row.name);
            // newRow() copies the name, so the temporary string behind qPrintable() may go away
            // after this statement.
            QTest::newRow(qPrintable(name)) << int(reader) << int(row.hostility) << row.plain << row.detail;
        }
    }
}

void TestHostileServers::releaseFromAHostileServer()
{
    QFETCH(int, reader);
    QFETCH(int, hostility);
    QFETCH(QString, plain);
    QFETCH(QString, detail);
    serve(Hostility(hostility));
    const QString tools = Platform::toolsFolder();
    ConsoleCapture console;

    if (Reader(reader) == Reader::FirstStart) {
        ToolProvisioner::Options options;
        // With system tools allowed, the provisioner could take an installed yt-dlp and skip the
        // server under test.
        options.useSystemTools = false;
        // Keeps a transfer that falls silent from holding up the run for long.
        options.stallTimeout = 5s;
        ToolProvisioner provisioner(options);
        std::optional<ProvisioningError> failure;
        // The coroutine reaches these locals through the closure, so the closure is a named
        // variable that outlives it and not a temporary.
        const auto provision = [&]() -> QCoro::Task<> {
            try {
                // The exception is caught here because errorOf() returns only text, while the
                // checks below need both plainText() and message().
                co_await provisioner._setupExecutables(tools, Platform::toolPath(tools, Platform::Tool::YtDlp));
            } catch (const ProvisioningError &error) {
                failure = error;
            }
        };
        // Holds whatever else was thrown, so an unexpected error fails with its own words instead
        // of as a missing ProvisioningError.
        const std::optional<QString> other = errorOf(provision());
        QVERIFY2(!other, qPrintable(other.value_or(QString())));
        QVERIFY2(failure, "the first start went through");
        const bool archive = Hostility(hostility) == Hostility::ArchiveCutShort;
        QCOMPARE(failure->plainText(),
                 QStringLiteral("Could not download ") + (archive ? QStringLiteral("ffmpeg") : QStringLiteral("yt-dlp"))
                     + plain);
        QVERIFY2(failure->message().startsWith(detail), qPrintable(failure->message()));
        // Only a yt-dlp that passed its check stays; there is nothing else in the support folder.
        const QStringList kept = archive ? QStringList{QStringLiteral("binaries"), QStringLiteral("binaries/yt-dlp")}
                                         : QStringList{QStringLiteral("binaries")};
        // Hidden entries are listed too, so a partial download left under a dotted name would fail
        // here.
        QCOMPARE(everythingUnder(m_support), kept);
    } else {
        QVERIFY(QDir().mkpath(tools));
        // A script that prints a version from 2020, older than the published 2024.08.06, so there
        // is an update to fetch.
        const QByteArray installed = "#!/bin/sh\necho 2020.01.01\n";
        QVERIFY(writeProgram(Platform::toolPath(tools, Platform::Tool::YtDlp), installed));
        YtDlpUpdater::Options options;
        options.toolsFolder = tools;
        options.stallTimeout = 5s;
        YtDlpUpdater updater(options);

        // Runs the event loop until the check is done. A failed update comes back as a result
        // here, not as an exception.
        const YtDlpUpdater::Result result = QCoro::waitFor(updater.checkNow());

        QVERIFY2(result.kind == YtDlpUpdater::Result::Kind::Failed, qPrintable(result.reason));
        QVERIFY2(result.reason.startsWith(detail), qPrintable(result.reason));
        // The log must carry the same reason as the result, behind a fixed beginning.
        QVERIFY(
            console.lines(QStringLiteral("quor")).contains(QStringLiteral("yt-dlp update failed: ") + result.reason));
        // The old yt-dlp as it was, and nothing beside it.
        QCOMPARE(everythingUnder(m_support),
                 (QStringList{QStringLiteral("binaries"), QStringLiteral("binaries/yt-dlp")}));
        // The same bytes show that the old program was not replaced; the list of names alone would
        // not.
        QCOMPARE(readFile(Platform::toolPath(tools, Platform::Tool::YtDlp)), installed);
    }
    // Holds for both readers. It matters most in the rows that set the proxy, since there a
    // request for a foreign host would reach this log.
    const QStringList hosts = hostsAsked();
    QVERIFY2(!hosts.contains(QStringLiteral("example.invalid")) && !hosts.contains(QStringLiteral("10.0.0.1")),
             qPrintable(hosts.join(QLatin1Char(' '))));
}

void TestHostileServers::updateFromAHostileServer_data()
{
    QTest::addColumn<int>("hostility");
    // Failures while reading the version file or its offer have an introduction of their own. The
    // two installer rows begin with the bare transfer error, because the download runs after that
    // step.
    QTest::addColumn<QString>("error"); // how the error that the update check logs begins
    const QString versionFile = m_fixture.server().url(VersionFile);
    const QString installer = m_fixture.server().url(QStringLiteral("/dl/quor-setup.AppImage"));
    const QString tooManyRedirects = QStringLiteral(" redirected more than 10 times; the transfer was given up.");
    QTest::newRow("installer on another host over plain HTTP")
        << int(Hostility::InstallerElsewhere)
        << QStringLiteral("The update address must be reached over HTTPS: ") + ForeignInstaller;
    QTest::newRow("version file redirects in a loop")
        << int(Hostility::VersionFileLoop)
        << QStringLiteral("Failed to fetch update info: ") + versionFile + tooManyRedirects;
    // 1048576 bytes are 1 MiB, a sixteenth of what the release lookup may send.
    QTest::newRow("version file never ends")
        << int(Hostility::EndlessVersionFile)
        << QStringLiteral("The update info from %1 is larger than the 1048576 bytes allowed.").arg(versionFile);
    QTest::newRow("version file stops half-way")
        << int(Hostility::VersionFileCutShort)
        << QStringLiteral("Failed to fetch update info: The answer from %1 broke off after ").arg(versionFile);
    QTest::newRow("installer redirects in a loop") << int(Hostility::InstallerLoop) << installer + tooManyRedirects;
    QTest::newRow("installer stops half-way")
        << int(Hostility::InstallerCutShort) << QStringLiteral("The answer from %1 broke off after ").arg(installer);
}

void TestHostileServers::updateFromAHostileServer()
{
    QFETCH(int, hostility);
    QFETCH(QString, error);
    serve(Hostility(hostility));
    // init() removed the support folder, and the installer is to be saved inside it.
    QVERIFY(QDir().mkpath(m_support));
    // What the update check and "Update Now" do, without their dialogs.
    const auto update = [this]() -> QCoro::Task<> {
        // The same limits apply to the version file and to the installer, so neither can stall for
        // longer than five seconds.
        const HttpTransfer::Options limits{.stallTimeout = 5s};
        const QJsonObject info = co_await UpdateCheck::fetchUpdateInfo(limits);
        // The offer is measured against the build that is running, and the address is checked
        // before any download starts.
        const UpdateCheck::Offer offer =
            UpdateCheck::readOffer(info, UpdateCheck::buildNumber(UpdateCheck::currentVersionText()));
        // An offer that does not count as newer must not look like a refused one: this text
        // matches none of the expected beginnings, so the row fails.
        if (!offer.newer)
            throw QuorError(QStringLiteral("no update was offered"));
        co_await downloadInstaller(offer.updateUrl, UpdateCheck::installerPath(m_support, offer.updateUrl),
                                   offer.sha256, limits);
    };

    // Empty when the update ran to its end, which would mean that the server's fault went
    // unnoticed.
    const std::optional<QString> failure = errorOf(update());

    QVERIFY2(failure, "the update went through");
    QVERIFY2(failure->startsWith(error), qPrintable(*failure));
    // Neither an installer nor a partial file: the folder made above must still be empty.
    QCOMPARE(everythingUnder(m_support), QStringList());
    QVERIFY2(!hostsAsked().contains(QStringLiteral("example.invalid")),
             qPrintable(hostsAsked().join(QLatin1Char(' '))));
}

void TestHostileServers::endlessPlaylistAnswerIsCutOff()
{
    DownloadSandbox sandbox;
    QVERIFY(sandbox.isReady());
    // The request carries the id in its query, yet the answer is registered for the path alone.
    m_fixture.server().setResponse(QStringLiteral("/playlist"), endless("application/json"));
    ConsoleCapture console;
    auto manager = sandbox.makeManager({.pause = 200ms});

    QCoro::waitFor(manager->addDownload(PlaylistAddress));

    // The failed lookup must not leave an entry behind in the list.
    QCOMPARE(manager->downloads().size(), 0);
    const QStringList lines = console.lines(QStringLiteral("quor"));
    // 67108864 bytes are 64 MiB. The address in the message ends at the id, so the text must match
    // exactly without the key.
    QVERIFY2(lines.contains(QStringLiteral("Error fetching playlist details: The answer from %1 is larger than the "
                                           "67108864 bytes allowed.")
                                .arg(m_fixture.server().url(QStringLiteral("/playlist?id=PLmix42")))),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.contains(QStringLiteral("Failed to fetch playlist details.")));
    // Looks through the whole output, since the key could also slip out in a line other than the
    // error.
    for (const QString &line : lines)
        QVERIFY(!line.contains(QString::fromLatin1(ServiceKey)));
    QCOMPARE(everythingUnder(sandbox.save), QStringList());
}

// Titles made to break paths: what a video of that title becomes, and the one folder a playlist of
// that title gets.
void TestHostileServers::addHostileTitles()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("file");           // the file a download saves; empty: the download fails
    QTest::addColumn<QString>("failure");        // how the reason of a failed download begins
    QTest::addColumn<QString>("playlistFolder"); // the folder of a playlist of that title
    // Stands for "no value": an empty file tells the video test to expect a failure, and an empty
    // failure goes with a download that succeeds.
    const QString none;
    // In the file name the slashes turn into underscores and one more goes in front: "../../x",
    // ".._.._x", "_.._.._x". In the folder name both leading dots are replaced as well, which
    // gives "___.._x".
    QTest::newRow("climbing out") << QStringLiteral("../../x") << QStringLiteral("_.._.._x.mp3") << none
                                  << QStringLiteral("___.._x");
    // An added underscore is enough, because "CON_" is no longer a reserved name.
    QTest::newRow("device name") << QStringLiteral("CON") << QStringLiteral("CON_.mp3") << none
                                 << QStringLiteral("CON_");
    // 300 letters exceed the usual limit of 255 bytes for a name, so the system refuses the file
    // with error 36 on Linux. The folder name is cut to 150 letters, so a playlist of this title
    // still completes.
    QTest::newRow("300 characters") << QString(300, QLatin1Char('a')) << none
                                    << QStringLiteral("unable to open for writing: [Errno 36] File name too long: ")
                                    << QString(150, QLatin1Char('a'));
    // yt-dlp takes a name of dots for one without an extension, and adds one.
    QTest::newRow("two dots") << QStringLiteral("..") << QStringLiteral("_...mp4.mp3") << none << QStringLiteral("__");
    // File name: an underscore, the three dots, then ".mp4" and ".mp3", together "_....mp4.mp3".
    // Folder name: one underscore for each dot.
    QTest::newRow("three dots") << QStringLiteral("...") << QStringLiteral("_....mp4.mp3") << none
                                << QStringLiteral("___");
    // (Each escape ends its literal: "\x01d" would read as one character.)
    QTest::newRow("control characters") << QStringLiteral("a\nb\tc\x01"
                                                          "d\x7f"
                                                          "e")
                                        << QStringLiteral("abcde.mp3") << none << QStringLiteral("a_b_c_d_e");
}

void TestHostileServers::videoTitleCannotBreakPaths_data()
{
    // Both tests share the one table, and each fetches only the columns it needs.
    addHostileTitles();
}

void TestHostileServers::videoTitleCannotBreakPaths()
{
    QFETCH(QString, title);
    QFETCH(QString, file);
    QFETCH(QString, failure);
    DownloadSandbox sandbox;
    QVERIFY(sandbox.isReady());
    // A new id for each row (title1, title2 and so on) keeps the pages apart on the shared site,
    // so the title is the only unusual thing about the video.
    const VideoSite::Video video = m_fixture.site().addVideo(QStringLiteral("title%1").arg(++m_videos), title, 65);
    QVERIFY(!video.pageUrl.isEmpty());
    auto manager = sandbox.makeManager({.pause = 200ms});
    QVERIFY(QDir().mkpath(sandbox.save));
    // Taken after the download folder exists, so that folder is not counted as a new entry later.
    const QStringList rootBefore = entriesOf(sandbox.path(QString()));

    QCoro::waitFor(manager->addDownload(video.pageUrl));
    QCOMPARE(manager->downloads().size(), 1);
    // Waits for either outcome, so a row that ends the wrong way fails at the comparison below and
    // not after two minutes of waiting.
    QTRY_VERIFY_WITH_TIMEOUT(manager->downloads().first().text(EntryKey::status) == QLatin1String("Completed")
                                 || manager->downloads().first().text(EntryKey::status) == QLatin1String("Failed"),
                             120000);
    // The status can change before the manager has finished its work, and the folder is examined
    // only once it is idle.
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);

    const DownloadEntry entry = manager->downloads().first();
    if (file.isEmpty()) {
        QCOMPARE(entry.text(EntryKey::status), QStringLiteral("Failed"));
        QVERIFY2(entry.text(u"failureReason").startsWith(failure), qPrintable(entry.text(u"failureReason")));
        // Nothing is left, not even an empty work folder.
        QCOMPARE(everythingUnder(sandbox.save), QStringList{QStringLiteral("QUOR")});
    } else {
        // One whole file directly in the download folder, under a safe name.
        QCOMPARE(entry.text(EntryKey::status), QStringLiteral("Completed"));
        QCOMPARE(everythingUnder(sandbox.save), (QStringList{QStringLiteral("QUOR"), QStringLiteral("QUOR/") + file}));
        // Tests the expected name from the table, which the line above has shown to be the name on
        // the disk.
        QVERIFY2(isSafeFileName(file), qPrintable(file));
        // A name alone would also fit an empty or broken file, so the saved audio has to have a
        // real length.
        QVERIFY(probeDuration(sandbox.save + QStringLiteral("/QUOR/") + file) > 1.0);
    }
    // Nothing beside the download folder either.
    QCOMPARE(entriesOf(sandbox.path(QString())), rootBefore);
}

void TestHostileServers::playlistTitleCannotBreakPaths_data()
{
    addHostileTitles();
}

void TestHostileServers::playlistTitleCannotBreakPaths()
{
    QFETCH(QString, title);
    QFETCH(QString, playlistFolder);
    DownloadSandbox sandbox;
    QVERIFY(sandbox.isReady());
    // The list holds the ordinary video v1, so the title of the playlist is the only hostile part.
    m_fixture.server().setResponse(
        QStringLiteral("/playlist"),
        ok(m_fixture.site().playlistServiceAnswer(title, {QStringLiteral("v1")}), "application/json"));
    auto manager = sandbox.makeManager({.pause = 200ms});
    QVERIFY(QDir().mkpath(sandbox.save));
    const QStringList rootBefore = entriesOf(sandbox.path(QString()));

    QCoro::waitFor(manager->addDownload(PlaylistAddress));
    // Checked first, because first() needs an entry to read.
    QCOMPARE(manager->downloads().size(), 1);
    // Unlike a video title, no playlist title may make the download fail, not even the one of 300
    // characters.
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().first().text(EntryKey::status), QStringLiteral("Completed"), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloading(), 10000);

    // One folder inside the download folder, holding the one file.
    const QString folder = QStringLiteral("QUOR/") + playlistFolder;
    // The file is named after the video, with the space in "First Song" turned into an underscore.
    // The playlist title shapes the folder alone, and that folder is exactly one level deep.
    QCOMPARE(everythingUnder(sandbox.save),
             (QStringList{QStringLiteral("QUOR"), folder, folder + QStringLiteral("/First_Song.mp3")}));
    QCOMPARE(entriesOf(sandbox.path(QString())), rootBefore);
}

QUOR_TEST_MAIN_CORE(TestHostileServers)
#include "test_hostileservers.moc"
