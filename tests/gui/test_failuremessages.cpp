// A request that ends without a row to show it (a playlist that cannot be listed, an address that
// names no playlist, a history that cannot be read) is said in the window, in words that a screen
// reader reads, and not only on the console.

#include "DashboardWindow.h"
#include "FakeYtDlp.h"
#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "base/Platform.h"
#include "base/Preferences.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"
#include "screens/DashboardScreen.h"
#include "widgets/DownloadBar.h"
#include "widgets/MessageBar.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

using namespace testsupport;

class TestFailureMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void playlistFailuresAreSaid_data();
    void playlistFailuresAreSaid();
    void damagedHistoryIsSaid();
};

namespace {

// What the window's message bar says now, as a screen reader reads it; empty when it is hidden.
QString readMessage(QWidget *window)
{
    auto *bar = window->findChild<MessageBar *>();
    if (!bar || !bar->isVisible())
        return {};
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(bar);
    return read ? read->text(QAccessible::Name) : QString();
}

std::unique_ptr<DashboardScreen> openWindow()
{
    std::unique_ptr<DashboardScreen> window =
        std::make_unique<testsupport::DashboardWindow>(testsupport::quietWindowOptions());
    window->resize(1180, 760);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

} // namespace

void TestFailureMessages::initTestCase()
{
    QuorApp::configureApplication(*qApp);
}

void TestFailureMessages::init()
{
    Preferences::instance().clear();
    HistoryStore::instance().clear();
}

void TestFailureMessages::playlistFailuresAreSaid_data()
{
    QTest::addColumn<QByteArray>("listing"); // yt-dlp's answer to the playlist listing
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message"); // how the message begins
    QTest::newRow("a listing that is no JSON")
        << QByteArray("<html>not a listing</html>") << QStringLiteral("http://fake.invalid/playlist?list=PLbroken")
        << QStringLiteral("Could not list the playlist: yt-dlp's playlist listing");
    QTest::newRow("a playlist with no videos") << QByteArray(R"({"_type":"playlist","title":"Empty","entries":[]})")
                                               << QStringLiteral("http://fake.invalid/playlist?list=PLempty")
                                               << QStringLiteral("The playlist has no videos to download.");
    QTest::newRow("an address that names no playlist")
        << QByteArray() << QStringLiteral("http://fake.invalid/playlist?list=")
        << QStringLiteral("This playlist address names no playlist.");
}

void TestFailureMessages::playlistFailuresAreSaid()
{
    QFETCH(QByteArray, listing);
    QFETCH(QString, address);
    QFETCH(QString, message);
    FakeTools tools;
    tools.playlist = listing;
    QVERIFY(makeFakeTools(Platform::toolsFolder(), tools));
    const auto noTools = qScopeGuard([] { QDir(Platform::toolsFolder()).removeRecursively(); });
    auto window = openWindow();
    QVERIFY(window);

    QApplication::clipboard()->setText(address);
    QTest::mouseClick(window->downloadBar()->pasteButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(readMessage(window.get()).startsWith(message), 30000);
    QCOMPARE(window->downloadManager()->downloads().size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(window->downloadManager()->lookupCount(), 0, 10000);
}

void TestFailureMessages::damagedHistoryIsSaid()
{
    HistoryStore::instance().write(QStringLiteral("[{\"id\":\"1\",\"file\":\"Kept\"},"));
    HistoryStore::instance().waitForWrites();
    HistoryStore::instance().forget();
    auto window = openWindow();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(
        readMessage(window.get()).startsWith(QStringLiteral("Part of the download history could not be read")), 10000);
}

QUOR_TEST_MAIN_GUI(TestFailureMessages)
#include "test_failuremessages.moc"
