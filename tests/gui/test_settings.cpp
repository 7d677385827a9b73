// The settings window, the about box and "Buy Me Quors" on the real main window, offscreen: opened
// by the real buttons, their values in the preferences store, the tools' versions read from the
// tools folder (linked to Debian's yt-dlp and ffmpeg), and "Update yt-dlp now" against a release
// lookup played on loopback.

#include "DashboardWindow.h"
#include "FixtureServer.h"
#include "ReleaseHost.h"
#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "base/Platform.h"
#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "desktop/FileLauncher.h"
#include "download/HistoryStore.h"
#include "screens/AboutDialog.h"
#include "screens/DashboardScreen.h"
#include "screens/SettingsDialog.h"
#include "widgets/AnimatedPicture.h"
#include "widgets/DownloadBar.h"
#include "widgets/DropdownButtonWithOverlay.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

// The first line a program prints for `argument`, or "<failed>".
QString firstLine(const QString &program, const QString &argument)
{
    // Not starting, running for more than 60 seconds and a non-zero exit code all give "<failed>".
    // A program that succeeds but prints nothing gives an empty text, so callers have to rule out
    // both.
    QProcess process;
    process.start(program, {argument});
    if (!process.waitForStarted() || !process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<failed>");
    return QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Every key of the store with its value.
QMap<QString, QString> storeContents()
{
    // Two of these snapshots compare equal only if no key was added, removed or changed, which is
    // how the tests show that nothing was written.
    QMap<QString, QString> contents;
    const Preferences &preferences = Preferences::instance();
    for (const QString &key : preferences.keys())
        contents.insert(key, preferences.text(key, QString()));
    return contents;
}

// The focus may sit on a child inside a compound control, such as the editor of a spin box, and
// that counts as the control. No focus at all counts as not reached.
bool reaches(QWidget *focus, QWidget *target)
{
    return focus && (focus == target || target->isAncestorOf(focus));
}

} // namespace

// The preferences, the history, the environment variables and the tools folder are shared by the
// whole process. init() and cleanup() run around every test and every data row, also after a
// failure, and put these back so that the rows don't depend on their order.
class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void gearOpensSettingsAndOkStoresEveryValue();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void downloadsAtOnceAreStored_data();
    void downloadsAtOnceAreStored();
    void versionsAreReadWhileTheDialogIsShown_data();
    void versionsAreReadWhileTheDialogIsShown();
    void updateNowShowsWhatTheCheckCameTo_data();
    void updateNowShowsWhatTheCheckCameTo();
    void everyControlIsNamedAndTabGoesTopToBottom();
    void profileOpensTheAboutBox();
    void buyMeQuorsOpensOnlyAWebPage_data();
    void buyMeQuorsOpensOnlyAWebPage();

private:
    // Null if the window does not come up.
    std::unique_ptr<DashboardScreen> makeWindow();
    SettingsDialog *openSettings(DashboardScreen *window);
    QString downloads() const { return QDir(isolatedHome()).filePath(QStringLiteral("Downloads")); }
    QString toolsFolder() const { return Platform::toolsFolder(); }

    // What the window handed to the desktop; the hook in makeWindow() records it here instead of
    // opening a browser.
    QList<QUrl> m_launched;
    // The folder the settings are given when they ask for one.
    DownloadBar::PickFolder m_pickFolder;
};

// Runs once, ahead of the first init(), so the application is configured before the stores and the
// tools folder are used.
void TestSettings::initTestCase()
{
    QuorApp::configureApplication(*qApp);
    QVERIFY(linkSystemTools(toolsFolder()));
}

void TestSettings::init()
{
    Preferences::instance().clear();
    HistoryStore::instance().clear();
    QDir().mkpath(downloads());
    // Answers without a folder, as a cancelled picker would. A test that wants a choice replaces
    // this function.
    m_pickFolder = [](QWidget *, const QString &) { return std::optional<QString>(); };
    m_launched.clear();
    // A variable set by one data row stays for the whole process: without this, the "unset" row of
    // buyMeQuorsOpensOnlyAWebPage() would still see the address of the row before it.
    qunsetenv("QUOR_SUPPORT_URL");
    // Keeps a lookup that a test did not plan on loopback, away from the real release service.
    // updateNowShowsWhatTheCheckCameTo() puts its own server's address here.
    qputenv("QUOR_RELEASE_API_URL", "http://127.0.0.1:1");
}

// versionsAreReadWhileTheDialogIsShown() removes a tool from the folder; linking again gives the
// next row both tools.
void TestSettings::cleanup()
{
    QDir(downloads()).removeRecursively();
    QVERIFY(linkSystemTools(toolsFolder()));
}

// Stored values and environment variables that a test needs are set before this call. The hooks
// hold `this`, so the window must not outlive the test object; the tests keep it in a local
// pointer.
std::unique_ptr<DashboardScreen> TestSettings::makeWindow()
{
    AppContext::Options options = testsupport::quietWindowOptions();
    // Returning true reports a successful launch, so the caller goes on as if a browser had
    // opened.
    options.hooks.files.openUrl = [this](const QUrl &url) {
        m_launched << url;
        return true;
    };
    // Looks m_pickFolder up at the time of the call, so a test can exchange it while the window is
    // open. An empty function is not called but counts as no choice.
    options.hooks.pickFolder = [this](QWidget *parent, const QString &start) {
        return m_pickFolder ? m_pickFolder(parent, start) : std::optional<QString>();
    };
    std::unique_ptr<DashboardScreen> window = std::make_unique<testsupport::DashboardWindow>(std::move(options));
    window->resize(1180, 760);
    window->show();
    // QVERIFY returns without a value and so can't be used in a function that has a result. The
    // helper gives back null, and the test checks it.
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

// Clicks the bar's gear; the dialog that it opened.
SettingsDialog *TestSettings::openSettings(DashboardScreen *window)
{
    // Found by its object name; the accessible name is checked as well, because the button must be
    // known to a screen reader as "Settings".
    auto *gear = window->downloadBar()->findChild<QToolButton *>(QStringLiteral("settingsButton"));
    if (!gear || gear->accessibleName() != QLatin1String("Settings"))
        return nullptr;
    QTest::mouseClick(gear, Qt::LeftButton);
    // Asked for right after the click, so the click must return while the dialog is open. A dialog
    // that ran its own event loop inside the click would hold the test up here.
    SettingsDialog *dialog = window->settingsDialog();
    if (!dialog || !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

// Every value changed with the mouse and keyboard, OK: the store holds them, the bar names the new
// folder as if it had been chosen there, and the next opening shows them.
void TestSettings::gearOpensSettingsAndOkStoresEveryValue()
{
    const QString films = QDir(isolatedHome()).filePath(QStringLiteral("Films"));
    QVERIFY(QDir().mkpath(films));
    // The picker's answer is stored cleaned, as the bar stores it.
    QStringList startedIn;
    // The slash at the end is the uncleaned part: the label and the store must show the path
    // without it. `startedIn` is captured by reference and declared before the window, so it
    // outlives the window that calls the hook; init() replaces the function before the next test.
    m_pickFolder = [films, &startedIn](QWidget *, const QString &start) {
        startedIn << start;
        return std::optional<QString>(films + QStringLiteral("/"));
    };
    auto window = makeWindow();
    QVERIFY(window);
    SettingsDialog *dialog = openSettings(window.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(dialog->parentWidget(), window.get());
    // Blocks the main window it belongs to, not every window of the application.
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    // What an empty store means.
    QCOMPARE(dialog->concurrentBox()->value(), 1);
    QCOMPARE(dialog->folderLabel()->text(), QDir::toNativeSeparators(downloads()));
    QCOMPARE(dialog->folderLabel()->toolTip(), QDir::toNativeSeparators(downloads()));
    QVERIFY(dialog->notificationsBox()->isChecked());
    QVERIFY(dialog->autoUpdateBox()->isChecked());
    // Taken with the dialog already open, so whatever the window or the opening stored is part of
    // the comparison's starting point.
    const QMap<QString, QString> before = storeContents();

    // The key presses go straight to the box; two steps up from 1 give the 3 that is expected in
    // the store.
    dialog->concurrentBox()->setFocus();
    QTest::keyClick(dialog->concurrentBox(), Qt::Key_Up);
    QTest::keyClick(dialog->concurrentBox(), Qt::Key_Up);
    QTest::mouseClick(dialog->changeFolderButton(), Qt::LeftButton);
    // The label changes at once, while the store has to wait for OK.
    QCOMPARE(dialog->folderLabel()->text(), films);
    QCOMPARE(dialog->folderLabel()->toolTip(), films);
    // The picker starts in the folder shown.
    QCOMPARE(startedIn, QStringList{downloads()});
    QTest::mouseClick(dialog->notificationsBox(), Qt::LeftButton);
    QTest::mouseClick(dialog->autoUpdateBox(), Qt::LeftButton);
    // Nothing is stored before OK.
    QCOMPARE(storeContents(), before);
    QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // The dialog goes away through the event loop, so its end is polled for. The old pointer is
    // not used after this; openSettings() fetches a new one.
    QTRY_VERIFY(!window->settingsDialog());

    const Preferences &preferences = Preferences::instance();
    // The store holds texts: the number as "3", and the switches as "true" or "false".
    QCOMPARE(preferences.text(PreferenceKeys::concurrentDownloads), QStringLiteral("3"));
    QCOMPARE(preferences.text(PreferenceKeys::downloadPath), films);
    QCOMPARE(preferences.text(PreferenceKeys::notifications), QStringLiteral("false"));
    QCOMPARE(preferences.text(PreferenceKeys::ytDlpAutoUpdate), QStringLiteral("false"));
    DownloadBar *bar = window->downloadBar();
    // The selector shows just the folder's name, while customPath() keeps the full path.
    QCOMPARE(bar->saveToSelector()->value(), QStringLiteral("Films"));
    QCOMPARE(bar->saveToOption(), QStringLiteral("Custom Folder..."));
    QCOMPARE(bar->customPath(), std::optional<QString>(films));

    // The bar stores the same folder the same way.
    Preferences::instance().remove(PreferenceKeys::downloadPath);
    // The key was removed first, so the value compared next can only come from the bar's own
    // write. The picker still answers with the slash at the end, which the bar has to clean off
    // too.
    bar->_browseDownloadPath();
    QCOMPARE(preferences.text(PreferenceKeys::downloadPath), films);

    // A new dialog must read its values back from what the last OK and the bar stored.
    dialog = openSettings(window.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->concurrentBox()->value(), 3);
    QCOMPARE(dialog->folderLabel()->text(), films);
    QVERIFY(!dialog->notificationsBox()->isChecked());
    QVERIFY(!dialog->autoUpdateBox()->isChecked());
    // Turned back on, they are stored as on.
    QTest::mouseClick(dialog->notificationsBox(), Qt::LeftButton);
    QTest::mouseClick(dialog->autoUpdateBox(), Qt::LeftButton);
    // OK is pressed with the keyboard this time; the first round used the mouse.
    QTest::keyClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::Key_Space);
    QTRY_VERIFY(!window->settingsDialog());
    QCOMPARE(preferences.text(PreferenceKeys::notifications), QStringLiteral("true"));
    QCOMPARE(preferences.text(PreferenceKeys::ytDlpAutoUpdate), QStringLiteral("true"));
    QCOMPARE(preferences.text(PreferenceKeys::downloadPath), films);
}

void TestSettings::cancelWritesNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

// Every value changed, then Cancel or Escape: the store and the bar are as they were.
void TestSettings::cancelWritesNothing()
{
    QFETCH(bool, escape);
    const QString films = QDir(isolatedHome()).filePath(QStringLiteral("Films"));
    QVERIFY(QDir().mkpath(films));
    // A real folder is chosen, so the dialog has something to throw away.
    m_pickFolder = [films](QWidget *, const QString &) { return std::optional<QString>(films); };
    // Differs from the default of 1, so a Cancel that wrote defaults back would be noticed as well
    // as one that wrote the new 4.
    Preferences::instance().setText(PreferenceKeys::concurrentDownloads, QStringLiteral("2"));
    auto window = makeWindow();
    QVERIFY(window);
    // Taken once the window is up, so that anything stored while it is built does not count as a
    // change made by the dialog.
    const QMap<QString, QString> before = storeContents();
    const QString shownBefore = window->downloadBar()->saveToSelector()->value();
    SettingsDialog *dialog = openSettings(window.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->concurrentBox()->value(), 2);

    dialog->concurrentBox()->setValue(4);
    QTest::mouseClick(dialog->changeFolderButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->notificationsBox(), Qt::LeftButton);
    QTest::mouseClick(dialog->autoUpdateBox(), Qt::LeftButton);
    if (escape) {
        // Sent to the spin box and not to the dialog: the key has to travel up from the control
        // that is in use.
        QTest::keyClick(dialog->concurrentBox(), Qt::Key_Escape);
    } else {
        QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }
    // The store is compared after the dialog has gone, so a write made while closing would be
    // caught too.
    QTRY_VERIFY(!window->settingsDialog());
    QCOMPARE(storeContents(), before);
    QCOMPARE(window->downloadBar()->saveToSelector()->value(), shownBefore);
}

// Each row follows one value through the dialog: what the store holds, what the box shows for it,
// what is then set, and what OK writes.
void TestSettings::downloadsAtOnceAreStored_data()
{
    QTest::addColumn<QString>("stored"); // "-": absent
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("written");
    // OK writes the value even if it was not touched, so an absent key becomes "1".
    QTest::newRow("absent, 1 kept") << QStringLiteral("-") << 1 << 1 << QStringLiteral("1");
    QTest::newRow("absent, 4 chosen") << QStringLiteral("-") << 1 << 4 << QStringLiteral("4");
    QTest::newRow("2, 3 chosen") << QStringLiteral("2") << 2 << 3 << QStringLiteral("3");
    QTest::newRow("4, 1 chosen") << QStringLiteral("4") << 4 << 1 << QStringLiteral("1");
    // Values from elsewhere that are not choices show as the nearest one.
    QTest::newRow("too many stored") << QStringLiteral("9") << 4 << 4 << QStringLiteral("4");
    // Below the range of 1 to 4, so the box shows 1.
    QTest::newRow("none stored") << QStringLiteral("0") << 1 << 2 << QStringLiteral("2");
    QTest::newRow("negative stored") << QStringLiteral("-3") << 1 << 1 << QStringLiteral("1");
    // A text without a number shows 1, the same as an absent key.
    QTest::newRow("not a number stored") << QStringLiteral("two") << 1 << 2 << QStringLiteral("2");
    // The box takes no value beyond its choices.
    QTest::newRow("5 asked for") << QStringLiteral("-") << 1 << 5 << QStringLiteral("4");
    // Starts from 3, so that the 1 written must come from limiting the 0 and not from a value that
    // was there before.
    QTest::newRow("0 asked for") << QStringLiteral("3") << 3 << 0 << QStringLiteral("1");
}

void TestSettings::downloadsAtOnceAreStored()
{
    QFETCH(QString, stored);
    QFETCH(int, shown);
    QFETCH(int, chosen);
    QFETCH(QString, written);
    // The marker keeps an absent key apart from one that is present but empty; for "-" nothing is
    // written at all.
    if (stored != QLatin1String("-"))
        Preferences::instance().setText(PreferenceKeys::concurrentDownloads, stored);
    auto window = makeWindow();
    QVERIFY(window);
    SettingsDialog *dialog = openSettings(window.get());
    QVERIFY(dialog);
    // These limits are what turns the 5 and the 0 of the data rows into 4 and 1.
    QCOMPARE(dialog->concurrentBox()->minimum(), 1);
    QCOMPARE(dialog->concurrentBox()->maximum(), 4);
    QCOMPARE(dialog->concurrentBox()->value(), shown);
    // setValue() limits the number to the box's range without an error, so 5 becomes 4 before OK
    // is pressed.
    dialog->concurrentBox()->setValue(chosen);
    QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!window->settingsDialog());
    QCOMPARE(Preferences::instance().text(PreferenceKeys::concurrentDownloads), written);
}

void TestSettings::versionsAreReadWhileTheDialogIsShown_data()
{
    QTest::addColumn<QString>("missing"); // the tool taken out of the tools folder, if any
    QTest::newRow("both there") << QString();
    QTest::newRow("no yt-dlp") << QStringLiteral("yt-dlp");
    QTest::newRow("no ffmpeg") << QStringLiteral("ffmpeg");
}

// The versions are those the tools print; "…" until they are known (the dialog is up and working
// meanwhile), "not found" for a tool that is not there.
void TestSettings::versionsAreReadWhileTheDialogIsShown()
{
    QFETCH(QString, missing);
    // The expected versions are asked of the same programs that the tools folder links to, so the
    // test holds for whichever versions are installed.
    const QString ytDlp = firstLine(QStringLiteral("/usr/bin/yt-dlp"), QStringLiteral("--version"));
    const QString ffmpeg =
        firstLine(QStringLiteral("/usr/bin/ffmpeg"), QStringLiteral("-version")).section(QLatin1Char(' '), 2, 2);
    QVERIFY(!ytDlp.isEmpty() && ytDlp != QLatin1String("<failed>"));
    // One check is enough here: "<failed>" has no third word, so a failed run leaves an empty text
    // as well.
    QVERIFY(!ffmpeg.isEmpty());
    // Removes the link in the tools folder, not the program it points to; cleanup() links it
    // again.
    if (!missing.isEmpty())
        QVERIFY(QFile::remove(QDir(toolsFolder()).filePath(missing)));
    auto window = makeWindow();
    QVERIFY(window);
    SettingsDialog *dialog = openSettings(window.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->appVersionLabel()->text(), QStringLiteral(QUOR_VERSION));
    // Left out when a tool is missing, because there may then be less to wait for and the labels
    // could already be filled.
    if (missing.isEmpty()) {
        // yt-dlp (a whole Python) has not answered yet: the click came back without waiting for it.
        QCOMPARE(dialog->ytDlpVersionLabel()->text(), QStringLiteral("\u2026"));
        QCOMPARE(dialog->ffmpegVersionLabel()->text(), QStringLiteral("\u2026"));
        QVERIFY(dialog->isVisible());
    }
    // Waits on the yt-dlp label alone, for up to 60 seconds, the same limit that firstLine() gives
    // a program.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->ytDlpVersionLabel()->text() != QStringLiteral("\u2026"), 60000);
    QCOMPARE(dialog->ytDlpVersionLabel()->text(),
             missing == QLatin1String("yt-dlp") ? QStringLiteral("not found") : ytDlp);
    // Compared without a wait of its own, so this label has to be filled no later than the one for
    // yt-dlp.
    QCOMPARE(dialog->ffmpegVersionLabel()->text(),
             missing == QLatin1String("ffmpeg") ? QStringLiteral("not found") : ffmpeg);
}

void TestSettings::updateNowShowsWhatTheCheckCameTo_data()
{
    QTest::addColumn<QString>("release"); // "installed": the installed version's tag; "host": ReleaseHost's
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown"); // what the status begins with ("%1": the installed version)
    // The release carries the installed version's own tag, so there is nothing newer to fetch. The
    // test puts the installed version in for %1.
    QTest::newRow("up to date") << QStringLiteral("installed") << 200 << QStringLiteral("yt-dlp is up to date (%1)");
    // Sends the same body as the row above; the status 500 alone makes it a failure.
    QTest::newRow("the lookup fails") << QStringLiteral("installed") << 500 << QStringLiteral("yt-dlp update failed: ");
    // The release's program reports the installed version, not the newer one its tag names.
    QTest::newRow("a release that is not newer")
        << QStringLiteral("host") << 200 << QStringLiteral("yt-dlp update failed: the downloaded yt-dlp reports");
}

// "Update yt-dlp now" runs the window's updater at once, whatever the automatic checks: busy text
// while it runs, then its outcome; the tools folder's yt-dlp is left as it was.
void TestSettings::updateNowShowsWhatTheCheckCameTo()
{
    QFETCH(QString, release);
    QFETCH(int, status);
    QFETCH(QString, shown);
    // Asked of the program itself, because it serves both as the release's tag and as the version
    // in the expected text.
    const QString installed = firstLine(QStringLiteral("/usr/bin/yt-dlp"), QStringLiteral("--version"));
    FixtureServer server;
    QVERIFY(server.start());
    ReleaseHost host(server);
    QVERIFY(host.prepare());
    // Replaces the answer at the host's lookup path. For "host" it is left alone, and the release
    // that ReleaseHost prepared is served.
    if (release == QLatin1String("installed")) {
        // The entry is complete, with a digest that matches the host's program, so the outcome
        // depends on the tag and the status and not on a faulty asset.
        const QJsonObject asset{
            {QStringLiteral("name"), host.assetName()},
            {QStringLiteral("browser_download_url"), server.url(host.assetPath())},
            {QStringLiteral("digest"), QStringLiteral("sha256:") + ReleaseHost::sha256(host.ytDlp())}};
        const QJsonObject answer{{QStringLiteral("tag_name"), installed},
                                 {QStringLiteral("assets"), QJsonArray{asset}}};
        FixtureResponse response;
        response.status = status;
        response.contentType = "application/json";
        response.body = QJsonDocument(answer).toJson();
        server.setResponse(host.lookupPath(), response);
    }
    // Set after the server has started, since its address is needed, and before the window is
    // made. init() points the variable elsewhere again for the next row.
    qputenv("QUOR_RELEASE_API_URL", server.baseUrl().toUtf8());
    // Switched off: a check now runs all the same.
    Preferences::instance().setText(PreferenceKeys::ytDlpAutoUpdate, QStringLiteral("false"));
    auto window = makeWindow();
    QVERIFY(window);
    SettingsDialog *dialog = openSettings(window.get());
    QVERIFY(dialog);
    QVERIFY(dialog->updateNowButton()->isEnabled());
    QVERIFY(dialog->updateStatus()->text().isEmpty());

    QTest::mouseClick(dialog->updateNowButton(), Qt::LeftButton);
    // Checked straight after the click, with no event loop in between: the click itself must set
    // the busy text and switch the button off, or a second click could get in.
    QCOMPARE(dialog->updateStatus()->text(), QStringLiteral("Looking for a newer yt-dlp\u2026"));
    QVERIFY(!dialog->updateNowButton()->isEnabled());
    // The button coming back marks the end of the check, so the outcome must be in the status text
    // by then.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->updateNowButton()->isEnabled(), 60000);
    // Only one of the texts has a place for the version; arg() on a text without %1 would print a
    // warning.
    const QString expected = shown.contains(QLatin1String("%1")) ? shown.arg(installed) : shown;
    QVERIFY2(dialog->updateStatus()->text().startsWith(expected), qPrintable(dialog->updateStatus()->text()));
    QVERIFY2(dialog->updateStatus()->text().size() >= expected.size(), "the failure's reason follows");
    // One click makes one lookup. A second request would mean that an automatic check ran although
    // it is switched off.
    QCOMPARE(server.requestCount(host.lookupPath()), 1);
    // Still the link to the system's program: a downloaded file put in its place would have no
    // such target.
    QCOMPARE(QFileInfo(QDir(toolsFolder()).filePath(QStringLiteral("yt-dlp"))).symLinkTarget(),
             QStringLiteral("/usr/bin/yt-dlp"));
    // The check does not store the dialog's switch: only OK does.
    QCOMPARE(Preferences::instance().text(PreferenceKeys::ytDlpAutoUpdate), QStringLiteral("false"));
}

// Every control has a name a screen reader reads, and Tab walks them top to bottom.
void TestSettings::everyControlIsNamedAndTabGoesTopToBottom()
{
    auto window = makeWindow();
    QVERIFY(window);
    SettingsDialog *dialog = openSettings(window.get());
    QVERIFY(dialog);
    QStringList unnamed;
    for (QWidget *widget : dialog->findChildren<QWidget *>()) {
        // Check boxes and tool buttons are QAbstractButtons too. Labels and the inner parts of a
        // control are not asked for a name.
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QAbstractSpinBox *>(widget);
        // Collected instead of checked one by one, so that a failure lists all the nameless
        // controls at once.
        if (control && widget->isVisible() && widget->accessibleName().isEmpty())
            unnamed << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1String(", "))));
    // The box of downloads at once is named by its label too.
    QLabel *label = nullptr;
    // A label names another control through its buddy, so the label is searched for by the control
    // it points to.
    for (QLabel *candidate : dialog->findChildren<QLabel *>()) {
        if (candidate->buddy() == dialog->concurrentBox())
            label = candidate;
    }
    QVERIFY(label);

    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // The walk below starts from here, so the dialog must open with the focus in its first
    // control.
    QVERIFY(reaches(QApplication::focusWidget(), dialog->concurrentBox()));
    // OK and Cancel stand in the platform's order, and are reached in it: left to right.
    QList<QAbstractButton *> buttons = dialog->buttons()->buttons();
    // The order of the list says nothing about where the buttons stand; their x positions do.
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton *a, QAbstractButton *b) { return a->x() < b->x(); });
    // Also guards at(0) and at(1) below.
    QCOMPARE(buttons.size(), qsizetype(2));
    // The first control stands at the end: after the last button, Tab must come round to it again,
    // which shows that no further stop lies in between.
    const QList<QWidget *> order = {dialog->changeFolderButton(),
                                    dialog->notificationsBox(),
                                    dialog->autoUpdateBox(),
                                    dialog->updateNowButton(),
                                    buttons.at(0),
                                    buttons.at(1),
                                    dialog->concurrentBox()};
    for (QWidget *next : order) {
        // Each Tab goes to the widget that has the focus now, as a real key press would. It can't
        // be null here, because the check in the round before would have ended the test.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(reaches(QApplication::focusWidget(), next),
                 qPrintable(QStringLiteral("%1 instead of %2")
                                .arg(QApplication::focusWidget()
                                         ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                                             + QLatin1Char(' ') + QApplication::focusWidget()->objectName()
                                         : QStringLiteral("nothing"),
                                     next->objectName())));
    }
}

// "Profile" shows what the application is and the licences of what it uses, then closes.
void TestSettings::profileOpensTheAboutBox()
{
    auto window = makeWindow();
    QVERIFY(window);
    auto *profile = window->downloadBar()->findChild<QToolButton *>(QStringLiteral("profileButton"));
    QVERIFY(profile);
    QCOMPARE(profile->accessibleName(), QStringLiteral("Profile"));
    QTest::mouseClick(profile, Qt::LeftButton);
    // As with the settings, the click must return while the box is open.
    AboutDialog *about = window->aboutDialog();
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->windowModality(), Qt::WindowModal);
    QCOMPARE(about->nameLabel()->text(), QStringLiteral("Video Downloader"));
    QVERIFY(about->versionLabel()->text().contains(QStringLiteral(QUOR_VERSION)));
    QStringList texts;
    // Gathers the text of all labels, so the mention of yt-dlp may stand in whichever one the box
    // uses for it.
    for (const QLabel *label : about->findChildren<QLabel *>())
        texts << label->text();
    const QString all = texts.join(QLatin1Char('\n'));
    QVERIFY(all.contains(QStringLiteral("yt-dlp")));
    const QStringList licences = about->licencesLabel()->text().split(QLatin1Char('\n'));
    // Gives the first line that begins with `start`, or an empty text. A component left out of the
    // list therefore fails its licence check below.
    const auto line = [&licences](const QString &start) {
        for (const QString &text : licences) {
            if (text.startsWith(start))
                return text;
        }
        return QString();
    };
    QVERIFY(line(QStringLiteral("yt-dlp")).contains(QStringLiteral("The Unlicense")));
    QVERIFY(line(QStringLiteral("FFmpeg")).contains(QStringLiteral("LGPL 2.1 or later")));
    QVERIFY(line(QStringLiteral("FFmpeg")).contains(QStringLiteral("GPL 2 or later")));
    // The space after "Qt" keeps other names that begin with these letters from matching.
    // qVersion() is the version of the library that is running, so the box must not show a fixed
    // one.
    QVERIFY(line(QStringLiteral("Qt ")).contains(QString::fromLatin1(qVersion())));
    QVERIFY(line(QStringLiteral("Qt ")).contains(QStringLiteral("LGPL 3")));
    QVERIFY(line(QStringLiteral("QCoro")).contains(QStringLiteral("MIT")));
    QVERIFY(line(QStringLiteral("libarchive")).contains(QStringLiteral("BSD 2-clause")));

    QPushButton *close = about->buttons()->button(QDialogButtonBox::Close);
    QVERIFY(close);
    QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!window->aboutDialog());
    // Looking at the box and closing it must not open a page.
    QVERIFY(m_launched.isEmpty());
}

// An empty `launched` expects the about box in place of a web page.
void TestSettings::buyMeQuorsOpensOnlyAWebPage_data()
{
    QTest::addColumn<QString>("address");  // "-": QUOR_SUPPORT_URL unset
    QTest::addColumn<QString>("launched"); // empty: the about box instead
    QTest::newRow("https") << QStringLiteral("https://example.org/support")
                           << QStringLiteral("https://example.org/support");
    // The query must arrive unchanged.
    QTest::newRow("http") << QStringLiteral("http://example.org/support?from=app")
                          << QStringLiteral("http://example.org/support?from=app");
    QTest::newRow("unset") << QStringLiteral("-") << QString();
    // Set but blank counts the same as unset.
    QTest::newRow("blank") << QStringLiteral("   ") << QString();
    // This and the next row are valid addresses with a scheme other than http or https.
    QTest::newRow("a file") << QStringLiteral("file:///etc/passwd") << QString();
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << QString();
    QTest::newRow("no scheme") << QStringLiteral("example.org/support") << QString();
    // The right scheme is not enough: with three slashes the host is empty.
    QTest::newRow("no host") << QStringLiteral("https:///support") << QString();
}

// "Buy Me Quors" hands only an http or https address to the desktop; otherwise it shows the
// about box.
void TestSettings::buyMeQuorsOpensOnlyAWebPage()
{
    QFETCH(QString, address);
    QFETCH(QString, launched);
    // Set before the window is made; the "-" rows rely on init() having removed the variable.
    if (address != QLatin1String("-"))
        qputenv("QUOR_SUPPORT_URL", address.toUtf8());
    auto window = makeWindow();
    QVERIFY(window);
    auto *buy = window->findChild<AnimatedIconButton *>(QStringLiteral("buyButton"));
    QVERIFY(buy);
    QTest::mouseClick(buy, Qt::LeftButton);
    // Both branches check the two outcomes together: a launch without the about box, or the about
    // box without a launch.
    if (launched.isEmpty()) {
        QVERIFY(m_launched.isEmpty());
        QVERIFY(window->aboutDialog());
        // The box must be on screen before it can take the Escape that closes it.
        QVERIFY(QTest::qWaitForWindowExposed(window->aboutDialog()));
        QTest::keyClick(window->aboutDialog(), Qt::Key_Escape);
        QTRY_VERIFY(!window->aboutDialog());
    } else {
        // The whole list is compared, so one click must launch exactly one address.
        QCOMPARE(m_launched, QList<QUrl>{QUrl(launched)});
        QVERIFY(!window->aboutDialog());
    }
}

QUOR_TEST_MAIN_GUI(TestSettings)

#include "test_settings.moc"
