// The start-up screen provisioning the tools from a loopback release API and build host, on the
// offscreen platform: from an empty support folder to the main window, or to a failure that says
// in plain words what failed and offers a way on: Retry, or the tools installed on the system.

#include "Files.h"
#include "FixtureServer.h"
#include "ReleaseHost.h"
#include "SilentServer.h"
#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "base/Platform.h"
#include "screens/DashboardScreen.h"
#include "screens/LoaderScreen.h"
#include "widgets/Navigator.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Lists what is in the folder by name, hidden and system entries included, so a leftover temporary
// file makes an exact comparison fail. The names come back sorted, and the lists compared with
// them have to be in the same order. A folder that does not exist gives an empty list.
QStringList contents(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs the program to its end and returns its exit code. A program that cannot be started, runs
// longer than 60 seconds or crashes gives -1, so a comparison with 0 covers those cases too.
int exitCodeOf(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The order matters: the exit status and exit code mean something only once the process has
    // started and finished.
    if (!process.waitForStarted() || !process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    QTcpServer server;
    // 0 stands for failure, as a listening server never reports it.
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    // Read while the server still listens, because serverPort() is 0 after close().
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// The start-up screen's parts, found as a person finds them: by what they show.
struct LoaderParts
{
    // Looks the widgets up by object name. A name that is not found leaves a null pointer, so
    // check complete() before using any of the parts. The pointers are borrowed from the screen
    // and must not be used once it is gone.
    explicit LoaderParts(LoaderScreen *loader)
        : failure(loader->findChild<QLabel *>(QStringLiteral("failure")))
        , status(loader->findChild<QLabel *>(QStringLiteral("status")))
        , spinner(loader->findChild<QWidget *>(QStringLiteral("spinner")))
        , retry(loader->findChild<QPushButton *>(QStringLiteral("retry")))
        , useInstalled(loader->findChild<QPushButton *>(QStringLiteral("useInstalledTools")))
    {
    }
    bool complete() const { return failure && status && spinner && retry && useInstalled; }
    // True only while the spinner is on screen and its child timer is running; a spinner that is
    // shown but stands still does not count. Needs a spinner that was found, as the pointer is not
    // checked here.
    bool spinnerTurns() const
    {
        const QTimer *timer = spinner->findChild<QTimer *>();
        return spinner->isVisible() && timer && timer->isActive();
    }

    QLabel *failure;
    QLabel *status;
    QWidget *spinner;
    QPushButton *retry;
    QPushButton *useInstalled;
};

} // namespace

// The tests share one server, one release host and the process environment. init() sets the
// starting point before each data row and cleanup() puts PATH back after it, so a row can break
// the host, the variables or the support folder without undoing it itself.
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
    void failureSaysWhatFailedAndOffersRetry_data();
    void failureSaysWhatFailedAndOffersRetry();
    void retryAfterTheHostAnswersOpensTheMainWindow();
    void installedToolsOpenTheMainWindow_data();
    void installedToolsOpenTheMainWindow();
    void noFfmpegAndNoArchiveAsksForThePackage();

private:
    // Shows the application and waits until its start-up screen has ended on a failure.
    bool showUntilFailure(QuorApp &app, QSignalSpy &finished);

    // Leaves only an empty folder on PATH, so no ffmpeg is installed as far as the application sees.
    void hideInstalledTools() { qputenv("PATH", QFile::encodeName(m_emptyFolder.path())); }

    // Declared before the release host, which is constructed with a reference to it; members are
    // built in this order and destroyed in reverse.
    FixtureServer m_server;
    ReleaseHost m_host{m_server};
    // PATH as it was before any test replaced it.
    QByteArray m_path;
    // Lives as long as the test object, so that a PATH pointing at it names a real folder with
    // nothing in it.
    QTemporaryDir m_emptyFolder;
};

void TestProvisioningStartup::initTestCase()
{
    QuorApp::configureApplication(*qApp);
    // Has to be read before the first hideInstalledTools(), or the emptied PATH would be what
    // cleanup() restores.
    m_path = qgetenv("PATH");
    // Without a valid folder path() is empty, and hideInstalledTools() would set an empty PATH
    // instead of one naming an empty folder.
    QVERIFY(m_emptyFolder.isValid());
    QVERIFY(m_server.start());
}

// Runs before each data row, not just once per test function. Removing a support folder that does
// not exist counts as success, so the first run on a new machine passes as well.
void TestProvisioningStartup::init()
{
    QVERIFY(QDir(Platform::supportFolder()).removeRecursively());
    // Tests change the host's answers and the QUOR_ variables, and cleanup() puts back only PATH,
    // so each row relies on these calls for its starting point.
    QVERIFY(m_host.prepare());
    m_host.applyEnvironment(true);
    // Request counts are compared with exact numbers later on, so they must start from zero in
    // each row.
    m_server.clearRequests();
}

// Qt Test calls this after a failed row too, so a PATH hidden by one test does not reach the next.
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

// Follows one start-up from the first frame to the main window, then checks what is left on disk.
// The row decides where ffmpeg comes from: a link to the installed one, or the archive when PATH
// is empty.
void TestProvisioningStartup::emptySupportFolderEndsInTheMainWindow()
{
    QFETCH(bool, installedTools);
    if (!installedTools)
        hideInstalledTools();
    const QString tools = Platform::toolsFolder();
    // The test proves nothing unless the tools folder is missing at the start.
    QVERIFY(!QFileInfo::exists(tools));

    QuorApp app;
    auto *loader = qobject_cast<LoaderScreen *>(app.navigator()->currentScreen());
    QVERIFY(loader);
    // Connected before show(), because the start-up can end inside that call and its signal would
    // be missed.
    QSignalSpy finished(loader, &LoaderScreen::initializationFinished);
    app.show();
    // There is work to show from the first frame: the spinner and the stage, nothing of a failure.
    const LoaderParts parts(loader);
    QVERIFY(parts.complete());
    // isHidden() asks about the widget's own state, not whether its window is on screen yet, so
    // these checks need no waiting.
    QVERIFY(!parts.spinner->isHidden());
    QVERIFY(!parts.status->isHidden());
    QVERIFY(!parts.status->text().isEmpty());
    QVERIFY(parts.failure->isHidden());
    QVERIFY(parts.retry->isHidden());
    // From here on the start-up screen may be gone, so the checks below use neither the loader nor
    // its parts.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<DashboardScreen *>(app.navigator()->currentScreen()), 120000);
    QCOMPARE(finished.size(), 1);
    // One screen in the navigator: the main window took the start-up screen's place and was not
    // stacked on top of it.
    QCOMPARE(app.navigator()->count(), 1);

    // The main window may keep files of its own in the support folder; the archive is not among them.
    QCOMPARE(contents(Platform::supportFolder()).filter(QStringLiteral("binaries")),
             QStringList{QStringLiteral("binaries")});
    // The whole list is compared, so a partial download or an extra unpacked file in the folder
    // fails the test.
    QCOMPARE(contents(tools),
             (QStringList{QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"), QStringLiteral("yt-dlp")}));
    // With ffmpeg installed the entry must be a symbolic link; unpacked from the archive it must
    // not be one.
    QCOMPARE(QFileInfo(Platform::toolPath(tools, Platform::Tool::Ffmpeg)).isSymLink(), installedTools);
    // Compares two truth values. With the tools installed the archive must have had 0 requests, so
    // "0 > 0" is false and matches; without them at least one request is expected.
    QCOMPARE(m_server.requestCount(m_host.archivePath()) > 0, !installedTools);
    // Running the tools shows that they are executable and complete, which their names alone do
    // not. yt-dlp takes the option with two dashes, ffmpeg and ffprobe with one.
    QCOMPARE(exitCodeOf(Platform::toolPath(tools, Platform::Tool::YtDlp), {QStringLiteral("--version")}), 0);
    QCOMPARE(exitCodeOf(Platform::toolPath(tools, Platform::Tool::Ffmpeg), {QStringLiteral("-version")}), 0);
    QCOMPARE(exitCodeOf(Platform::toolPath(tools, Platform::Tool::Ffprobe), {QStringLiteral("-version")}), 0);
    m_server.clearRequests();
}

// Serves an archive that passes the checksum but cannot be unpacked, and checks that the progress
// stays where the start-up stopped.
void TestProvisioningStartup::corruptArchiveStaysAtHalfway()
{
    // With ffmpeg on PATH it would be linked and the archive not requested at all.
    hideInstalledTools();
    const QByteArray corrupt = "This is not an archive.\n";
    m_host.setArchive(corrupt);
    // The expected digest is that of the corrupt bytes. Otherwise the start-up would already fail
    // on the checksum, and the reading of the archive would not be reached.
    qputenv("QUOR_FFMPEG_ARCHIVE_SHA256", ReleaseHost::sha256(corrupt).toLatin1());

    QuorApp app;
    auto *loader = qobject_cast<LoaderScreen *>(app.navigator()->currentScreen());
    QSignalSpy finished(loader, &LoaderScreen::initializationFinished);
    app.show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);

    // The signal's first argument says whether the start-up succeeded.
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(app.navigator()->currentScreen(), loader);
    const QString prefix = QStringLiteral("Error during initialization: Cannot read the archive ");
    QVERIFY2(loader->statusText().startsWith(prefix), qPrintable(loader->statusText()));
    // Half of the work was done: yt-dlp is in place, while ffmpeg is not, as its archive could not
    // be read. Both the value and the label must stay there and neither jump to the end nor fall
    // back to 0.
    QCOMPARE(loader->progress(), 0.5);
    QCOMPARE(loader->findChild<QLabel *>(QStringLiteral("percentage"))->text(), QStringLiteral("50%"));
    const QString tools = Platform::toolsFolder();
    QVERIFY(QFileInfo(Platform::toolPath(tools, Platform::Tool::YtDlp)).isFile());
    // The archive stays beside the tools folder after this failure; after a successful start-up it
    // is gone.
    QVERIFY(QFileInfo::exists(tools + QStringLiteral(".tar.xz")));
}

// The caller connects the spy before calling this. Returns true only if exactly one result arrived
// and it was a failure; a success, a second result or a wait of more than 120 seconds gives false.
bool TestProvisioningStartup::showUntilFailure(QuorApp &app, QSignalSpy &finished)
{
    // A failure found before anything is fetched ends the start-up within show().
    app.show();
    if (!QTest::qWaitForWindowExposed(&app))
        return false;
    // Keyboard focus is reported only for the active window, so the callers' checks of
    // focusWidget() depend on this.
    app.activateWindow();
    if (!QTest::qWaitForWindowActive(&app))
        return false;
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 120000))
        return false;
    return finished.size() == 1 && !finished.constFirst().constFirst().toBool();
}

void TestProvisioningStartup::failureSaysWhatFailedAndOffersRetry_data()
{
    // Each value must be one of the strings compared in the test function; an unknown one would
    // break nothing there, and the start-up would not fail as the row expects.
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("plain");   // "%1": the tools folder
    QTest::addColumn<QString>("details"); // in the full error text
    // Whether the button for the installed tools must be visible next to Retry.
    QTest::addColumn<bool>("offersInstalledTools");
    QTest::newRow("no connection") << "closed port"
                                   << "Could not download yt-dlp: no connection to 127.0.0.1. Check your connection "
                                      "and retry."
                                   << "/repos/yt-dlp/yt-dlp/releases/latest" << true;
    QTest::newRow("HTTP 500") << "lookup 500"
                              << "Could not download yt-dlp: 127.0.0.1 answered with HTTP error 500. Retry in a while."
                              << "/repos/yt-dlp/yt-dlp/releases/latest" << true;
    QTest::newRow("no data in time") << "stall"
                                     << "Could not download yt-dlp: 127.0.0.1 did not answer in time. Check your "
                                        "connection and retry."
                                     << "No data arrived from" << true;
    QTest::newRow("yt-dlp digest mismatch") << "wrong asset digest"
                                            << "Could not download yt-dlp: the download did not match its published "
                                               "checksum, so it was not used. Retry in a while."
                                            << "does not match its trusted SHA-256 digest" << true;
    // The offer is missing because this row empties PATH, so there is no installed ffmpeg to use.
    QTest::newRow("ffmpeg archive digest mismatch, nothing installed")
        << "wrong archive digest"
        << "Could not download ffmpeg: the download did not match its published checksum, so it was not used. Retry "
           "in a while."
        << "does not match its trusted SHA-256 digest" << false;
    // A row with an expected path in it: the test replaces "%1", since the tools folder is not
    // written into the table.
    QTest::newRow("tools folder cannot be written")
        << "file in the folder's place"
        << "Could not set up the tools: the tools folder %1 cannot be written. Make sure it can be (its permissions, "
           "free space), then Retry."
        << "could not be created" << false;
}

// Breaks one thing per row, starts the application and checks the failure screen: the plain
// message, the full error text, what is announced, the keyboard focus and which buttons are
// offered.
void TestProvisioningStartup::failureSaysWhatFailedAndOffersRetry()
{
    QFETCH(QString, breakage);
    QFETCH(QString, plain);
    QFETCH(QString, details);
    QFETCH(bool, offersInstalledTools);
    QuorApp::Options options;
    // Declared before the application so that it outlives it; a server destroyed earlier would
    // close the connection, which is a different failure from a stall.
    std::unique_ptr<SilentServer> silent;
    if (breakage == QLatin1String("closed port")) {
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        qputenv("QUOR_RELEASE_API_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
    } else if (breakage == QLatin1String("lookup 500")) {
        m_server.setResponse(m_host.lookupPath(), {.status = 500, .contentType = "text/plain", .body = "Oops\n"});
    } else if (breakage == QLatin1String("stall")) {
        // The header promises 5000 bytes but only 11 bytes of body follow, so the reply cannot
        // complete and the stall timeout has to end it.
        silent = std::make_unique<SilentServer>("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n{\"assets\":[");
        QVERIFY(silent->isListening());
        qputenv("QUOR_RELEASE_API_URL", silent->url(QString()).toUtf8());
        // Half a second keeps the row short.
        options.loader.tools.stallTimeout = 500ms;
    } else if (breakage == QLatin1String("wrong asset digest")) {
        ReleaseHost::Asset asset = m_host.ytDlpAsset();
        // A well-formed digest, but of other bytes: the download itself succeeds and only the
        // comparison fails.
        asset.digest = QStringLiteral("sha256:") + ReleaseHost::sha256("another build");
        m_host.setRelease({asset});
    } else if (breakage == QLatin1String("wrong archive digest")) {
        // The archive is fetched only when no ffmpeg is installed, so its wrong digest would go
        // unnoticed without this.
        hideInstalledTools();
        qputenv("QUOR_FFMPEG_ARCHIVE_SHA256", ReleaseHost::sha256("another archive").toLatin1());
    } else if (breakage == QLatin1String("file in the folder's place")) {
        // init() removed the support folder, so it has to exist again before a file can be put
        // where the tools folder belongs.
        QVERIFY(QDir().mkpath(Platform::supportFolder()));
        QVERIFY(writeFile(Platform::toolsFolder(), "not a folder"));
    }
    // arg() on a text without a marker prints a warning, so only the rows that have one are filled
    // in.
    if (plain.contains(QLatin1String("%1")))
        plain = plain.arg(Platform::toolsFolder());
    // What screen readers are told (the offscreen platform has none to hear it).
    QList<QPair<QWidget *, QString>> announced;
    // Keeps the accessible name as it is at the moment of the call, which shows that the text was
    // set before it was announced. The list is captured by reference and is declared before the
    // application, so it outlives it.
    options.loader.announce = [&announced](QWidget *shown) { announced.append({shown, shown->accessibleName()}); };

    QuorApp app(options);
    auto *loader = qobject_cast<LoaderScreen *>(app.navigator()->currentScreen());
    QVERIFY(loader);
    QSignalSpy finished(loader, &LoaderScreen::initializationFinished);
    QVERIFY(showUntilFailure(app, finished));
    const LoaderParts parts(loader);
    QVERIFY(parts.complete());

    // The screen stays, says in plain words what failed and what to do, and stops turning.
    QCOMPARE(app.navigator()->currentScreen(), loader);
    QCOMPARE(loader->failureText(), plain);
    QVERIFY(parts.failure->isVisible());
    QCOMPARE(parts.failure->text(), plain);
    QVERIFY(!parts.spinnerTurns());
    // The full error text is below it, to be read and copied by mouse or keyboard.
    QVERIFY(parts.status->isVisible());
    QVERIFY2(parts.status->text().startsWith(QStringLiteral("Error during initialization: ")),
             qPrintable(parts.status->text()));
    QVERIFY2(parts.status->text().contains(details), qPrintable(parts.status->text()));
    QCOMPARE(parts.status->text(), loader->statusText());
    // testFlags() is true only if both flags are set.
    QVERIFY(parts.status->textInteractionFlags().testFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
    QVERIFY(parts.failure->y() < parts.status->y());
    // Read out to screen readers, and the keyboard is on Retry.
    QCOMPARE(QAccessible::queryAccessibleInterface(parts.failure)->text(QAccessible::Name), plain);
    // Exactly one announcement: a second would make a screen reader repeat itself.
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.constFirst().first, static_cast<QWidget *>(parts.failure));
    QCOMPARE(announced.constFirst().second, plain);
    QVERIFY(parts.retry->isVisible());
    QCOMPARE(QAccessible::queryAccessibleInterface(parts.retry)->text(QAccessible::Name), QStringLiteral("Retry"));
    // Polled, because the focus may arrive only after some events have been handled.
    QTRY_COMPARE(QApplication::focusWidget(), parts.retry);
    QCOMPARE(parts.useInstalled->isVisible(), offersInstalledTools);
    // Still one result: the screen did not start another attempt by itself.
    QCOMPARE(finished.size(), 1);
}

// Fails the first lookup with a 503, lets the host answer properly and presses Retry, all in the
// same application and on the same screen.
void TestProvisioningStartup::retryAfterTheHostAnswersOpensTheMainWindow()
{
    hideInstalledTools(); // ffmpeg comes from the archive, so Retry fetches everything
    m_server.setResponse(m_host.lookupPath(), {.status = 503, .contentType = "text/plain", .body = "Busy\n"});

    QuorApp app;
    auto *loader = qobject_cast<LoaderScreen *>(app.navigator()->currentScreen());
    QSignalSpy finished(loader, &LoaderScreen::initializationFinished);
    QVERIFY(showUntilFailure(app, finished));
    const LoaderParts parts(loader);
    QVERIFY(parts.complete());
    QCOMPARE(loader->failureText(),
             QStringLiteral("Could not download yt-dlp: 127.0.0.1 answered with HTTP error 503. Retry in a while."));
    // PATH is empty, so there are no installed tools to offer.
    QVERIFY(!parts.useInstalled->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), parts.retry);

    // The host answers again; Retry, by keyboard, starts over and reaches the main window.
    m_host.setRelease({m_host.ytDlpAsset()});
    QTest::keyClick(parts.retry, Qt::Key_Space);
    // keyClick() delivers the key before it returns, so these checks see the state right after the
    // press: the old failure must already be cleared and the spinner running, not only once the
    // first reply arrives.
    QVERIFY(parts.spinnerTurns());
    QVERIFY(!parts.retry->isVisible() && !parts.failure->isVisible());
    QVERIFY(loader->failureText().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<DashboardScreen *>(app.navigator()->currentScreen()), 120000);
    // The spy keeps the failure at index 0; the result of Retry is at index 1.
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(1).constFirst().toBool(), true);
    // One lookup got the 503 and one came from Retry. A third would mean that the start-up repeats
    // requests on its own.
    QCOMPARE(m_server.requestCount(m_host.lookupPath()), 2);
    const QString tools = Platform::toolsFolder();
    QCOMPARE(contents(tools),
             (QStringList{QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"), QStringLiteral("yt-dlp")}));
    // The same bytes as the host serves, so this is the download and not a link to or copy of an
    // installed yt-dlp.
    QCOMPARE(readFile(Platform::toolPath(tools, Platform::Tool::YtDlp)), m_host.ytDlp());
    QCOMPARE(exitCodeOf(Platform::toolPath(tools, Platform::Tool::Ffprobe), {QStringLiteral("-version")}), 0);
    QVERIFY(!QFileInfo::exists(tools + QStringLiteral(".tar.xz")));
}

void TestProvisioningStartup::installedToolsOpenTheMainWindow_data()
{
    QTest::addColumn<bool>("copies"); // the installed tools: copies in a folder of their own, or PATH's
    QTest::newRow("the system's tools on PATH") << false;
    QTest::newRow("copies in a folder of their own") << true;
}

// With the release host out of reach, takes the offered installed tools and checks that each entry
// in the tools folder links to the expected program.
void TestProvisioningStartup::installedToolsOpenTheMainWindow()
{
    QFETCH(bool, copies);
    // In alphabetical order, because the list is later compared with the sorted result of
    // contents(); a new name has to keep that order.
    const QStringList names{QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"), QStringLiteral("yt-dlp")};
    // Declared before the application, so the copies exist for as long as it may use the links to
    // them.
    QTemporaryDir installed;
    QuorApp::Options options;
    // Maps each tool's name to the path its link must point to.
    QMap<QString, QString> targets;
    for (const QString &name : names) {
        if (copies) {
            targets[name] = installed.filePath(name);
            // Needs all three tools in /usr/bin on the machine that runs the test.
            QVERIFY(QFile::copy(QStringLiteral("/usr/bin/") + name, targets[name]));
            QVERIFY(QFile::setPermissions(targets[name], QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        } else {
            // Searches PATH, which this test leaves as it is.
            targets[name] = QStandardPaths::findExecutable(name);
            QVERIFY2(!targets[name].isEmpty(), qPrintable(name));
        }
    }
    // The other row leaves the option at its default, so the tools must be found without being
    // told where.
    if (copies)
        options.loader.tools.systemToolFolders = {installed.path()};
    // Offline: the release lookup finds nobody.
    qputenv("QUOR_RELEASE_API_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(closedPort()));

    QuorApp app(options);
    auto *loader = qobject_cast<LoaderScreen *>(app.navigator()->currentScreen());
    QSignalSpy finished(loader, &LoaderScreen::initializationFinished);
    QVERIFY(showUntilFailure(app, finished));
    const LoaderParts parts(loader);
    QVERIFY(parts.complete());
    QVERIFY(parts.useInstalled->isVisible());
    QCOMPARE(QAccessible::queryAccessibleInterface(parts.useInstalled)->text(QAccessible::Name),
             QStringLiteral("Use the installed tools"));
    QVERIFY(!QAccessible::queryAccessibleInterface(parts.useInstalled)->text(QAccessible::Description).isEmpty());

    // By keyboard alone: from Retry, Tab reaches the installed tools, and Space takes them.
    QTRY_COMPARE(QApplication::focusWidget(), parts.retry);
    QTest::keyClick(parts.retry, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), parts.useInstalled);
    QTest::keyClick(parts.useInstalled, Qt::Key_Space);

    // The default wait of five seconds is enough here, as nothing is downloaded.
    QTRY_VERIFY(qobject_cast<DashboardScreen *>(app.navigator()->currentScreen()));
    QCOMPARE(app.navigator()->count(), 1);
    // The first result is the failed download, the second the success after choosing the installed
    // tools.
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(1).constFirst().toBool(), true);
    const QString tools = Platform::toolsFolder();
    QCOMPARE(contents(tools), names);
    for (const QString &name : names) {
        const QFileInfo link(QDir(tools).filePath(name));
        QVERIFY2(link.isSymLink(), qPrintable(name));
        // symLinkTarget() gives an absolute path, and so are the expected targets.
        QCOMPARE(link.symLinkTarget(), targets[name]);
    }
    QCOMPARE(exitCodeOf(Platform::toolPath(tools, Platform::Tool::YtDlp), {QStringLiteral("--version")}), 0);
    QCOMPARE(exitCodeOf(Platform::toolPath(tools, Platform::Tool::Ffmpeg), {QStringLiteral("-version")}), 0);
}

// Without any source for ffmpeg, the start-up must stop before it downloads anything and tell the
// user which package to install.
void TestProvisioningStartup::noFfmpegAndNoArchiveAsksForThePackage()
{
    // Linux as it comes: no ffmpeg installed (as far as the application may see), no archive configured.
    qunsetenv("QUOR_FFMPEG_ARCHIVE_URL");
    qunsetenv("QUOR_FFMPEG_ARCHIVE_SHA256");
    QuorApp::Options options;
    // Installed tools are ruled out by the option here, not by an empty PATH, so the result does
    // not depend on what the machine has.
    options.loader.tools.useSystemTools = false;

    QuorApp app(options);
    auto *loader = qobject_cast<LoaderScreen *>(app.navigator()->currentScreen());
    QSignalSpy finished(loader, &LoaderScreen::initializationFinished);
    QVERIFY(showUntilFailure(app, finished));
    const LoaderParts parts(loader);
    QVERIFY(parts.complete());

    QCOMPARE(
        loader->failureText(),
        QStringLiteral("Install ffmpeg with your package manager (for example: sudo apt install ffmpeg), then Retry."));
    QCOMPARE(parts.failure->text(), loader->failureText());
    // The variable's name belongs in the full error text; the plain message above must match
    // exactly and does not mention it.
    QVERIFY2(loader->statusText().contains(QStringLiteral("QUOR_FFMPEG_ARCHIVE_URL")),
             qPrintable(loader->statusText()));
    QVERIFY(!parts.spinnerTurns());
    QVERIFY(parts.retry->isVisible());
    QVERIFY(!parts.useInstalled->isVisible());
    // Known before anything is fetched: nothing was.
    QCOMPARE(m_server.requests().size(), 0);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included at
// its end.
QUOR_TEST_MAIN_GUI(TestProvisioningStartup)
#include "test_provisioningstartup.moc"
