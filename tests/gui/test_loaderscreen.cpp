// The application frame and its start-up screen on the offscreen platform.

#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "base/Platform.h"
#include "screens/DashboardScreen.h"
#include "screens/LoaderScreen.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/utils.h"

#include <QAccessible>
#include <QLabel>
#include <QtTest>

using namespace testsupport;

// Checks the application frame from start-up screen to dashboard by building real QuorApp windows
// and watching what the navigator holds. The tests share process state: the application settings
// and service addresses set once in initTestCase, and the tools folder on disk, whose contents
// decide whether start-up succeeds. Tests that depend on that folder fill or clear it before they
// construct QuorApp, and start-up is then followed through the loader's status text and its
// finished signal. The remaining tests check the percentage text, the downloads folder lookup and
// the message bar without a QuorApp window.
class TestLoaderScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void percentage_data();
    void percentage();
    void frameSettings();
    void allToolsPresentOpensTheMainWindowForGood();
    void windowShowsTheApplicationIcon();
    void missingToolStaysOnTheFailure_data();
    void missingToolStaysOnTheFailure();
    void downloadsFolder();
    void messageBarShowsForTwoSeconds();
};

void TestLoaderScreen::initTestCase()
{
    QuorApp::configureApplication(*qApp);
    // Provisioning, when it runs, reaches no service.
    qputenv("QUOR_RELEASE_API_URL", "http://127.0.0.1:1");
    qputenv("QUOR_FFMPEG_ARCHIVE_URL", "http://127.0.0.1:1/ffmpeg.tar.xz");
}

void TestLoaderScreen::percentage_data()
{
    // Column names and types have to match the QFETCH calls in percentage(), or the fetch fails at
    // run time.
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing yet") << 0.0 << "";
    QTest::newRow("below the threshold") << 0.0009 << "";
    // The limit is inclusive: 0.001 is 0.1 percent, which truncates to "0%", while 0.0009 still
    // gives an empty text.
    QTest::newRow("threshold") << 0.001 << "0%";
    QTest::newRow("first stage") << 0.1 << "10%";
    QTest::newRow("half") << 0.5 << "50%";
    // 0.999 is 99.9 percent; rounding would show "100%" before the work is done.
    QTest::newRow("truncated, not rounded") << 0.999 << "99%";
    QTest::newRow("done") << 1.0 << "100%";
}

void TestLoaderScreen::percentage()
{
    QFETCH(double, progress);
    QFETCH(QString, text);
    QCOMPARE(LoaderScreen::percentageText(progress), text);
}

void TestLoaderScreen::frameSettings()
{
    // rgba() is ordered alpha, red, green, blue, so the leading FF also checks that the colour is
    // opaque.
    QCOMPARE(QuorApp::accentColor().rgba(), 0xFFBB4F28u);
    QCOMPARE(QApplication::font().family(), QStringLiteral("Helvetica"));
    QCOMPARE(Platform::toolsFolder(),
             QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("quor/binaries")));
}

void TestLoaderScreen::allToolsPresentOpensTheMainWindowForGood()
{
    QVERIFY(linkSystemTools(Platform::toolsFolder()));
    QuorApp app;
    QCOMPARE(app.windowTitle(), QStringLiteral("Video Downloader"));
    auto *loader = qobject_cast<LoaderScreen *>(app.navigator()->currentScreen());
    QVERIFY(loader);
    QCOMPARE(loader->statusText(), QStringLiteral("Initializing..."));
    // With nothing to set up it never shows, so it makes nothing to show.
    QVERIFY(loader->findChildren<QWidget *>().isEmpty());
    // The navigator may delete the loader once it is replaced, so the raw pointer must not be used
    // after show(); the guard turns null on deletion.
    QPointer<LoaderScreen> guard(loader);
    app.show();
    QTRY_VERIFY(qobject_cast<DashboardScreen *>(app.navigator()->currentScreen()));
    // A count of one shows that the dashboard replaced the loader instead of being stacked on it,
    // so pop() has nothing to go back to.
    QCOMPARE(app.navigator()->count(), 1);
    QVERIFY(!app.navigator()->pop());
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(QuorApp::navigatorKey().currentState(), app.navigator());
    // Later tests share this folder, so the links must not outlive this one.
    QVERIFY(QDir(Platform::toolsFolder()).removeRecursively());
}

// The window shows the icon the desktop entry names (the same SVG), a moment after the first frame.
void TestLoaderScreen::windowShowsTheApplicationIcon()
{
    QuorApp app;
    QVERIFY(app.windowIcon().isNull());
    app.show();
    QTRY_VERIFY(!app.windowIcon().isNull());
    const QImage icon = app.windowIcon().pixmap(QSize(64, 64)).toImage();
    QCOMPARE(icon.size(), QSize(64, 64));
    // The accent square beside the white play sign; the corners are clear.
    QCOMPARE(icon.pixelColor(16, 32).rgb(), QColor(0xBB, 0x4F, 0x28).rgb());
    // rgb() drops the alpha channel, so transparency needs the separate alpha() check on the
    // corner.
    QCOMPARE(icon.pixelColor(28, 32).rgb(), QColor(Qt::white).rgb());
    QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
}

void TestLoaderScreen::missingToolStaysOnTheFailure_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::newRow("tools folder absent") << QStringList{};
    QTest::newRow("only ffprobe missing") << QStringList{QStringLiteral("yt-dlp"), QStringLiteral("ffmpeg")};
}

void TestLoaderScreen::missingToolStaysOnTheFailure()
{
    QFETCH(QStringList, present);
    const QString tools = Platform::toolsFolder();
    // Clears what an earlier row left; removing a folder that does not exist also counts as
    // success.
    QVERIFY(QDir(tools).removeRecursively());
    if (!present.isEmpty()) {
        QVERIFY(QDir().mkpath(tools));
        for (const QString &tool : present)
            QVERIFY(QFile::link(QStringLiteral("/usr/bin/") + tool, QDir(tools).filePath(tool)));
    }
    QuorApp app;
    auto *loader = qobject_cast<LoaderScreen *>(app.navigator()->currentScreen());
    // The spy is attached before show(), so a quick failure cannot be missed.
    QSignalSpy finished(loader, &LoaderScreen::initializationFinished);
    app.show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QCOMPARE(finished.first().first().toBool(), false);
    // In the first row nothing here created the folder, so its presence shows that start-up made
    // it even though it failed.
    QVERIFY(QFileInfo(tools).isDir());
    QVERIFY2(loader->statusText().startsWith(QStringLiteral("Error during initialization: ")),
             qPrintable(loader->statusText()));
    // Strictly longer than the prefix, so a reason must follow it.
    QVERIFY(loader->statusText().size() > QStringLiteral("Error during initialization: ").size());
    QCOMPARE(app.navigator()->currentScreen(), loader);
    QCOMPARE(loader->findChild<QLabel *>(QStringLiteral("status"))->text(), loader->statusText());
}

void TestLoaderScreen::downloadsFolder()
{
    const QString downloads = QDir(isolatedHome()).filePath(QStringLiteral("Downloads"));
    QDir(downloads).removeRecursively();
    ConsoleCapture console;
    // A missing folder gives no value and, as the next check shows, prints nothing.
    QCOMPARE(getDownloadsFolderPath(), std::nullopt);
    QVERIFY(console.lines(QStringLiteral("quor")).isEmpty());
    QVERIFY(QDir().mkpath(downloads));
    QCOMPARE(getDownloadsFolderPath(), std::optional<QString>(downloads));
}

void TestLoaderScreen::messageBarShowsForTwoSeconds()
{
    QWidget window;
    window.resize(600, 400);
    auto *child = new QWidget(&window);
    window.show();
    showMessage(child, QStringLiteral("Url Pasted from Clipboard"));
    MessageBar *bar = window.findChild<MessageBar *>();
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("Url Pasted from Clipboard"));
    // QRect::bottom() is top plus height minus one, 399 for a height of 400; bar and window are
    // measured alike, so they compare directly.
    QCOMPARE(bar->geometry().bottom(), window.rect().bottom());
    QCOMPARE(bar->width(), window.width());
    showMessage(child, QStringLiteral("Unsupported URL format."));
    // The second message reuses the bar, which keeps the pointer found earlier valid.
    QCOMPARE(window.findChildren<MessageBar *>().size(), 1);
    QCOMPARE(bar->text(), QStringLiteral("Unsupported URL format."));
    // A screen reader reads the message itself, not a word for the bar.
    QAccessibleInterface *readOut = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(readOut);
    QCOMPARE(readOut->text(QAccessible::Name), QStringLiteral("Unsupported URL format."));
    QCOMPARE(readOut->text(QAccessible::Description), QStringLiteral("Unsupported URL format."));
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), 5000);
}

QUOR_TEST_MAIN_GUI(TestLoaderScreen)
#include "test_loaderscreen.moc"
