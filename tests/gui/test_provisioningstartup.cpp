// The start-up screen provisioning the tools from a loopback release API and build host, on the
// offscreen platform: from an empty support folder to the main window, or to a failure that stays.

#include "FixtureServer.h"
#include "ReleaseHost.h"
#include "TestMainGui.h"
#include "app/Navigator.h"
#include "app/QuorApp.h"
#include "base/Platform.h"
#include "screens/DashboardScreen.h"
#include "screens/LoaderScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

QStringList contents(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

int exitCodeOf(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

} // namespace

class TestProvisioningStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void emptySupportFolderEndsInTheMainWindow_data();
    void emptySupportFolderEndsInTheMainWindow();
    void corruptArchiveStaysAtHalfway();

private:
    // Leaves only an empty folder on PATH, so no ffmpeg is installed as far as the application sees.
    void hideInstalledTools() { qputenv("PATH", QFile::encodeName(m_emptyFolder.path())); }

    FixtureServer m_server;
    ReleaseHost m_host{m_server};
    QByteArray m_path;
    QTemporaryDir m_emptyFolder;
};

void TestProvisioningStartup::initTestCase()
{
    QuorApp::configureApplication(*qApp);
    m_path = qgetenv("PATH");
    QVERIFY(m_emptyFolder.isValid());
    QVERIFY(m_server.start());
}

void TestProvisioningStartup::init()
{
    QVERIFY(QDir(Platform::supportFolder()).removeRecursively());
    QVERIFY(m_host.prepare());
    m_host.applyEnvironment(true);
}

void TestProvisioningStartup::cleanup()
{
    qputenv("PATH", m_path);
}

void TestProvisioningStartup::emptySupportFolderEndsInTheMainWindow_data()
{
    QTest::addColumn<bool>("installedTools");
    QTest::newRow("ffmpeg installed: linked") << true;
    QTest::newRow("no ffmpeg installed: unpacked from the archive") << false;
}

void TestProvisioningStartup::emptySupportFolderEndsInTheMainWindow()
{
    QFETCH(bool, installedTools);
    if (!installedTools)
        hideInstalledTools();
    const QString tools = Platform::toolsFolder();
    QVERIFY(!QFileInfo::exists(tools));

    QuorApp app;
    auto *loader = qobject_cast<LoaderScreen *>(app.navigator()->currentScreen());
    QVERIFY(loader);
    QSignalSpy finished(loader, &LoaderScreen::initializationFinished);
    app.show();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<DashboardScreen *>(app.navigator()->currentScreen()), 120000);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(app.navigator()->count(), 1);

    // The main window may keep files of its own in the support folder; the archive is not among them.
    QCOMPARE(contents(Platform::supportFolder()).filter(QStringLiteral("binaries")),
             QStringList{QStringLiteral("binaries")});
    QCOMPARE(contents(tools),
             (QStringList{QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"), QStringLiteral("yt-dlp")}));
    QCOMPARE(QFileInfo(Platform::toolPath(tools, Platform::Tool::Ffmpeg)).isSymLink(), installedTools);
    QCOMPARE(m_server.requestCount(m_host.archivePath()) > 0, !installedTools);
    QCOMPARE(exitCodeOf(Platform::toolPath(tools, Platform::Tool::YtDlp), {QStringLiteral("--version")}), 0);
    QCOMPARE(exitCodeOf(Platform::toolPath(tools, Platform::Tool::Ffmpeg), {QStringLiteral("-version")}), 0);
    QCOMPARE(exitCodeOf(Platform::toolPath(tools, Platform::Tool::Ffprobe), {QStringLiteral("-version")}), 0);
    m_server.clearRequests();
}

void TestProvisioningStartup::corruptArchiveStaysAtHalfway()
{
    hideInstalledTools();
    const QByteArray corrupt = "This is not an archive.\n";
    m_host.setArchive(corrupt);
    qputenv("QUOR_FFMPEG_ARCHIVE_SHA256", ReleaseHost::sha256(corrupt).toLatin1());

    QuorApp app;
    auto *loader = qobject_cast<LoaderScreen *>(app.navigator()->currentScreen());
    QSignalSpy finished(loader, &LoaderScreen::initializationFinished);
    app.show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);

    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(app.navigator()->currentScreen(), loader);
    const QString prefix = QStringLiteral("Error during initialization: Cannot read the archive ");
    QVERIFY2(loader->statusText().startsWith(prefix), qPrintable(loader->statusText()));
    QCOMPARE(loader->progress(), 0.5);
    QCOMPARE(loader->findChild<QLabel *>(QStringLiteral("percentage"))->text(), QStringLiteral("50%"));
    const QString tools = Platform::toolsFolder();
    QVERIFY(QFileInfo(Platform::toolPath(tools, Platform::Tool::YtDlp)).isFile());
    QVERIFY(QFileInfo::exists(tools + QStringLiteral(".tar.xz")));
}

QUOR_TEST_MAIN_GUI(TestProvisioningStartup)
#include "test_provisioningstartup.moc"
