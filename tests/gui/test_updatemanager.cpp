// The self-update on the offscreen platform, with the fixture server as the update server: the
// check, its four dialogs, the verified installer download and the hand-off to the launcher.

#include "Files.h"
#include "FixtureServer.h"
#include "TaskRun.h"
#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "base/Platform.h"
#include "base/Preferences.h"
#include "base/QuorError.h"
#include "services/UpdateManager.h"
#include "widgets/Navigator.h"
#include "widgets/UpdateDialog.h"
#include "widgets/UpdateProgressDialog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace testsupport;

namespace {

const QString VersionFile = QStringLiteral("/quor-app/version.json");
// The last part of this route is the name the installer is saved under, so it must agree with the
// name in installerPath(); failedDownloadShowsTheError compares the two.
const QString InstallerRoute = QStringLiteral("/releases/quor-1.0.2-x86_64.AppImage");
const QString DownloadFailed = QStringLiteral("Failed to download the update. Please try again later.");
// Milliseconds, and an upper limit only: the waits that use it end as soon as their dialog is
// open.
constexpr int NetworkWait = 30000;

QString sha256Of(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// The content is worked out from the position alone, so each call gives the same 262,144 bytes:
// the data function of a test can serve them while the test itself computes their digest from a
// second call. The values run from 0 to 252. The multiplication by 13 alone would repeat every 253
// bytes; the added i / 4099 shifts the pattern by one every 4099 bytes, so most pieces of the file
// differ from each other. At i = 4099 the value is 53288 % 253 = 158, where the plain pattern
// would give 157.
QByteArray installerBytes()
{
    // The bytes start out undefined; the loop below must write every one of them.
    QByteArray data(256 * 1024, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 13 + i / 4099) % 253);
    return data;
}

// The update dialogs now open, by title.
QList<UpdateDialog *> openDialogs()
{
    QList<UpdateDialog *> open;
    // Dialogs are windows of their own even when they have a parent, so they are found here and
    // not only through the navigator. The order of this list is not fixed, so tests with several
    // dialogs open look them up by title or count them.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<UpdateDialog *>(widget);
        // A dialog that has closed can still exist until it is deleted, so only the visible ones
        // count as open.
        if (dialog && dialog->isVisible())
            open.append(dialog);
    }
    return open;
}

// Comparing the whole list shows two things at once: that the expected dialog is open, and that no
// other update dialog is.
QStringList openTitles()
{
    QStringList titles;
    for (UpdateDialog *dialog : openDialogs())
        titles.append(dialog->windowTitle());
    return titles;
}

// Null when no open dialog has this title, which lets a test poll it while it waits for a dialog
// to open.
UpdateDialog *openDialog(const QString &title)
{
    for (UpdateDialog *dialog : openDialogs()) {
        if (dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

// Clicks a widget the way the window system delivers a click, so that modal windows can hold it back.
void systemClick(QWidget *widget)
{
    // The click goes to the native window and not to the widget: the QWidget form of mouseClick
    // hands the event straight to its widget, past the block that a modal dialog puts on the
    // windows under it. The widget's centre is therefore translated into the window's coordinates.
    // The window must have been shown before, since it has no handle until then.
    QWidget *window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(window, widget->rect().center()));
}

// Writes down, in order, every update dialog that opens or closes, and every text the progress
// dialog shows. `onOpen` runs when a dialog opens, before anything else happens.
class DialogLog : public QObject
{
public:
    // A filter on the application sees the events of dialogs that do not exist yet, so a log made
    // before the first click misses none of them.
    DialogLog() { qApp->installEventFilter(this); }
    ~DialogLog() override { qApp->removeEventFilter(this); }

    QStringList entries;
    // May be left empty. It is called after the opening has been logged, from within the dialog's
    // show event.
    std::function<void(UpdateDialog *)> onOpen;

    // The texts the progress dialog showed, from its opening to its closing.
    QStringList progressTexts() const
    {
        QStringList texts;
        for (const QString &entry : entries) {
            // The other entries begin with "open " or "close " and end in a window title, so the
            // ending is enough to tell the progress texts apart.
            if (entry.endsWith(QLatin1String("% completed")))
                texts.append(entry);
        }
        return texts;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<UpdateDialog *>(watched);
        // Spontaneous show and hide events come from the window system, as when a window is
        // minimised. Only those caused by the program itself mean that a dialog opened or closed.
        if (!dialog || event->spontaneous())
            return false;
        if (event->type() == QEvent::Show) {
            entries.append(QStringLiteral("open ") + dialog->windowTitle());
            if (auto *progress = qobject_cast<UpdateProgressDialog *>(dialog)) {
                // The connection below catches only later changes, so the text already there at
                // the opening is logged by hand. It follows directly after the "open" entry, and
                // updateNowDownloadsAndRestarts relies on that place.
                entries.append(progress->shownText());
                connect(progress, &UpdateProgressDialog::progressChanged, this,
                        [this, progress] { entries.append(progress->shownText()); });
            }
            if (onOpen)
                onOpen(dialog);
        } else if (event->type() == QEvent::Hide) {
            entries.append(QStringLiteral("close ") + dialog->windowTitle());
        }
        // The log only watches: returning false lets every event go on to its dialog.
        return false;
    }
};

} // namespace

// The server, the navigator and its page live for the whole run, while init() builds a new
// UpdateManager for each test. The manager's hooks replace the clock, the launcher and the exit,
// so a test sets the time, decides how a launch ends, and reads the exit code without the test
// program ending. Most tests serve a version file, run a check, click through the dialogs, and
// then compare the console lines, the requests counted by the server and the dialogs left open.
class TestUpdateManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void offersOnlyANewerBuild_data();
    void offersOnlyANewerBuild();
    void checkStartsFromTheEventLoop();
    void checkEndsWithTheWindowThatAskedForIt();
    void failedCheckShowsNothing_data();
    void failedCheckShowsNothing();
    void noUpdateServerMakesNoRequest();
    void noNavigatorNoCheck();
    void laterKeepsChecksQuietForAnHour();
    void updateNowDownloadsAndRestarts_data();
    void updateNowDownloadsAndRestarts();
    void debianPackageGoesToThePackageInstaller();
    void failedDownloadShowsTheError_data();
    void failedDownloadShowsTheError();
    void restartNow_data();
    void restartNow();
    void dialogsCloseOnlyThroughTheirButtons();
    void errorDialogClosesOnAClickOutside();

private:
    // The address in the file is the one of InstallerRoute. An undefined sha256 leaves the member
    // out of the file altogether, which is different from an empty digest.
    void serveVersion(const QJsonValue &versionCode, const QString &notes = QStringLiteral("Faster downloads."),
                      const QJsonValue &sha256 = QJsonValue::Undefined);
    // An empty optional means that no error came out of the check, not that the check succeeded: a
    // failed one reports on the console and is empty here too.
    std::optional<QString> check() { return errorOf(m_updates->runCheck()); }
    QStringList console() const { return m_console->lines(QStringLiteral("quor")); }
    // The prefix is escaped so that characters with a meaning in regular expressions are matched
    // as they stand, and anchored so that a line merely containing it is not counted.
    QStringList consoleStarting(const QString &prefix) const
    {
        return console().filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)));
    }
    // Where a download from InstallerRoute ends up. The folder may not exist: init() removes it
    // before each test, so a test that places a file here makes the folder first.
    QString installerPath() const
    {
        return QDir(Platform::supportFolder()).filePath(QStringLiteral("quor-1.0.2-x86_64.AppImage"));
    }

    FixtureServer m_server;
    Navigator *m_navigator = nullptr;
    // The page under the dialogs. Its clicked signal shows whether a click got past them.
    QPushButton *m_pageButton = nullptr;
    std::unique_ptr<ConsoleCapture> m_console;
    // The manager's clock, in milliseconds. The hook reads it at each call, so a test moves time
    // on by assigning to it.
    qint64 m_now = 0;
    QStringList m_launched;
    // The exit hook only writes the code down, so the program goes on after a restart was asked
    // for and the test can look at what is left.
    QList<int> m_exitCodes;
    // Looked up at the moment of the launch, so a test can put its own in place after init() has
    // built the manager, as restartNow does.
    std::function<UpdateManager::LaunchResult(const QString &)> m_launcher;
    // As the last member it is destroyed first, while the members its hooks use still exist.
    std::unique_ptr<UpdateManager> m_updates;
};

void TestUpdateManager::initTestCase()
{
    QuorApp::configureApplication(*qApp);
    QVERIFY(m_server.start());
    qputenv("QUOR_UPDATE_SERVER_URL", m_server.baseUrl().toUtf8());

    m_navigator = new Navigator;
    m_navigator->resize(900, 600);
    m_pageButton = new QPushButton(QStringLiteral("A page's button"));
    m_navigator->push(m_pageButton);
    m_navigator->show();
    // The window must be on screen before a test calls systemClick(), which needs its native
    // handle.
    QVERIFY(QTest::qWaitForWindowExposed(m_navigator));
    // A check takes the navigator installed here as the parent of its dialogs; with none installed
    // it ends without a request.
    QuorApp::navigatorKey().install(m_navigator);
}

void TestUpdateManager::init()
{
    // Set again for each test, because noUpdateServerMakesNoRequest removes it.
    qputenv("QUOR_UPDATE_SERVER_URL", m_server.baseUrl().toUtf8());
    m_server.clearRequests();
    // laterKeepsChecksQuietForAnHour leaves 1'700'003'605'000 here. Since the clock goes back to
    // 1'700'000'000'000 below, every later check would still fall into that quiet time and do
    // nothing.
    Preferences::instance().remove(QStringLiteral("last_update_check"));
    // Installers left by an earlier test would otherwise be found by failedDownloadShowsTheError,
    // which expects the folder to end up without files.
    QDir(Platform::supportFolder()).removeRecursively();
    m_now = 1'700'000'000'000;
    m_launched.clear();
    m_exitCodes.clear();
    m_launcher = [](const QString &) { return UpdateManager::LaunchResult{true, QString()}; };
    m_updates = std::make_unique<UpdateManager>(UpdateManager::Hooks{
        .now = [this] { return m_now; },
        .launch =
            [this](const QString &path) {
                // Written down before the launcher runs, so the path is recorded even when the
                // launcher throws.
                m_launched.append(path);
                return m_launcher(path);
            },
        .exit = [this](int exitCode) { m_exitCodes.append(exitCode); },
    });
    // Made last, so that the console lines a test counts are those of the test and not of the
    // set-up above.
    m_console = std::make_unique<ConsoleCapture>();
}

void TestUpdateManager::cleanup()
{
    m_console.reset();
    // Some tests end with a dialog open, and a failed one can stop anywhere. These dialogs refuse
    // close(), so finish() is what takes them down.
    for (UpdateDialog *dialog : openDialogs())
        dialog->finish();
    // The dialogs are children of the navigator and may outlive their closing for a moment.
    // Waiting for their deletion keeps them out of the next test.
    QTRY_VERIFY(m_navigator->findChildren<UpdateDialog *>().isEmpty());
    // Puts back the navigator after tests that installed none or another one; initTestCase() does
    // it only once.
    QuorApp::navigatorKey().install(m_navigator);
}

void TestUpdateManager::serveVersion(const QJsonValue &versionCode, const QString &notes, const QJsonValue &sha256)
{
    QJsonObject file{
        {QStringLiteral("version_code"), versionCode},
        {QStringLiteral("update_url"), m_server.url(InstallerRoute)},
        {QStringLiteral("release_notes"), notes},
        {QStringLiteral("min_supported"), 1},
    };
    if (!sha256.isUndefined())
        file.insert(QStringLiteral("sha256"), sha256);
    m_server.setResponse(VersionFile,
                         FixtureResponse{.contentType = "application/json", .body = QJsonDocument(file).toJson()});
}

void TestUpdateManager::offersOnlyANewerBuild_data()
{
    QTest::addColumn<int>("versionCode");
    QTest::addColumn<bool>("offered");
    // The rows sit on both sides of the limit, and an equal number is not an update. They are
    // derived from the build's own number, so they stay right when it rises.
    QTest::newRow("equal") << QUOR_BUILD_NUMBER << false;
    QTest::newRow("one greater") << QUOR_BUILD_NUMBER + 1 << true;
    QTest::newRow("smaller") << QUOR_BUILD_NUMBER - 1 << false;
}

void TestUpdateManager::offersOnlyANewerBuild()
{
    QFETCH(int, versionCode);
    QFETCH(bool, offered);
    // Markup, blank lines and spaces at both ends: all shown as they are.
    const QString notes =
        QStringLiteral("  <b>Version 1.0.2</b>\n\n- Faster downloads\n- Fixes «playlists» & more  \n");
    serveVersion(versionCode, notes);

    const std::optional<QString> error = check();

    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QCOMPARE(m_server.requestCount(VersionFile), 1);
    const QStringList lines = console();
    // The three lines are written whether or not an update is offered, so they are checked before
    // the two cases part.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Checking for Updates"));
    QVERIFY2(lines[1].startsWith(QStringLiteral("Update Data: {")), qPrintable(lines[1]));
    // There is no space after the colon, although the server sends the indented form: the line
    // shows the data written out again compactly, not the bytes received.
    QVERIFY2(lines[1].contains(QStringLiteral("\"version_code\":%1").arg(versionCode)), qPrintable(lines[1]));
    QCOMPARE(lines[2], QString::number(QUOR_BUILD_NUMBER));
    if (!offered) {
        QCOMPARE(openTitles(), QStringList());
        return;
    }
    QCOMPARE(openTitles(), QStringList{QStringLiteral("Update Available")});
    UpdateDialog *dialog = openDialog(QStringLiteral("Update Available"));
    QCOMPARE(dialog->parentWidget(), m_navigator);
    QVERIFY(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
    QCOMPARE(dialog->text(), QStringLiteral("A new version is available:\n\n") + notes);
    // With plain text the <b> in the notes appears as typed; a label left to detect the format
    // could take it for markup.
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("content"))->textFormat(), Qt::PlainText);
    QVERIFY(dialog->button(QStringLiteral("Later")));
    QVERIFY(dialog->button(QStringLiteral("Update Now")));
    QCOMPARE(dialog->findChildren<QPushButton *>().size(), 2);
}

void TestUpdateManager::checkStartsFromTheEventLoop()
{
    serveVersion(QUOR_BUILD_NUMBER + 1);

    // Started before the call, so the measured time cannot be shorter than the delay itself. The
    // check below accepts 19/20 of the delay: a delay of 2000 ms, for example, would pass from
    // 1900 ms on.
    QElapsedTimer clock;
    clock.start();
    m_updates->checkForUpdate();

    // Nothing happens inside the call, so a window under construction can make it; the check starts
    // once the window has had time to show.
    QCOMPARE(console(), QStringList());
    // No event has been processed since the call, so these lines see only what the call itself
    // did. The wait below is what first runs the event loop.
    QCOMPARE(m_server.requestCount(VersionFile), 0);
    QCOMPARE(openTitles(), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(openDialog(QStringLiteral("Update Available")), NetworkWait);
    // A timer this long is coarse: it may fire up to 5% early.
    QVERIFY2(clock.elapsed() >= UpdateManager::startDelay.count() * 19 / 20,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(console().value(0), QStringLiteral("Checking for Updates"));
    QCOMPARE(m_server.requestCount(VersionFile), 1);
}

// A check that has not started when its window goes never starts.
void TestUpdateManager::checkEndsWithTheWindowThatAskedForIt()
{
    serveVersion(QUOR_BUILD_NUMBER + 1);
    auto *asking = new Navigator;
    QuorApp::navigatorKey().install(asking);
    m_updates->checkForUpdate();
    // The window goes before the event loop has run, and the usual navigator is installed again
    // straight after. A check that merely looked for some navigator when its delay ended would
    // find one and run, and the test would notice.
    delete asking;
    QuorApp::navigatorKey().install(m_navigator);
    // Nothing signals a check that does not happen, so the test waits out the whole delay and half
    // a second more.
    QTest::qWait(static_cast<int>(UpdateManager::startDelay.count()) + 500);
    QCOMPARE(console(), QStringList());
    QCOMPARE(m_server.requestCount(VersionFile), 0);
}

void TestUpdateManager::failedCheckShowsNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error"); // what the console line must say after the prefix
    QTest::addColumn<bool>("readData"); // "Update Data: " was written before the failure
    const QString address = QStringLiteral("\"update_url\": \"https://example.org/q\"");
    const QString notes = QStringLiteral("\"release_notes\": \"n\"");
    // Builds the file as text, so that the code can be given in any JSON form: "8" with its quotes
    // makes version_code a string, which the manager must refuse. Both arguments are filled in by
    // one arg() call, so a % sign in the members would not be replaced in turn.
    const auto file = [&](const QString &code, const QStringList &members) {
        return QStringLiteral("{\"version_code\": %1, %2}").arg(code, members.join(QLatin1String(", "))).toUtf8();
    };
    const QString newer = QString::number(QUOR_BUILD_NUMBER + 1);
    // The data line is expected here because the file is a proper JSON object: it is logged before
    // its members are read. In the rows for a bad status, an array or a page, the failure comes
    // earlier and no data line is written.
    QTest::newRow("version_code as a string")
        << 200 << file(QStringLiteral("\"8\""), {address, notes})
        << "\"version_code\" in the update info is a string, not a number." << true;
    QTest::newRow("status 404") << 404 << file(newer, {address, notes})
                                << "Failed to fetch update info (HTTP status 404" << false;
    QTest::newRow("status 503") << 503 << file(newer, {address, notes})
                                << "Failed to fetch update info (HTTP status 503" << false;
    QTest::newRow("an array") << 200 << "[" + file(newer, {address, notes}) + "]"
                              << "is not a JSON object." << false;
    QTest::newRow("not JSON") << 200 << QByteArray("<html>Service unavailable</html>") << "is not JSON: " << false;
    // The number must be newer for this row: the notes are wanted for the dialog that offers the
    // update.
    QTest::newRow("newer, release notes missing")
        << 200 << file(newer, {address}) << "\"release_notes\" in the update info is missing, not a string." << true;
}

void TestUpdateManager::failedCheckShowsNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(bool, readData);
    m_server.setResponse(VersionFile,
                         FixtureResponse{.status = status, .contentType = "application/json", .body = body});

    const std::optional<QString> thrown = check();

    // The failure must stay inside the check: nothing is thrown to the caller, and exactly one
    // console line, the last, tells of it.
    QVERIFY2(!thrown, qPrintable(thrown.value_or(QString())));
    QCOMPARE(m_server.requestCount(VersionFile), 1);
    const QStringList failures = consoleStarting(QStringLiteral("Update check failed: "));
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(error), qPrintable(failures.first()));
    QCOMPARE(console().last(), failures.first());
    QCOMPARE(consoleStarting(QStringLiteral("Update Data: ")).size(), readData ? 1 : 0);
    QCOMPARE(openTitles(), QStringList());
}

void TestUpdateManager::noUpdateServerMakesNoRequest()
{
    serveVersion(QUOR_BUILD_NUMBER + 1);
    qunsetenv("QUOR_UPDATE_SERVER_URL");

    QVERIFY(!check());

    QCOMPARE(
        console(),
        (QStringList{QStringLiteral("Checking for Updates"),
                     QStringLiteral("Update check failed: No update server is configured (QUOR_UPDATE_SERVER_URL).")}));
    QVERIFY(m_server.requests().isEmpty());
    QCOMPARE(openTitles(), QStringList());
}

void TestUpdateManager::noNavigatorNoCheck()
{
    serveVersion(QUOR_BUILD_NUMBER + 1);
    // cleanup() installs the usual navigator again.
    QuorApp::navigatorKey().install(nullptr);

    QVERIFY(!check());

    QCOMPARE(console(),
             (QStringList{QStringLiteral("Checking for Updates"),
                          QStringLiteral("Navigator context is null. Cannot check for updates.")}));
    QVERIFY(m_server.requests().isEmpty());
    QCOMPARE(openTitles(), QStringList());
}

void TestUpdateManager::laterKeepsChecksQuietForAnHour()
{
    serveVersion(QUOR_BUILD_NUMBER + 1);
    QVERIFY(!check());
    UpdateDialog *dialog = openDialog(QStringLiteral("Update Available"));
    QVERIFY(dialog);
    // Five seconds pass between the check and the click, so that an hour counted from the check
    // (ending at 1'700'003'600'000) can be told from one counted from the click (ending at
    // 1'700'003'605'000).
    const qint64 pressedAt = m_now + 5000;
    m_now = pressedAt;

    QTest::mouseClick(dialog->button(QStringLiteral("Later")), Qt::LeftButton);

    QCOMPARE(openTitles(), QStringList());
    // The value kept is the moment at which checks may start again, an hour after the click, and
    // not the time of the last check.
    QCOMPARE(Preferences::instance().integer(QStringLiteral("last_update_check")),
             std::optional<qint64>(pressedAt + 3'600'000));
    QCOMPARE(m_server.requestCount(InstallerRoute), 0);

    // A restart within the hour makes no request and writes nothing after the first line.
    m_now = pressedAt + 3'599'999;
    m_console->clear();
    QVERIFY(!check());
    QCOMPARE(console(), QStringList{QStringLiteral("Checking for Updates")});
    // Still the one request of the first check, as the server's count runs on through the test.
    QCOMPARE(m_server.requestCount(VersionFile), 1);
    QCOMPARE(openTitles(), QStringList());

    // Once the hour is over, the check runs again.
    m_now = pressedAt + 3'600'000;
    // The limit belongs to the time after: one millisecond earlier the check was quiet, and at
    // exactly 3'600'000 ms it runs.
    QVERIFY(!check());
    QCOMPARE(m_server.requestCount(VersionFile), 2);
    QVERIFY(openDialog(QStringLiteral("Update Available")));
}

void TestUpdateManager::updateNowDownloadsAndRestarts_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<bool>("leftOver");
    QTest::newRow("length announced") << true << false;
    QTest::newRow("no length, left-over installer") << false << true;
}

void TestUpdateManager::updateNowDownloadsAndRestarts()
{
    QFETCH(bool, contentLength);
    QFETCH(bool, leftOver);
    // At the rate set below, 262,144 bytes at 1,048,576 a second, the download takes about a
    // quarter of a second.
    const QByteArray bytes = installerBytes();
    serveVersion(QUOR_BUILD_NUMBER + 1, QStringLiteral("Fixes"), sha256Of(bytes));
    // Slow enough to arrive in many pieces, so the dialog has progress to show on the way.
    m_server.setResponse(
        InstallerRoute,
        FixtureResponse{.body = bytes, .sendContentLength = contentLength, .bytesPerSecond = 1024 * 1024});
    if (leftOver) {
        QVERIFY(QDir().mkpath(Platform::supportFolder()));
        QVERIFY(writeFile(installerPath(), "installer of an earlier attempt"));
    }
    DialogLog log;
    // Starts as true, so the test also fails if no progress dialog ever opens. The left-over
    // installer must be gone by the time that dialog shows.
    bool installerPresentWhenProgressOpened = true;
    log.onOpen = [&](UpdateDialog *dialog) {
        if (qobject_cast<UpdateProgressDialog *>(dialog))
            installerPresentWhenProgressOpened = QFileInfo::exists(installerPath());
    };
    QVERIFY(!check());
    QVERIFY(openDialog(QStringLiteral("Update Available")));

    QTest::mouseClick(openDialog(QStringLiteral("Update Available"))->button(QStringLiteral("Update Now")),
                      Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(openDialog(QStringLiteral("Update Downloaded")), NetworkWait);
    QCOMPARE(openTitles(), QStringList{QStringLiteral("Update Downloaded")});
    QVERIFY(!installerPresentWhenProgressOpened);
    QCOMPARE(readFile(installerPath()), bytes);
    QCOMPARE(m_server.requestCount(InstallerRoute), 1);
    QCOMPARE(
        openDialog(QStringLiteral("Update Downloaded"))->text(),
        QStringLiteral("The update has been downloaded successfully. Please restart the app to install the update."));

    // The progress dialog opened at 0% and closed before the restart dialog opened.
    const qsizetype opened = log.entries.indexOf(QStringLiteral("open Downloading Update"));
    QVERIFY2(opened >= 0, qPrintable(log.entries.join(QLatin1String(" | "))));
    // Nothing but the offer opening and closing comes before the progress dialog, so the two are
    // never on screen together.
    QCOMPARE(log.entries.mid(0, opened),
             (QStringList{QStringLiteral("open Update Available"), QStringLiteral("close Update Available")}));
    QCOMPARE(log.entries.value(opened + 1), QStringLiteral("0% completed"));
    QCOMPARE(log.entries.mid(log.entries.size() - 2),
             (QStringList{QStringLiteral("close Downloading Update"), QStringLiteral("open Update Downloaded")}));
    const QStringList texts = log.progressTexts();
    if (contentLength) {
        QCOMPARE(texts.last(), QStringLiteral("100% completed"));
        // Three texts are the least that show progress: 0%, 100% and one between them.
        QVERIFY2(texts.size() >= 3, qPrintable(texts.join(QLatin1String(" | ")))); // something on the way
        // The number before the % sign may stay the same from one text to the next but must not
        // fall.
        for (qsizetype i = 1; i < texts.size(); ++i)
            QVERIFY2(texts[i].section(QLatin1Char('%'), 0, 0).toInt()
                         >= texts[i - 1].section(QLatin1Char('%'), 0, 0).toInt(),
                     qPrintable(texts.join(QLatin1String(" | "))));
    } else {
        // Without an announced length there is no total to measure against, so the text stays at
        // its first value until the dialog closes.
        QCOMPARE(texts, QStringList{QStringLiteral("0% completed")});
    }

    QTest::mouseClick(openDialog(QStringLiteral("Update Downloaded"))->button(QStringLiteral("Restart Now")),
                      Qt::LeftButton);

    QCOMPARE(m_launched, QStringList{installerPath()});
    QCOMPARE(m_exitCodes, QList<int>{0});
    QCOMPARE(openTitles(), QStringList());
    QVERIFY(consoleStarting(QStringLiteral("Error")).isEmpty());
}

// On a machine that installs Debian packages, the version file's package for its architecture is
// downloaded (under its own name, checked against its own digest) and handed to the desktop's
// package installer through xdg-open; the Windows installer the file names beside it is not
// touched.
void TestUpdateManager::debianPackageGoesToThePackageInstaller()
{
    const QString architecture = Platform::debianArchitecture();
    if (architecture.isEmpty())
        QSKIP("This system does not install Debian packages");
    const QByteArray bytes = installerBytes();
    const QString packageRoute = QStringLiteral("/releases/quor_1.0.2-2_%1.deb").arg(architecture);
    // The digest beside the Windows installer differs from the package's, so a package checked
    // against the wrong one of the two would be refused and the test would fail.
    const QJsonObject file{
        {QStringLiteral("version_code"), QUOR_BUILD_NUMBER + 1},
        {QStringLiteral("update_url"), m_server.url(QStringLiteral("/releases/quor_setup.exe"))},
        {QStringLiteral("sha256"), sha256Of("the Windows installer")},
        {QStringLiteral("release_notes"), QStringLiteral("Fixes")},
        {QStringLiteral("deb"),
         QJsonObject{{architecture,
                      QJsonObject{{QStringLiteral("update_url"), m_server.url(packageRoute)},
                                  {QStringLiteral("sha256"), sha256Of(bytes)}}}}},
    };
    m_server.setResponse(VersionFile,
                         FixtureResponse{.contentType = "application/json", .body = QJsonDocument(file).toJson()});
    m_server.setResponse(packageRoute, FixtureResponse{.body = bytes});

    // The desktop's opener, as the real launcher finds it on PATH: it writes down what it was given.
    QTemporaryDir programs;
    QVERIFY(programs.isValid());
    const QString opened = programs.filePath(QStringLiteral("opened"));
    // The script writes each argument it gets on a line of its own, so a second argument would
    // show in the comparison below.
    QVERIFY(writeFile(programs.filePath(QStringLiteral("xdg-open")),
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(opened) + "'\n"));
    QVERIFY(Platform::makeExecutable(programs.filePath(QStringLiteral("xdg-open"))));
    const QByteArray path = qgetenv("PATH");
    // The folder goes in front, so this xdg-open is found before one the system may have.
    qputenv("PATH", QFile::encodeName(programs.path()) + ':' + path);
    // A failing QVERIFY returns from the function at once; the guard puts PATH back on that way
    // out too.
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    // Replaces the manager from init(), whose launch hook would only record the path.
    m_updates = std::make_unique<UpdateManager>(UpdateManager::Hooks{
        .now = [this] { return m_now; },
        .launch = {}, // the real one
        .exit = [this](int exitCode) { m_exitCodes.append(exitCode); },
    });

    QVERIFY(!check());
    QTest::mouseClick(openDialog(QStringLiteral("Update Available"))->button(QStringLiteral("Update Now")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(openDialog(QStringLiteral("Update Downloaded")), NetworkWait);
    const QString package = QDir(Platform::supportFolder()).filePath(QFileInfo(packageRoute).fileName());
    QCOMPARE(readFile(package), bytes);
    QCOMPARE(m_server.requestCount(QStringLiteral("/releases/quor_setup.exe")), 0);

    QTest::mouseClick(openDialog(QStringLiteral("Update Downloaded"))->button(QStringLiteral("Restart Now")),
                      Qt::LeftButton);
    // The opener runs as a process of its own, so its output can come after the click has
    // returned. trimmed() takes off the line end written by the script.
    QTRY_COMPARE(readFile(opened, QByteArray()).trimmed(), QFile::encodeName(package));
    QCOMPARE(m_exitCodes, QList<int>{0});
    QVERIFY(consoleStarting(QStringLiteral("Error")).isEmpty());
    QVERIFY(consoleStarting(QStringLiteral("Failed")).isEmpty());
}

void TestUpdateManager::failedDownloadShowsTheError_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("withDigest");
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<QString>("error");
    const QByteArray bytes = installerBytes();
    QByteArray tampered = bytes;
    // One byte changes and the length does not: position 1000 holds 13000 % 253 = 97, which
    // becomes 52. Only the digest can tell this file from the right one.
    tampered[1000] = char(tampered[1000] ^ 0x55);
    QTest::newRow("not found") << "/releases/missing/quor-1.0.2-x86_64.AppImage" << true << bytes << "Not Found";
    QTest::newRow("tampered installer") << InstallerRoute << true << tampered
                                        << "does not match its trusted SHA-256 digest";
    QTest::newRow("no digest in the version file") << InstallerRoute << false << bytes << "no trusted SHA-256 digest";
    QTest::newRow("connection dropped") << InstallerRoute << true << bytes << "";
}

void TestUpdateManager::failedDownloadShowsTheError()
{
    QFETCH(QString, route);
    QFETCH(bool, withDigest);
    QFETCH(QByteArray, served);
    QFETCH(QString, error);
    const QByteArray bytes = installerBytes();
    // Only this row ends the connection early, after 131,072 of the 262,144 bytes; -1 in the other
    // rows sends the body whole.
    const bool dropped = QByteArray(QTest::currentDataTag()) == "connection dropped";
    m_server.setResponse(InstallerRoute,
                         FixtureResponse{.body = served, .dropAfterBytes = dropped ? served.size() / 2 : -1});
    QVERIFY(QDir().mkpath(Platform::supportFolder()));
    QVERIFY(writeFile(installerPath(), "installer of an earlier attempt"));
    DialogLog log;

    // The installer's name comes from the address; a missing route still names the same file.
    QVERIFY(QUrl(m_server.url(route)).fileName() == QFileInfo(installerPath()).fileName());
    // Called directly, without a check or an offer before it, so the log must begin with the
    // progress dialog.
    m_updates->_downloadAndTriggerUpdater(m_server.url(route), withDigest ? sha256Of(bytes) : QString());

    QTRY_VERIFY_WITH_TIMEOUT(openDialog(QStringLiteral("Error")), NetworkWait);
    QCOMPARE(log.entries.first(), QStringLiteral("open Downloading Update"));
    QCOMPARE(log.entries.mid(log.entries.size() - 2),
             (QStringList{QStringLiteral("close Downloading Update"), QStringLiteral("open Error")}));
    QCOMPARE(openTitles(), QStringList{QStringLiteral("Error")});
    QCOMPARE(openDialog(QStringLiteral("Error"))->text(), DownloadFailed);
    const QStringList failures = consoleStarting(QStringLiteral("Error downloading update: "));
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(error), qPrintable(failures.first()));
    // Neither the left-over nor any part of the new download remains.
    QCOMPARE(QDir(Platform::supportFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());

    QTest::mouseClick(openDialog(QStringLiteral("Error"))->button(QStringLiteral("OK")), Qt::LeftButton);

    QCOMPARE(openTitles(), QStringList());
    // A failed download must neither end the application nor hand anything to the launcher.
    QVERIFY(m_exitCodes.isEmpty());
    QVERIFY(m_launched.isEmpty());
    // The application goes on: the page under the dialogs takes clicks again.
    QSignalSpy clicked(m_pageButton, &QPushButton::clicked);
    systemClick(m_pageButton);
    QCOMPARE(clicked.size(), 1);
}

void TestUpdateManager::restartNow_data()
{
    QTest::addColumn<int>("outcome"); // 0 started, 1 the launcher could not open it, 2 the launcher failed
    QTest::addColumn<QString>("consoleLine");
    QTest::addColumn<QString>("message");
    QTest::newRow("installer started") << 0 << ""
                                       << "";
    QTest::newRow("launcher could not open it")
        << 1 << "Failed to open installer: No application is registered for this file."
        << "Failed to launch the installer. Please try manually.";
    QTest::newRow("launcher failed") << 2 << "Error launching installer: The launcher is not available."
                                     << "Failed to restart the application. Please try manually.";
}

void TestUpdateManager::restartNow()
{
    QFETCH(int, outcome);
    QFETCH(QString, consoleLine);
    QFETCH(QString, message);
    // The three outcomes differ in how they reach the manager: started and refused are returned as
    // a result, while the third is thrown. The console line and the message of the dialog differ
    // accordingly.
    m_launcher = [outcome](const QString &) -> UpdateManager::LaunchResult {
        if (outcome == 2)
            throw QuorError(QStringLiteral("The launcher is not available."));
        return {outcome == 0, outcome == 0 ? QString() : QStringLiteral("No application is registered for this file.")};
    };
    // No such file is made: the launcher is the test's own and only the path is passed on.
    const QString installer = QDir(Platform::supportFolder()).filePath(QStringLiteral("quor_setup.exe"));
    m_updates->_showRestartDialog(m_navigator, installer);
    UpdateDialog *restart = openDialog(QStringLiteral("Update Downloaded"));
    QVERIFY(restart);
    QCOMPARE(restart->findChildren<QPushButton *>().size(), 1);

    QTest::mouseClick(restart->button(QStringLiteral("Restart Now")), Qt::LeftButton);

    QCOMPARE(m_launched, QStringList{installer});
    if (outcome == 0) {
        QCOMPARE(m_exitCodes, QList<int>{0});
        QCOMPARE(openTitles(), QStringList());
        QCOMPARE(console(), QStringList());
        return;
    }
    // When the installer did not start, the application must keep running, and the check at the
    // end shows that OK does not end it either.
    QVERIFY(m_exitCodes.isEmpty());
    QCOMPARE(console(), QStringList{consoleLine});
    QCOMPARE(openTitles(), QStringList{QStringLiteral("Error")});
    QCOMPARE(openDialog(QStringLiteral("Error"))->text(), message);
    QTest::mouseClick(openDialog(QStringLiteral("Error"))->button(QStringLiteral("OK")), Qt::LeftButton);
    QCOMPARE(openTitles(), QStringList());
    QVERIFY(m_exitCodes.isEmpty());
}

void TestUpdateManager::dialogsCloseOnlyThroughTheirButtons()
{
    QSignalSpy clicked(m_pageButton, &QPushButton::clicked);
    // The three dialogs are opened directly on top of each other, without a check or a download,
    // so the server must see no request by the end.
    m_updates->_showUpdateDialog(m_navigator, m_server.url(InstallerRoute), QStringLiteral("n"), QString());
    UpdateManager::_showProgressDialog(m_navigator, 0.25);
    // Without a button the user cannot close the progress dialog at all; the program does it when
    // the download ends.
    QCOMPARE(openDialog(QStringLiteral("Downloading Update"))->findChildren<QPushButton *>().size(), 0);
    QCOMPARE(qobject_cast<UpdateProgressDialog *>(openDialog(QStringLiteral("Downloading Update")))->shownText(),
             QStringLiteral("25% completed"));
    m_updates->_showRestartDialog(m_navigator, QStringLiteral("/nowhere/quor_setup.exe"));

    for (const char *title : {"Update Available", "Downloading Update", "Update Downloaded"}) {
        UpdateDialog *dialog = openDialog(QLatin1String(title));
        QVERIFY(dialog);
        // Escape and close() stand for the two ways a dialog is usually dismissed, and each dialog
        // must still be visible after both.
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        QVERIFY2(dialog->isVisible(), title);
    }
    // The page below takes no click while they are open.
    systemClick(m_pageButton);
    QCOMPARE(clicked.size(), 0);
    QCOMPARE(openTitles().size(), 3);
    QVERIFY(m_launched.isEmpty());
    QCOMPARE(m_server.requests().size(), 0);
}

void TestUpdateManager::errorDialogClosesOnAClickOutside()
{
    QSignalSpy clicked(m_pageButton, &QPushButton::clicked);
    UpdateManager::_showErrorDialog(m_navigator, DownloadFailed);
    QVERIFY(openDialog(QStringLiteral("Error")));

    // The click outside closes the dialog and goes no further.
    systemClick(m_pageButton);

    // Checked before the second click: the first one is used up by closing the dialog, so the
    // button has counted none, and only the next click reaches it.
    QCOMPARE(openTitles(), QStringList());
    QCOMPARE(clicked.size(), 0);
    systemClick(m_pageButton);
    QCOMPARE(clicked.size(), 1);

    // Escape closes it as well.
    UpdateManager::_showErrorDialog(m_navigator, DownloadFailed);
    QTest::keyClick(openDialog(QStringLiteral("Error")), Qt::Key_Escape);
    QCOMPARE(openTitles(), QStringList());
}

QUOR_TEST_MAIN_GUI(TestUpdateManager)
#include "test_updatemanager.moc"
