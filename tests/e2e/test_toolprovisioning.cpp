// First-run provisioning of yt-dlp, ffmpeg and ffprobe against a loopback release API and build
// host, ending with tools that really run.

#include "Files.h"
#include "FixtureServer.h"
#include "ReleaseHost.h"
#include "SilentServer.h"
#include "TaskRun.h"
#include "TestEnvironment.h"
#include "base/Platform.h"
#include "tools/ToolProvisioner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

using Stage = QPair<QString, double>;
using Stages = QList<Stage>;

// The stages of a complete run, in order. A failed run is compared with the front part of this
// list: mid(0, 1) when it ended while getting yt-dlp, mid(0, 2) when it ended at the ffmpeg
// archive. The progress values are compared exactly, so a changed fraction or wording in the
// provisioner has to be changed here too.
const Stages AllStages{{QStringLiteral("Downloading Assets..."), 0.1},
                       {QStringLiteral("Setup Environment..."), 0.5},
                       {QStringLiteral("Cleaning up temporary files..."), 0.9},
                       {QStringLiteral("Setup complete!"), 1.0}};

// What one provisioning run showed from outside. An empty error means success; stages keeps what
// stageChanged reported, in the order it arrived, also when the run failed.
struct Outcome
{
    std::optional<QString> error;
    Stages stages;
};

// Lists hidden entries too, and through QDir::System broken links, so that a temporary dot file or
// a dangling link left behind makes a comparison fail. Sorting by name lets callers compare with a
// literal list; a folder that does not exist gives an empty list.
QStringList contents(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs a tool to its end; its standard output, or "<failed>" with the reason.
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // False covers a program that cannot be started as well as one still running after 60 seconds.
    if (!process.waitForStarted() || !process.waitForFinished(60000))
        return "<failed> " + process.errorString().toUtf8();
    // The exit code has a meaning after a normal exit alone, so a crash is ruled out first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "<failed> exit " + QByteArray::number(process.exitCode()) + ": " + process.readAllStandardError();
    return process.readAllStandardOutput();
}

QString toolPath(Platform::Tool tool)
{
    return Platform::toolPath(Platform::toolsFolder(), tool);
}

} // namespace

// Each test begins without a support folder, arranges what m_host serves and what the environment
// says, and then runs a ToolProvisioner. The results are judged by the error, the stages reported,
// the files left on disk and the number of requests m_server counted.
class TestToolProvisioning : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void fromAnEmptySupportFolderToRunnableTools_data();
    void fromAnEmptySupportFolderToRunnableTools();
    void onlyFfprobeMissingFetchesAllThree();
    void releaseWithoutTheExactAsset_data();
    void releaseWithoutTheExactAsset();
    void untrustedDownloadIsRefused_data();
    void untrustedDownloadIsRefused();
    void corruptArchiveFailsAfterHalfway();
    void installedToolsAreLinkedInstead_data();
    void installedToolsAreLinkedInstead();
    void stalledLookupFails();
    void installedToolsTakeThePlaceOfFetchedOnes_data();
    void installedToolsTakeThePlaceOfFetchedOnes();

private:
    Outcome provision(ToolProvisioner::Options options);
    // The variant for tests about downloading. With system tools allowed, an ffmpeg and ffprobe
    // installed on the machine could be linked, and the archive under test would not be requested.
    Outcome provision()
    {
        ToolProvisioner::Options options;
        options.useSystemTools = false;
        return provision(options);
    }

    FixtureServer m_server;
    // Built from m_server, so it has to stay declared after it: members are constructed in the
    // order of their declaration.
    ReleaseHost m_host{m_server};
    // The folder around m_tools. After a successful run it holds nothing but "binaries"; the
    // downloaded archive lies in it, beside the tools folder, while it is needed.
    QString m_support;
    QString m_tools;
};

void TestToolProvisioning::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    QVERIFY(m_server.start());
    QVERIFY(m_host.prepare());
    m_tools = Platform::toolsFolder();
    m_support = Platform::supportFolder();
}

// Undoes what the test before changed. Tests replace the release, the checksum list, the archive
// and its digest file, and overwrite environment variables, so the host is prepared and the
// environment applied again, with the archive digest pinned. The request log is emptied because
// tests compare exact counts. Removing a support folder that is already missing counts as success.
void TestToolProvisioning::init()
{
    QVERIFY(QDir(m_support).removeRecursively());
    QVERIFY(m_host.prepare());
    m_host.applyEnvironment(true);
    m_server.clearRequests();
}

Outcome TestToolProvisioning::provision(ToolProvisioner::Options options)
{
    Outcome outcome;
    ToolProvisioner provisioner(options);
    // The lambda writes into outcome by reference. The provisioner is declared after outcome and
    // so destroyed before it, which leaves no time when a signal could reach a dead object.
    connect(&provisioner, &ToolProvisioner::stageChanged, this, [&outcome](const QString &text, double progress) {
        outcome.stages.append({text, progress});
    });
    // errorOf runs the coroutine to its end and turns a failure into text, so a test can compare
    // the message instead of catching an exception.
    outcome.error = errorOf(provisioner._setupExecutables(m_tools, toolPath(Platform::Tool::YtDlp)));
    return outcome;
}

// The two rows cover both sources of each digest. In the first, yt-dlp's digest stands in the
// release answer and the archive's in the environment; in the second, both have to be fetched as
// separate files.
void TestToolProvisioning::fromAnEmptySupportFolderToRunnableTools_data()
{
    QTest::addColumn<bool>("digestMember");
    QTest::addColumn<bool>("pinArchiveDigest");
    QTest::newRow("asset digest, pinned archive digest") << true << true;
    QTest::newRow("checksum list, digest file beside the archive") << false << false;
}

void TestToolProvisioning::fromAnEmptySupportFolderToRunnableTools()
{
    QFETCH(bool, digestMember);
    QFETCH(bool, pinArchiveDigest);
    if (!digestMember) {
        ReleaseHost::Asset asset = m_host.ytDlpAsset();
        asset.digest.reset();
        // Another build comes first in the release, so taking the first asset, or one whose name
        // merely begins with yt-dlp, would fetch the wrong file.
        m_host.setRelease({{QStringLiteral("yt-dlp.exe"), QStringLiteral("/releases/download/2024.08.06/yt-dlp.exe")},
                           asset,
                           {QStringLiteral("SHA2-256SUMS"), m_host.checksumsPath()}});
        // The first line carries a well-formed digest (64 times "a") for the other build. The run
        // succeeds only if the digest is taken from the line that names the wanted asset, here the
        // second.
        m_host.setChecksums(QByteArray(64, 'a') + "  yt-dlp.exe\n" + ReleaseHost::sha256(m_host.ytDlp()).toLatin1()
                            + "  " + m_host.assetName().toLatin1() + "\n");
    }
    // init() has pinned the archive digest already; the second row takes that back, which makes
    // the provisioner ask for the .sha256 file.
    m_host.applyEnvironment(pinArchiveDigest);
    QVERIFY(!QFileInfo::exists(m_support));
    // Starts before the run, so that the check at the end, which expects no lines under "quor",
    // covers all of it.
    ConsoleCapture console;

    const Outcome outcome = provision();

    QVERIFY2(!outcome.error, qPrintable(*outcome.error));
    QCOMPARE(outcome.stages, AllStages);
    // No archive, digest file or other temporary file may remain beside the tools folder.
    QCOMPARE(contents(m_support), QStringList{QStringLiteral("binaries")});
    QCOMPARE(contents(m_tools),
             (QStringList{QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"), QStringLiteral("yt-dlp")}));
    for (const auto tool : {Platform::Tool::YtDlp, Platform::Tool::Ffmpeg, Platform::Tool::Ffprobe}) {
        const QFileInfo info(toolPath(tool));
        QVERIFY2(!info.isSymLink() && info.isFile() && info.isExecutable(), qPrintable(info.filePath()));
    }
    // Compared byte for byte with the sources: yt-dlp with what the host served, ffmpeg and
    // ffprobe with the machine's own copies, which the served archive is expected to contain.
    QCOMPARE(readFile(toolPath(Platform::Tool::YtDlp)), m_host.ytDlp());
    QCOMPARE(readFile(toolPath(Platform::Tool::Ffmpeg)), readFile(QStringLiteral("/usr/bin/ffmpeg")));
    QCOMPARE(readFile(toolPath(Platform::Tool::Ffprobe)), readFile(QStringLiteral("/usr/bin/ffprobe")));

    const QByteArray version = runTool(toolPath(Platform::Tool::YtDlp), {QStringLiteral("--version")});
    // yt-dlp's version begins with a date such as 2024.08.06. The pattern is anchored at the
    // start, so the "<failed>" text of runTool cannot match.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2}")).match(QString::fromUtf8(version)).hasMatch(),
        version.constData());
    QVERIFY2(runTool(toolPath(Platform::Tool::Ffmpeg), {QStringLiteral("-version")}).startsWith("ffmpeg version"),
             "ffmpeg does not run");
    QVERIFY2(runTool(toolPath(Platform::Tool::Ffprobe), {QStringLiteral("-version")}).startsWith("ffprobe version"),
             "ffprobe does not run");

    // One request per download, so nothing is fetched twice. The two digest files are requested
    // just when the digest is not known otherwise: in the first row 0 and 0 times, in the second 1
    // and 1.
    QCOMPARE(m_server.requestCount(m_host.lookupPath()), 1);
    QCOMPARE(m_server.requestCount(m_host.assetPath()), 1);
    QCOMPARE(m_server.requestCount(m_host.archivePath()), 1);
    QCOMPARE(m_server.requestCount(m_host.checksumsPath()), digestMember ? 0 : 1);
    QCOMPARE(m_server.requestCount(m_host.archivePath() + QStringLiteral(".sha256")), pinArchiveDigest ? 0 : 1);
    QCOMPARE(console.lines(QStringLiteral("quor")), QStringList());
}

// One missing tool causes a full fetch: the yt-dlp and ffmpeg already present are replaced and not
// kept. Opening such a link for writing would change the file it points to, so the new tool has to
// take the place of the link itself.
void TestToolProvisioning::onlyFfprobeMissingFetchesAllThree()
{
    // The old tools are links to files elsewhere; those files must survive untouched.
    QTemporaryDir elsewhere;
    QVERIFY(QDir().mkpath(m_tools));
    for (const QString &name : {QStringLiteral("yt-dlp"), QStringLiteral("ffmpeg")}) {
        QVERIFY(writeFile(elsewhere.filePath(name), "old " + name.toUtf8()));
        QVERIFY(QFile::link(elsewhere.filePath(name), QDir(m_tools).filePath(name)));
    }

    const Outcome outcome = provision();

    QVERIFY2(!outcome.error, qPrintable(*outcome.error));
    QCOMPARE(outcome.stages, AllStages);
    QCOMPARE(contents(m_tools),
             (QStringList{QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"), QStringLiteral("yt-dlp")}));
    QVERIFY(!QFileInfo(toolPath(Platform::Tool::YtDlp)).isSymLink());
    QVERIFY(!QFileInfo(toolPath(Platform::Tool::Ffmpeg)).isSymLink());
    QCOMPARE(readFile(toolPath(Platform::Tool::YtDlp)), m_host.ytDlp());
    QCOMPARE(readFile(toolPath(Platform::Tool::Ffmpeg)), readFile(QStringLiteral("/usr/bin/ffmpeg")));
    QCOMPARE(readFile(toolPath(Platform::Tool::Ffprobe)), readFile(QStringLiteral("/usr/bin/ffprobe")));
    // The content written above is still there, so the links were replaced and not written
    // through.
    QCOMPARE(readFile(elsewhere.filePath(QStringLiteral("yt-dlp"))), QByteArray("old yt-dlp"));
    QCOMPARE(readFile(elsewhere.filePath(QStringLiteral("ffmpeg"))), QByteArray("old ffmpeg"));
}

void TestToolProvisioning::releaseWithoutTheExactAsset_data()
{
    QTest::addColumn<QStringList>("names");
    const QString name = Platform::ytDlpReleaseAssetName();
    // Near misses: names of other platforms' builds, and the right name with a suffix. A search by
    // prefix or by part of the name would accept at least one of them.
    QTest::newRow("only other builds") << QStringList{QStringLiteral("yt-dlp"), QStringLiteral("yt-dlp.exe"),
                                                      QStringLiteral("yt-dlp_macos"), name + QStringLiteral(".zip"),
                                                      QStringLiteral("SHA2-256SUMS")};
    // The right letters in the wrong case, once throughout and once in the first letter, because
    // the comparison has to respect case.
    QTest::newRow("only in other letter case") << QStringList{name.toUpper(), name.left(1).toUpper() + name.mid(1)};
    QTest::newRow("no assets at all") << QStringList{};
}

void TestToolProvisioning::releaseWithoutTheExactAsset()
{
    QFETCH(QStringList, names);
    QList<ReleaseHost::Asset> assets;
    // Every wrongly named asset leads to the genuine file and carries its correct digest. The name
    // is therefore the sole reason to refuse it; a looser match would let the run succeed and the
    // test fail.
    for (const QString &name : names)
        assets.append({name, m_host.assetPath(), m_host.ytDlpAsset().digest});
    m_host.setRelease(assets);

    const Outcome outcome = provision();

    QCOMPARE(outcome.error,
             std::optional<QString>(QStringLiteral("Exception: ") + Platform::ytDlpReleaseAssetName()
                                    + QStringLiteral(" not found")));
    // The first stage is reported before the asset is looked for, so it is seen even though
    // nothing gets downloaded.
    QCOMPARE(outcome.stages, AllStages.mid(0, 1));
    QCOMPARE(contents(m_tools), QStringList());
    QCOMPARE(m_server.requestCount(m_host.assetPath()), 0);
}

// The breakage texts select the branch in the test and must match it letter for letter. A text
// without a branch breaks nothing, and the row then fails because provisioning succeeds.
// stagesSeen tells which download is refused: 1 for yt-dlp, 2 for the archive, by which time
// yt-dlp is already installed.
void TestToolProvisioning::untrustedDownloadIsRefused_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("error"); // the error names the download's address and says this
    QTest::addColumn<int>("stagesSeen");
    QTest::newRow("yt-dlp: no digest member, no checksum list") << "no asset digest"
                                                                << "no trusted SHA-256 digest" << 1;
    QTest::newRow("yt-dlp: checksum list without its line") << "checksums without the asset"
                                                            << "no trusted SHA-256 digest" << 1;
    QTest::newRow("yt-dlp: wrong digest member") << "wrong asset digest"
                                                 << "does not match" << 1;
    QTest::newRow("archive: nothing pinned, no digest file") << "no archive digest"
                                                             << "no trusted SHA-256 digest" << 2;
    QTest::newRow("archive: nothing pinned, digest file is an error page") << "archive digest file garbage"
                                                                           << "holds none" << 2;
    QTest::newRow("archive: wrong pinned digest") << "wrong archive digest"
                                                  << "does not match" << 2;
}

void TestToolProvisioning::untrustedDownloadIsRefused()
{
    QFETCH(QString, breakage);
    QFETCH(QString, error);
    QFETCH(int, stagesSeen);
    ReleaseHost::Asset asset = m_host.ytDlpAsset();
    // The address the error has to name. The archive is the default; the branches that break
    // yt-dlp's digest set the asset's address instead.
    QString refused = m_server.url(m_host.archivePath());
    if (breakage == QLatin1String("no asset digest") || breakage == QLatin1String("checksums without the asset")) {
        asset.digest.reset();
        QList<ReleaseHost::Asset> assets{asset};
        if (breakage == QLatin1String("checksums without the asset")) {
            assets.append({QStringLiteral("SHA2-256SUMS"), m_host.checksumsPath()});
            // The digest is the correct one for the served file, but it stands beside another
            // name. Accepting any matching digest in the list would wrongly pass.
            m_host.setChecksums(ReleaseHost::sha256(m_host.ytDlp()).toLatin1() + "  yt-dlp.exe\n");
        }
        m_host.setRelease(assets);
        refused = m_server.url(m_host.assetPath());
    } else if (breakage == QLatin1String("wrong asset digest")) {
        // Well-formed, but the digest of other bytes, so the refusal comes from the comparison and
        // not from parsing.
        asset.digest = QStringLiteral("sha256:") + ReleaseHost::sha256("another build");
        m_host.setRelease({asset});
        refused = m_server.url(m_host.assetPath());
    } else if (breakage == QLatin1String("no archive digest")) {
        // The pin set by init() has to go first; with it in place the digest file would not be
        // needed, and its absence would go unnoticed. The same holds for the next branch.
        m_host.applyEnvironment(false);
        m_host.setArchiveDigestFile(std::nullopt);
    } else if (breakage == QLatin1String("archive digest file garbage")) {
        m_host.applyEnvironment(false);
        m_host.setArchiveDigestFile("<html>Rate limited</html>");
    } else if (breakage == QLatin1String("wrong archive digest")) {
        // Replaces the pinned value while the host goes on serving the genuine archive.
        qputenv("QUOR_FFMPEG_ARCHIVE_SHA256", ReleaseHost::sha256("another archive").toLatin1());
    }

    const Outcome outcome = provision();

    QVERIFY2(outcome.error, "an unchecked download was accepted");
    // Both parts are needed: the address shows that the intended download was refused, the text
    // that it was for the intended reason.
    QVERIFY2(outcome.error->contains(refused) && outcome.error->contains(error), qPrintable(*outcome.error));
    QCOMPARE(outcome.stages, AllStages.mid(0, stagesSeen));
    // Nothing unchecked is left anywhere: yt-dlp only once it passed, and never the archive.
    QCOMPARE(contents(m_support), QStringList{QStringLiteral("binaries")});
    QCOMPARE(contents(m_tools), stagesSeen == 1 ? QStringList() : QStringList{QStringLiteral("yt-dlp")});
}

void TestToolProvisioning::corruptArchiveFailsAfterHalfway()
{
    // The first third of the real archive followed by 4096 filler bytes. The beginning is intact,
    // so the file starts out like a proper archive and breaks off further in.
    const QByteArray corrupt = m_host.archive().left(m_host.archive().size() / 3) + QByteArray(4096, '\x5a');
    m_host.setArchive(corrupt);
    // Pinning the digest of the damaged bytes lets them pass the digest check. Otherwise the run
    // would end there with "does not match" and the unpacking would not be reached.
    qputenv("QUOR_FFMPEG_ARCHIVE_SHA256", ReleaseHost::sha256(corrupt).toLatin1());

    const Outcome outcome = provision();

    QVERIFY2(outcome.error && outcome.error->startsWith(QLatin1String("Cannot read the archive ")),
             qPrintable(outcome.error.value_or(QStringLiteral("succeeded"))));
    QCOMPARE(outcome.stages, AllStages.mid(0, 2));
    // An archive that matched its digest but could not be read stays on disk, unchanged, beside
    // the tools folder.
    QCOMPARE(readFile(m_tools + QStringLiteral(".tar.xz")), corrupt);
    QVERIFY(runTool(toolPath(Platform::Tool::YtDlp), {QStringLiteral("--version")}).size() >= 10);
    QVERIFY(!QFileInfo::exists(toolPath(Platform::Tool::Ffprobe)));
    // No half-written file under a .part name may remain from the interrupted unpacking.
    QCOMPARE(contents(m_tools).filter(QStringLiteral(".part")), QStringList());
}

// ffmpeg and ffprobe are linked as a pair or not at all. With just one of them installed, both
// come from the archive.
void TestToolProvisioning::installedToolsAreLinkedInstead_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::newRow("both installed") << QStringList{QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")};
    QTest::newRow("only ffmpeg installed") << QStringList{QStringLiteral("ffmpeg")};
}

void TestToolProvisioning::installedToolsAreLinkedInstead()
{
    QFETCH(QStringList, installed);
    QTemporaryDir system;
    // The temporary folder plays the system's tool folder. Its entries are links to the real
    // programs, so the tools can be run at the end while the test decides which of them count as
    // installed.
    for (const QString &name : installed)
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/") + name, system.filePath(name)));
    // A stale ffmpeg in the tools folder is replaced either way.
    QVERIFY(QDir().mkpath(m_tools) && writeFile(toolPath(Platform::Tool::Ffmpeg), "stale"));
    ToolProvisioner::Options options;
    options.systemToolFolders = {system.path()};

    const Outcome outcome = provision(options);

    QVERIFY2(!outcome.error, qPrintable(*outcome.error));
    QCOMPARE(outcome.stages, AllStages);
    // Two names mean links and no archive request; one name means one archive request and two
    // regular files.
    const bool linked = installed.size() == 2;
    QCOMPARE(m_server.requestCount(m_host.archivePath()), linked ? 0 : 1);
    for (const auto tool : {Platform::Tool::Ffmpeg, Platform::Tool::Ffprobe}) {
        const QFileInfo info(toolPath(tool));
        QCOMPARE(info.isSymLink(), linked);
        // symLinkTarget() follows a single step, so the expected target is the entry in the
        // temporary folder and not the program in /usr/bin behind it.
        if (linked)
            QCOMPARE(info.symLinkTarget(), system.filePath(Platform::toolFileName(tool)));
    }
    QVERIFY(runTool(toolPath(Platform::Tool::Ffmpeg), {QStringLiteral("-version")}).startsWith("ffmpeg version"));
    QVERIFY(runTool(toolPath(Platform::Tool::Ffprobe), {QStringLiteral("-version")}).startsWith("ffprobe version"));
    QCOMPARE(contents(m_support), QStringList{QStringLiteral("binaries")});
}

void TestToolProvisioning::stalledLookupFails()
{
    // The header promises 5000 bytes, but the body stops after the 11 bytes of {"assets":[ and the
    // connection stays silent. The answer has begun, so a limit on the wait for the first byte
    // alone would not end this lookup.
    SilentServer silent(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 5000\r\n\r\n{\"assets\":[");
    QVERIFY(silent.isListening());
    // Has to come after init(), whose applyEnvironment() prepares the environment for m_host; this
    // sends the lookup to the silent server instead.
    qputenv("QUOR_RELEASE_API_URL", silent.url(QString()).toUtf8());
    ToolProvisioner::Options options;
    options.useSystemTools = false;
    // Keeps the test short and fixes the message below: 500 ms appear there as "0.5 seconds".
    options.stallTimeout = 500ms;

    const Outcome outcome = provision(options);

    QCOMPARE(
        outcome.error,
        std::optional<QString>(QStringLiteral("No data arrived from %1 for 0.5 seconds; the transfer was given up.")
                                   .arg(silent.url(QStringLiteral("/repos/yt-dlp/yt-dlp/releases/latest")))));
    QCOMPARE(outcome.stages, AllStages.mid(0, 1));
}

void TestToolProvisioning::installedToolsTakeThePlaceOfFetchedOnes_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<bool>("useSystemTools");
    QTest::addColumn<bool>("offered");
    // In order of name, because the test compares this list directly with contents(), which sorts
    // by name.
    const QStringList all{QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"), QStringLiteral("yt-dlp")};
    QTest::newRow("all three installed") << all << true << true;
    // mid(0, 2) leaves ffmpeg and ffprobe; the next row takes entries 0 and 2, ffmpeg and yt-dlp.
    // Installed tools are offered only as a complete set of three, and not even then when the
    // options rule them out, as in the last row.
    QTest::newRow("yt-dlp not installed") << all.mid(0, 2) << true << false;
    QTest::newRow("ffprobe not installed") << QStringList{all.at(0), all.at(2)} << true << false;
    QTest::newRow("system tools not to be used") << all << false << false;
}

// Calls the provisioner's two steps directly and not through provision(): installedTools() says
// whether there is a full set, and useInstalledTools() then puts links to it into the tools
// folder. No download is involved.
void TestToolProvisioning::installedToolsTakeThePlaceOfFetchedOnes()
{
    QFETCH(QStringList, installed);
    QFETCH(bool, useSystemTools);
    QFETCH(bool, offered);
    QTemporaryDir system;
    for (const QString &name : installed)
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/") + name, system.filePath(name)));
    // What a failed fetch left: a yt-dlp that came before, and the archive.
    QVERIFY(QDir().mkpath(m_tools) && writeFile(toolPath(Platform::Tool::YtDlp), "fetched before"));
    QVERIFY(writeFile(m_tools + QStringLiteral(".tar.xz"), "part of an archive"));
    ToolProvisioner::Options options;
    options.useSystemTools = useSystemTools;
    options.systemToolFolders = {system.path()};
    ToolProvisioner provisioner(options);

    const std::optional<SystemTools::Found> found = provisioner.installedTools(m_tools);

    QCOMPARE(found.has_value(), offered);
    // Without an offer there is nothing to dereference in found, and no links to check.
    if (!offered)
        return;
    // This call is made outside errorOf, so an exception is caught here to make the test fail with
    // its text.
    try {
        provisioner.useInstalledTools(m_tools, *found);
    } catch (const std::exception &error) {
        QFAIL(qPrintable(errorText(error)));
    }
    // The archive left beside the tools folder has to be gone as well.
    QCOMPARE(contents(m_support), QStringList{QStringLiteral("binaries")});
    QCOMPARE(contents(m_tools), installed);
    for (const auto tool : {Platform::Tool::YtDlp, Platform::Tool::Ffmpeg, Platform::Tool::Ffprobe}) {
        const QFileInfo info(toolPath(tool));
        // For yt-dlp this also shows that the regular file written above was replaced by a link.
        QVERIFY(info.isSymLink());
        QCOMPARE(info.symLinkTarget(), system.filePath(Platform::toolFileName(tool)));
    }
    QVERIFY(runTool(toolPath(Platform::Tool::YtDlp), {QStringLiteral("--version")}).size() >= 10);
    QVERIFY(runTool(toolPath(Platform::Tool::Ffprobe), {QStringLiteral("-version")}).startsWith("ffprobe version"));
}

QUOR_TEST_MAIN_CORE(TestToolProvisioning)
#include "test_toolprovisioning.moc"
