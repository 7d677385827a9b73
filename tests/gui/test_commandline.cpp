// The command line: what `quor` is asked, and addresses handed to the window once it is there.

#include "FakeYtDlp.h"
#include "TestMainGui.h"
#include "app/CommandLine.h"
#include "app/QuorApp.h"
#include "base/Platform.h"
#include "base/Preferences.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"
#include "screens/DashboardScreen.h"
#include "widgets/Navigator.h"

#include <QtTest>

using Action = CommandLine::Request::Action;
// Lets the enum travel through the test table, whose columns are stored by meta type; it must
// stand at global scope and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(CommandLine::Request::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void parse_data();
    void parse();
    void helpNamesTheOptions();
    void addressesReachTheMainWindow();
};

void TestCommandLine::initTestCase()
{
    QuorApp::configureApplication(*qApp);
}

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program's name
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("addresses");
    // Compared with startsWith, so an empty text would match anything; parse() checks separately
    // that the text is empty for Run and only for Run.
    QTest::addColumn<QString>("text"); // the start of the text printed, or empty
    const QString version = QStringLiteral("Video Downloader " QUOR_VERSION "\n");
    const QString a = QStringLiteral("https://example.test/watch?v=a");
    const QString b = QStringLiteral("http://127.0.0.1:8080/b");
    QTest::newRow("nothing") << QStringList{} << Action::Run << QStringList{} << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << Action::Print << QStringList{} << version;
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << Action::Print << QStringList{} << version;
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << Action::Print << QStringList{}
                            << QStringLiteral("Usage: quor [options] [address...]");
    // Help wins over the mistake beside it: the request is Print, not the Fail that "--bogus"
    // gives alone.
    QTest::newRow("help beside an unknown option") << QStringList{QStringLiteral("--bogus"), QStringLiteral("-h")}
                                                   << Action::Print << QStringList{} << QStringLiteral("Usage: quor");
    // The address is dropped, not kept beside the text: a Print request carries no addresses.
    QTest::newRow("version after addresses")
        << QStringList{a, QStringLiteral("--version")} << Action::Print << QStringList{} << version;
    QTest::newRow("an unknown option") << QStringList{QStringLiteral("--bogus")} << Action::Fail << QStringList{}
                                       << QStringLiteral("quor: Unknown option 'bogus'.\nTry 'quor --help'.\n");
    QTest::newRow("one address") << QStringList{a} << Action::Run << QStringList{a} << QString();
    QTest::newRow("two, blanks around one") << QStringList{a, QStringLiteral(" ") + b + QStringLiteral("\n")}
                                            << Action::Run << QStringList{a, b} << QString();
    QTest::newRow("an address after the end of options")
        << QStringList{QStringLiteral("--"), a} << Action::Run << QStringList{a} << QString();
    // One bad argument refuses the whole line: the good address before it isn't returned either,
    // and the message names the word at fault.
    QTest::newRow("words") << QStringList{a, QStringLiteral("hello")} << Action::Fail << QStringList{}
                           << QStringLiteral("quor: not a web address: hello\nTry 'quor --help'.\n");
    QTest::newRow("a local file") << QStringList{QStringLiteral("file:///etc/passwd")} << Action::Fail << QStringList{}
                                  << QStringLiteral("quor: not a web address: file:///etc/passwd");
    QTest::newRow("a path") << QStringList{QStringLiteral("/home/ann/clip.mp4")} << Action::Fail << QStringList{}
                            << QStringLiteral("quor: not a web address: /home/ann/clip.mp4");
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QStringList, addresses);
    QFETCH(QString, text);
    // The program's path goes first, as in the arguments a process receives, and parse() must not
    // take it for an address; the "nothing" row would otherwise end in Fail.
    const CommandLine::Request request = CommandLine::parse(QStringList{QStringLiteral("/usr/bin/quor")} + arguments);
    QCOMPARE(request.action, action);
    QCOMPARE(request.addresses, addresses);
    QVERIFY2(request.text.startsWith(text), qPrintable(request.text));
    QCOMPARE(request.text.isEmpty(), action == Action::Run);
}

void TestCommandLine::helpNamesTheOptions()
{
    const CommandLine::Request request =
        CommandLine::parse({QStringLiteral("/opt/somewhere/bin/quor"), QStringLiteral("--help")});
    for (const QString &part :
         {QStringLiteral("--version"), QStringLiteral("--help"), QStringLiteral("address"), QStringLiteral("yt-dlp")})
        QVERIFY2(request.text.contains(part), qPrintable(part));
    // The usage names the program "quor" wherever it is installed, so the path it was started by
    // must not show up in the help.
    QVERIFY(!request.text.contains(QStringLiteral("/opt/somewhere")));
}

// Addresses given at start wait for the main window (the tools are checked first), then go where
// pasted ones go.
void TestCommandLine::addressesReachTheMainWindow()
{
    Preferences::instance().clear();
    HistoryStore::instance().clear();
    // The tools have to be in place before the application is made, since its check of them comes
    // before the main window.
    QVERIFY(testsupport::makeFakeTools(Platform::toolsFolder()));
    // Runs on every way out, a failed check included. Being declared before the application, it is
    // destroyed after it, so the tools' folder goes only once the application is gone.
    const auto noTools = qScopeGuard([] { QDir(Platform::toolsFolder()).removeRecursively(); });
    const QStringList addresses{testsupport::fakeAddress(QStringLiteral("ok"), QStringLiteral("One")),
                                testsupport::fakeAddress(QStringLiteral("ok"), QStringLiteral("Two"))};
    QuorApp::Options options;
    options.addresses = addresses;
    QuorApp app(std::move(options));
    app.show();
    // Another screen may be current at first; the cast gives null until the dashboard takes its
    // place. The wait is longer than QTRY_VERIFY's usual five seconds because the tools are
    // checked in between.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<DashboardScreen *>(app.navigator()->currentScreen()), 30000);
    auto *dashboard = qobject_cast<DashboardScreen *>(app.navigator()->currentScreen());
    DownloadManager *engine = dashboard->downloadManager();
    QTRY_COMPARE_WITH_TIMEOUT(engine->downloads().size(), 2, 30000);
    QStringList added;
    for (const DownloadEntry &entry : engine->downloads())
        added << entry.text(u"url");
    // Both lists are sorted, so the test holds whichever address the engine lists first; only a
    // missing, changed or doubled one fails.
    added.sort();
    QStringList expected = addresses;
    expected.sort();
    QCOMPARE(added, expected);
    // Lets both downloads finish before the function ends, as leaving it takes down the
    // application and then the tools they run on.
    QTRY_VERIFY_WITH_TIMEOUT(engine->isIdle(), 60000);
}

QUOR_TEST_MAIN_GUI(TestCommandLine)
#include "test_commandline.moc"
