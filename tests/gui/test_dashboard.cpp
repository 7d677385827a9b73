// The main window on the offscreen platform: sidebar and screens, the download bar's selectors
// and preference keys, the paste action, the recent downloads page and its selection.

#include "DashboardWindow.h"
#include "FakeYtDlp.h"
#include "FixtureServer.h"
#include "Selectors.h"
#include "SilentServer.h"
#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "base/Platform.h"
#include "base/Preferences.h"
#include "desktop/FileLauncher.h"
#include "download/DownloadFilter.h"
#include "download/DownloadHistory.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"
#include "download/DownloadPrefs.h"
#include "download/HistoryStore.h"
#include "screens/DashboardScreen.h"
#include "screens/PlaylistFoldersScreen.h"
#include "screens/RecentDownloadPage.h"
#include "screens/VideoFilesScreen.h"
#include "style/Card.h"
#include "style/Icons.h"
#include "style/Theme.h"
#include "widgets/AnimatedPicture.h"
#include "widgets/DownloadBar.h"
#include "widgets/DownloadRowDelegate.h"
#include "widgets/DropdownButtonWithOverlay.h"
#include "widgets/ListHeader.h"
#include "widgets/MessageBar.h"
#include "widgets/SidebarEntry.h"
#include "widgets/ThumbnailCache.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QBuffer>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>
#include <qcoro/qcorotask.h>

using namespace testsupport;

namespace {

// A small green PNG picture, as a thumbnail server answers it.
FixtureResponse greenPicture()
{
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 60));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    FixtureResponse response;
    response.contentType = "image/png";
    response.body = png;
    return response;
}

// Calls `seen` with each event that reaches `watched`, for as long as it lives.
class EventWatcher : public QObject
{
public:
    EventWatcher(QObject *watched, std::function<void(QEvent *)> seen)
        : m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_seen(event);
        return false;
    }

private:
    std::function<void(QEvent *)> m_seen;
};

DownloadEntry storedEntry(const QString &id, const QString &file)
{
    DownloadEntry entry;
    entry.insert(QStringLiteral("id"), id);
    entry.insert(QStringLiteral("file"), file);
    entry.insert(QStringLiteral("duration"), QStringLiteral("01:05"));
    entry.insert(QStringLiteral("quality"), QStringLiteral("N/A"));
    entry.insert(QStringLiteral("status"), QStringLiteral("Completed"));
    entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
    entry.insert(QStringLiteral("thumbnail"), QString());
    return entry;
}

using testsupport::choose;

// What the windows of these tests open on the desktop and which folder they are given, as each
// test sets it; nothing opens and no folder is picked by default.
std::function<bool(const QUrl &)> openUrlDouble;
std::function<void(const QString &)> showInFolderDouble;
DownloadBar::PickFolder pickFolderDouble;

DownloadBar::PickFolder pickFolderHook()
{
    return [](QWidget *parent, const QString &start) {
        return pickFolderDouble ? pickFolderDouble(parent, start) : std::optional<QString>();
    };
}

AppContext::Options windowOptions()
{
    AppContext::Options options = testsupport::quietWindowOptions();
    options.hooks.files.openUrl = [](const QUrl &url) { return openUrlDouble && openUrlDouble(url); };
    options.hooks.files.showInFolder = [](const QString &path) {
        if (showInFolderDouble)
            showInFolderDouble(path);
    };
    options.hooks.pickFolder = pickFolderHook();
    return options;
}

QString messageShown(QWidget *window)
{
    MessageBar *bar = window->findChild<MessageBar *>();
    return bar && bar->isVisible() ? bar->text() : QString();
}

// A plain text in the tables of cases.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

class TestDashboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void startsOnRecents();
    void switchingScreensMakesANewPageOverTheSameEngine();
    void titleWithoutScreenShowsContentNotFound();
    void pasteReachesTheEngineWhateverScreenIsShown();
    void pasteShowsTheLookupUntilItsRowAppears();
    void droppedLinksAreAddedLikePastedOnes_data();
    void droppedLinksAreAddedLikePastedOnes();
    void pasteTests_data();
    void pasteTests();
    void selectorsWriteExactlyTheirKeys_data();
    void selectorsWriteExactlyTheirKeys();
    void saveToNamesTheStoredFolderAfterARestart_data();
    void saveToNamesTheStoredFolderAfterARestart();
    void selectorOverlay();
    void selectorWidthFollowsItsTextAndFont();
    void statusColumnFollowsTheListFont();
    void listHeaderMeasuresLikeQtsHeader();
    void anArrivingThumbnailRepaintsOnlyItsSquares();
    void typeChangeLeavesNoListOfTheOtherType_data();
    void typeChangeLeavesNoListOfTheOtherType();
    void storedValuesOfTheWrongTypeReadAsDefaults_data();
    void storedValuesOfTheWrongTypeReadAsDefaults();
    void selectionFollowsTapsAndDeleteClearsIt();
    void rowsShowWhatTheEngineHolds();
    void rowMenuReachesTheDownload();
    void doubleClickEnterAndDeleteActOnRows();
    void everyTextFitsAtEverySize_data();
    void everyTextFitsAtEverySize();
    void cutTitlesAndFoldersShowWholeInTooltips();
    void placeholderIsDrawnForEveryScale();
    void listsShareOneLook();
    void tabFollowsTheReadingOrder();
    void keysChooseScreensAndFindTheSearch();
    void keysMoveTheSelectionAndPauseOrResume();
    void emptyListSaysWhatToDo();
    void windowRemembersItsPlace();
    void searchAndStatusNarrowTheList_data();
    void searchAndStatusNarrowTheList();
    void pastingAListedLinkAsksFirst();
    void stoppedAndFailedRowsSayWhatHappened();
    void everyControlHasAnAccessibleName();
    void cardPicturesMoveOnlyWhileSeen();
    void cardsLookTheSameDrawnFromPieces_data();
    void cardsLookTheSameDrawnFromPieces();
    void thumbnailsReadWhateverTheirServerCallsThem_data();
    void thumbnailsReadWhateverTheirServerCallsThem();
    void thumbnailsDoNotWaitForEachOther();
    void thumbnailsAreKeptForTheNextStart_data();
    void thumbnailsAreKeptForTheNextStart();
    void aDamagedKeptThumbnailIsFetchedAgain_data();
    void aDamagedKeptThumbnailIsFetchedAgain();
    void keptThumbnailsAreLimitedToTheMostRecentlyShown();
    void thumbnailsShowWhereNothingCanBeKept();
    void iconsAreDrawnAsTheyAreShown_data();
    void iconsAreDrawnAsTheyAreShown();

private:
    std::unique_ptr<DashboardScreen> makeWindow();
    QString downloads() const { return QDir(isolatedHome()).filePath(QStringLiteral("Downloads")); }
};

void TestDashboard::initTestCase()
{
    QuorApp::configureApplication(*qApp);
}

void TestDashboard::init()
{
    Preferences::instance().clear();
    HistoryStore::instance().clear();
    QDir().mkpath(downloads());
    QApplication::clipboard()->clear();
    pickFolderDouble = [](QWidget *, const QString &) { return std::optional<QString>(); };
}

void TestDashboard::cleanup()
{
    QDir(downloads()).removeRecursively();
}

std::unique_ptr<DashboardScreen> TestDashboard::makeWindow()
{
    std::unique_ptr<DashboardScreen> window = std::make_unique<testsupport::DashboardWindow>(windowOptions());
    window->resize(1180, 760);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

void TestDashboard::startsOnRecents()
{
    auto window = makeWindow();
    QCOMPARE(window->selectedItem(), QStringLiteral("Recents"));
    QStringList titles;
    for (const SidebarItem &item : window->sidebarItems())
        titles << item.title;
    QCOMPARE(titles,
             (QStringList{QStringLiteral("Recents"), QStringLiteral("All Files"), QStringLiteral("Audio"),
                          QStringLiteral("Video"), QStringLiteral("Playlist")}));
    for (const QString &title : titles)
        QCOMPARE(window->sidebarEntry(title)->isSelected(), title == QLatin1String("Recents"));
    QVERIFY(window->recentDownloadKey());
    QCOMPARE(window->currentScreen(), window->recentDownloadKey());
    QVERIFY(window->currentScreen()->isVisible());
    QCOMPARE(window->width() - window->downloadBar()->width() > 260, true);
    // Each selector shows its whole label and value.
    for (auto *selector : {window->downloadBar()->typeSelector(), window->downloadBar()->qualitySelector(),
                           window->downloadBar()->formatSelector(), window->downloadBar()->saveToSelector()})
        QVERIFY2(selector->width() >= selector->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 < %3")
                                .arg(selector->label())
                                .arg(selector->width())
                                .arg(selector->sizeHint().width())));
}

void TestDashboard::switchingScreensMakesANewPageOverTheSameEngine()
{
    HistoryStore::instance().write(DownloadHistory::encode({storedEntry(QStringLiteral("1"), QStringLiteral("First")),
                                                            storedEntry(QStringLiteral("2"), QStringLiteral("Second"))},
                                                           QDateTime::currentMSecsSinceEpoch()));
    auto window = makeWindow();
    QPointer<RecentDownloadPage> first = window->recentDownloadKey();
    QTRY_COMPARE(first->model()->rowCount(), 2);
    DownloadManager *engine = window->downloadManager();

    QTest::mouseClick(window->sidebarEntry(QStringLiteral("Video")), Qt::LeftButton);
    QCOMPARE(window->selectedItem(), QStringLiteral("Video"));
    QVERIFY(window->sidebarEntry(QStringLiteral("Video"))->isSelected());
    QVERIFY(!window->sidebarEntry(QStringLiteral("Recents"))->isSelected());
    QVERIFY(!window->recentDownloadKey());
    QVERIFY(qobject_cast<VideoFilesScreen *>(window->currentScreen()));
    QTRY_VERIFY(first.isNull());
    // Every entry has its screen.
    for (const char *title : {"All Files", "Audio", "Playlist"}) {
        QTest::mouseClick(window->sidebarEntry(QString::fromLatin1(title)), Qt::LeftButton);
        QVERIFY(window->currentScreen());
        QVERIFY(!qobject_cast<QLabel *>(window->currentScreen()));
    }
    QVERIFY(qobject_cast<PlaylistFoldersScreen *>(window->currentScreen()));

    QTest::mouseClick(window->sidebarEntry(QStringLiteral("Recents")), Qt::LeftButton);
    RecentDownloadPage *second = window->recentDownloadKey();
    QVERIFY(second);
    QCOMPARE(second->downloadManager(), engine);
    QCOMPARE(second->model()->rowCount(), 2);
    QCOMPARE(second->model()->idAt(0), QStringLiteral("2"));
    // The history was loaded once: still two entries, not four.
    QCOMPARE(engine->downloads().size(), 2);
}

void TestDashboard::titleWithoutScreenShowsContentNotFound()
{
    auto window = makeWindow();
    window->_screens.remove(QStringLiteral("Audio"));
    QTest::mouseClick(window->sidebarEntry(QStringLiteral("Audio")), Qt::LeftButton);
    auto *label = qobject_cast<QLabel *>(window->currentScreen());
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Content not found! - !!QUOR!!"));
    QVERIFY(window->downloadBar()->isVisible());
    QTest::mouseClick(window->sidebarEntry(QStringLiteral("Recents")), Qt::LeftButton);
    QVERIFY(window->recentDownloadKey());
}

void TestDashboard::pasteReachesTheEngineWhateverScreenIsShown()
{
    auto window = makeWindow();
    QTest::mouseClick(window->sidebarEntry(QStringLiteral("All Files")), Qt::LeftButton);
    QApplication::clipboard()->setText(QStringLiteral("https://example.test/watch?v=abc"));
    QTest::mouseClick(window->downloadBar()->pasteButton(), Qt::LeftButton);
    QCOMPARE(messageShown(window.get()), QStringLiteral("Url Pasted from Clipboard"));
    QTRY_COMPARE_WITH_TIMEOUT(window->downloadManager()->downloads().size(), 1, 30000);
    QCOMPARE(window->downloadManager()->downloads().first().text(u"url"),
             QStringLiteral("https://example.test/watch?v=abc"));

    // Ctrl+V does the same as the button.
    QApplication::clipboard()->setText(QStringLiteral("https://example.test/watch?v=def"));
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(window->downloadManager()->downloads().size(), 2, 30000);
}

// A paste never seems to do nothing: the bar says how many links are being looked up until their
// rows are there, in words a screen reader reads too.
void TestDashboard::pasteShowsTheLookupUntilItsRowAppears()
{
    QVERIFY(testsupport::makeFakeTools(Platform::toolsFolder()));
    const auto noTools = qScopeGuard([] { QDir(Platform::toolsFolder()).removeRecursively(); });
    auto window = makeWindow();
    DownloadBar *bar = window->downloadBar();
    QVERIFY(!bar->lookupLabel());

    QApplication::clipboard()->setText(testsupport::fakeAddress(QStringLiteral("ok"), QStringLiteral("First")));
    QTest::mouseClick(bar->pasteButton(), Qt::LeftButton);
    QLabel *lookup = bar->lookupLabel();
    QVERIFY(lookup && lookup->isVisible());
    // Below the bar, clear of its controls.
    const QRect barArea(bar->mapTo(window.get(), QPoint()), bar->size());
    const QRect lookupArea(lookup->parentWidget()->mapTo(window.get(), QPoint()), lookup->parentWidget()->size());
    QVERIFY(lookupArea.top() >= barArea.bottom());
    QVERIFY(lookupArea.left() > barArea.left() && lookupArea.right() < barArea.right());
    QCOMPARE(lookup->text(), QStringLiteral("Looking up 1 link\u2026"));
    QApplication::clipboard()->setText(testsupport::fakeAddress(QStringLiteral("ok"), QStringLiteral("Second")));
    QTest::mouseClick(bar->pasteButton(), Qt::LeftButton);
    QCOMPARE(lookup->text(), QStringLiteral("Looking up 2 links\u2026"));
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(lookup);
    QVERIFY(read);
    QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Looking up 2 links\u2026"));

    // Each row appears when its lookup ends; with the last one the words go.
    QTRY_COMPARE_WITH_TIMEOUT(window->downloadManager()->downloads().size(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!lookup->isVisible(), 30000);
    QCOMPARE(window->downloadManager()->lookupCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(window->downloadManager()->isIdle(), 30000);
}

void TestDashboard::droppedLinksAreAddedLikePastedOnes_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("added"); // empty: the drag is refused
    QTest::newRow("a link") << QList<QUrl>{QUrl(QStringLiteral("https://example.test/watch?v=abc"))} << QString()
                            << QStringLiteral("https://example.test/watch?v=abc");
    QTest::newRow("a link's text") << QList<QUrl>{} << QStringLiteral("  https://example.test/watch?v=def\n")
                                   << QStringLiteral("https://example.test/watch?v=def");
    QTest::newRow("the first of several links")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.test/a b")), QUrl(QStringLiteral("https://example.test/c"))}
        << QString() << QStringLiteral("https://example.test/a%20b");
    QTest::newRow("a file") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mp4"))} << QString()
                            << QString();
    QTest::newRow("words") << QList<QUrl>{} << QStringLiteral("not a link") << QString();
}

// A link dragged onto the window goes where a pasted one goes; anything else is refused at once.
void TestDashboard::droppedLinksAreAddedLikePastedOnes()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(QString, added);
    auto window = makeWindow();
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    const QPoint where = window->rect().center();
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QCOMPARE(enter.isAccepted(), !added.isEmpty());
    QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    if (added.isEmpty()) {
        QCOMPARE(window->downloadManager()->lookupCount(), 0);
        QCOMPARE(messageShown(window.get()), QString());
        return;
    }
    QCOMPARE(messageShown(window.get()), QStringLiteral("Link added"));
    QTRY_COMPARE_WITH_TIMEOUT(window->downloadManager()->downloads().size(), 1, 30000);
    QCOMPARE(window->downloadManager()->downloads().first().text(u"url"), added);
}

void TestDashboard::pasteTests_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("handedOn"); // empty: nothing
    QTest::addColumn<QString>("message");
    QTest::newRow("surrounding blanks") << " \t https://example.test/v?x=1 \n"
                                        << "https://example.test/v?x=1"
                                        << "Url Pasted from Clipboard";
    QTest::newRow("empty scheme") << ":x"
                                  << ""
                                  << "Unsupported URL format.";
    QTest::newRow("port not a number") << "http://h:port/"
                                       << ""
                                       << "Unsupported URL format.";
    QTest::newRow("broken bracketed host") << "http://[::1/"
                                           << ""
                                           << "Unsupported URL format.";
    QTest::newRow("lenient: blanks inside") << "https://example.test/a b"
                                            << "https://example.test/a b"
                                            << "Url Pasted from Clipboard";
    // One address only: a line break, a tab or another control character inside means the
    // clipboard holds something else (a paragraph, two addresses on two lines).
    QTest::newRow("two addresses on two lines") << "https://example.test/a\nhttps://example.test/b"
                                                << ""
                                                << "Unsupported URL format.";
    QTest::newRow("carriage return inside") << "https://example.test/a\rb"
                                            << ""
                                            << "Unsupported URL format.";
    QTest::newRow("tab inside") << "https://example.test/a\tb"
                                << ""
                                << "Unsupported URL format.";
    QTest::newRow("control character inside") << "https://example.test/a\x01/b"
                                              << ""
                                              << "Unsupported URL format.";
    QTest::newRow("next line character inside") << QStringLiteral("https://example.test/a\u0085b") << ""
                                                << "Unsupported URL format.";
    QTest::newRow("line separator inside") << QStringLiteral("https://example.test/a\u2028b") << ""
                                           << "Unsupported URL format.";
    QTest::newRow("words") << "hello world"
                           << ""
                           << "Unsupported URL format.";
    QTest::newRow("one word") << "hello"
                              << ""
                              << "Unsupported URL format.";
    QTest::newRow("no scheme") << "www.example.test/watch?v=abc"
                               << ""
                               << "Unsupported URL format.";
    QTest::newRow("host and port without scheme") << "example.test:8080/watch"
                                                  << ""
                                                  << "Unsupported URL format.";
    QTest::newRow("ftp") << "ftp://example.test/clip.mp4"
                         << ""
                         << "Unsupported URL format.";
    QTest::newRow("local file") << "file:///home/me/clip.mp4"
                                << ""
                                << "Unsupported URL format.";
    QTest::newRow("script") << "javascript:alert(1)"
                            << ""
                            << "Unsupported URL format.";
    QTest::newRow("mail") << "mailto:me@example.test"
                          << ""
                          << "Unsupported URL format.";
    QTest::newRow("scheme without host") << "https://"
                                         << ""
                                         << "Unsupported URL format.";
    QTest::newRow("empty host, a path") << "http:///watch?v=abc"
                                        << ""
                                        << "Unsupported URL format.";
    QTest::newRow("http with a port") << "http://127.0.0.1:8080/watch?v=abc"
                                      << "http://127.0.0.1:8080/watch?v=abc"
                                      << "Url Pasted from Clipboard";
    QTest::newRow("capital scheme") << "HTTPS://Example.test/watch?v=abc"
                                    << "HTTPS://Example.test/watch?v=abc"
                                    << "Url Pasted from Clipboard";
    QTest::newRow("bracketed address") << "https://[::1]:8443/v"
                                       << "https://[::1]:8443/v"
                                       << "Url Pasted from Clipboard";
    QTest::newRow("bracketed address with a zone") << "https://[fe80::1%eth0]:8443/v"
                                                   << "https://[fe80::1%eth0]:8443/v"
                                                   << "Url Pasted from Clipboard";
    QTest::newRow("blank in a bracketed host's zone") << "https://[fe80::1%a b]/v"
                                                      << ""
                                                      << "Unsupported URL format.";
    QTest::newRow("empty clipboard") << ""
                                     << ""
                                     << "";
    QTest::newRow("blanks only") << "   "
                                 << ""
                                 << "";
}

void TestDashboard::pasteTests()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, handedOn);
    QFETCH(QString, message);
    QWidget window;
    window.resize(900, 300);
    QStringList received;
    auto *bar = new DownloadBar([&received](const QString &url) { received << url; }, pickFolderHook(), &window);
    window.show();
    QApplication::clipboard()->setText(clipboard);
    QTest::mouseClick(bar->pasteButton(), Qt::LeftButton);
    QCOMPARE(received, handedOn.isEmpty() ? QStringList() : QStringList{handedOn});
    QCOMPARE(messageShown(&window), message);
}

void TestDashboard::selectorsWriteExactlyTheirKeys_data()
{
    QTest::addColumn<QStringList>("stored"); // key=value before the bar is made
    QTest::addColumn<QStringList>(
        "steps"); // "choose:<selector>:<value>", "restart", "pick:<folder>", "cancel", "nodownloads"
    QTest::addColumn<QStringList>("shown"); // type, quality, format, save to
    QTest::addColumn<QStringList>("keys");  // key=value after, exactly
    QTest::addColumn<QString>("console");   // the line written, or "-" for no "Save path: " line

    const QString d = QStringLiteral("<downloads>");
    QTest::newRow("empty store") << QStringList{} << QStringList{}
                                 << QStringList{s("Audio"), s("320k"), s("mp3"), s("Downloads")} << QStringList{}
                                 << "-";
    QTest::newRow("choosing Video") << QStringList{} << QStringList{s("choose:Download Type:Video")}
                                    << QStringList{s("Video"), s("720"), s("mp4"), s("Downloads")}
                                    << QStringList{s("downloadPath=") + d, s("downloadType=Video"),
                                                   s("videoFormat=mp4"), s("videoQuality=720")}
                                    << s("Save path: ") + d;
    QTest::newRow("stored 1080, restart, Video")
        << QStringList{s("downloadType=Audio"), s("videoQuality=1080")}
        << QStringList{s("restart"), s("check:Audio:320k:mp3:Downloads"), s("choose:Download Type:Video")}
        << QStringList{s("Video"), s("720"), s("mp4"), s("Downloads")}
        << QStringList{s("downloadPath=") + d, s("downloadType=Video"), s("videoFormat=mp4"), s("videoQuality=720")}
        << s("Save path: ") + d;
    QTest::newRow("Audio chosen twice") << QStringList{}
                                        << QStringList{s("choose:Quality:64k"), s("choose:Format:opus"),
                                                       s("choose:Download Type:Audio")}
                                        << QStringList{s("Audio"), s("320k"), s("mp3"), s("Downloads")}
                                        << QStringList{s("audioFormat=mp3"), s("audioQuality=320k"),
                                                       s("downloadPath=") + d, s("downloadType=Audio")}
                                        << s("Save path: ") + d;
    // After a restart the selector names the stored folder, not "Downloads".
    QTest::newRow("picked folder, restart")
        << QStringList{} << QStringList{s("pick:/media/music/Mixes"), s("check:Audio:320k:mp3:Mixes"), s("restart")}
        << QStringList{s("Audio"), s("320k"), s("mp3"), s("Mixes")}
        << QStringList{s("audioFormat=mp3"), s("audioQuality=320k"), s("downloadPath=/media/music/Mixes"),
                       s("downloadType=Audio")}
        << "-";
    QTest::newRow("picker cancelled") << QStringList{} << QStringList{s("cancel")}
                                      << QStringList{s("Audio"), s("320k"), s("mp3"), s("Downloads")} << QStringList{}
                                      << "-";
    QTest::newRow("Downloads after a picked folder")
        << QStringList{} << QStringList{s("pick:/media/music/Mixes"), s("choose:Save To:Downloads")}
        << QStringList{s("Audio"), s("320k"), s("mp3"), s("Downloads")}
        << QStringList{s("audioFormat=mp3"), s("audioQuality=320k"), s("downloadPath=") + d, s("downloadType=Audio")}
        << s("Save path: ") + d;
    QTest::newRow("stored custom folder, restart, Video")
        << QStringList{s("downloadType=Audio"), s("downloadPath=/media/music/Songs")}
        << QStringList{s("restart"), s("check:Audio:320k:mp3:Songs"), s("choose:Download Type:Video")}
        << QStringList{s("Video"), s("720"), s("mp4"), s("Songs")}
        << QStringList{s("downloadPath=/media/music/Songs"), s("downloadType=Video"), s("videoFormat=mp4"),
                       s("videoQuality=720")}
        << "-";
    QTest::newRow("stored custom folder written with a slash at the end")
        << QStringList{s("downloadPath=/media/music/Songs/")} << QStringList{}
        << QStringList{s("Audio"), s("320k"), s("mp3"), s("Songs")}
        << QStringList{s("downloadPath=/media/music/Songs/")} << "-";
    QTest::newRow("stored Downloads folder, restart")
        << QStringList{s("downloadType=Video"), s("downloadPath=<downloads>")}
        << QStringList{s("restart"), s("check:Video:720:mp4:Downloads")}
        << QStringList{s("Video"), s("720"), s("mp4"), s("Downloads")}
        << QStringList{s("downloadPath=<downloads>"), s("downloadType=Video")} << "-";
    QTest::newRow("stored custom folder, then Downloads")
        << QStringList{s("downloadPath=/media/music/Songs")} << QStringList{s("choose:Save To:Downloads")}
        << QStringList{s("Audio"), s("320k"), s("mp3"), s("Downloads")}
        << QStringList{s("audioFormat=mp3"), s("audioQuality=320k"), s("downloadPath=") + d, s("downloadType=Audio")}
        << s("Save path: ") + d;
    QTest::newRow("no Downloads folder")
        << QStringList{} << QStringList{s("nodownloads"), s("choose:Download Type:Video"), s("choose:Quality:1080")}
        << QStringList{s("Video"), s("1080"), s("mp4"), s("Downloads")}
        << QStringList{s("downloadType=Video"), s("videoFormat=mp4"), s("videoQuality=1080")} << "-";
}

void TestDashboard::selectorsWriteExactlyTheirKeys()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, keys);
    QFETCH(QString, console);
    Preferences &preferences = Preferences::instance();
    const QString downloadsPath = downloads();
    for (const QString &pair : stored)
        preferences.setText(pair.section(QLatin1Char('='), 0, 0),
                            pair.section(QLatin1Char('='), 1).replace(QStringLiteral("<downloads>"), downloadsPath));

    QWidget window;
    window.resize(1100, 300);
    auto bar = std::make_unique<DownloadBar>(nullptr, pickFolderHook(), &window);
    bar->_loadPrefs();
    window.show();
    ConsoleCapture capture;
    const auto shownNow = [&bar] {
        return QStringList{bar->typeSelector()->value(), bar->qualitySelector()->value(),
                           bar->formatSelector()->value(), bar->saveToSelector()->value()};
    };
    for (const QString &step : steps) {
        if (step == QLatin1String("restart")) {
            bar = std::make_unique<DownloadBar>(nullptr, pickFolderHook(), &window);
            bar->_loadPrefs();
            bar->show();
        } else if (step == QLatin1String("nodownloads")) {
            QVERIFY(QDir(downloadsPath).removeRecursively());
        } else if (step == QLatin1String("cancel")) {
            pickFolderDouble = [](QWidget *, const QString &) { return std::optional<QString>(); };
            QVERIFY(choose(bar->saveToSelector(), QStringLiteral("Custom Folder...")));
        } else if (step.startsWith(QLatin1String("pick:"))) {
            const QString folder = step.mid(5);
            pickFolderDouble = [folder](QWidget *, const QString &) { return std::optional<QString>(folder); };
            QVERIFY(choose(bar->saveToSelector(), QStringLiteral("Custom Folder...")));
        } else if (step.startsWith(QLatin1String("check:"))) {
            QCOMPARE(shownNow(), step.mid(6).split(QLatin1Char(':')));
        } else {
            const QStringList parts = step.split(QLatin1Char(':'));
            DropdownButtonWithOverlay *selector = nullptr;
            for (auto *candidate :
                 {bar->typeSelector(), bar->qualitySelector(), bar->formatSelector(), bar->saveToSelector()}) {
                if (candidate->label() == parts.at(1))
                    selector = candidate;
            }
            QVERIFY(selector);
            QVERIFY2(choose(selector, parts.at(2)), qPrintable(step));
        }
    }
    QCOMPARE(shownNow(), shown);
    QStringList written;
    for (const QString &key : preferences.keys())
        written << key + QLatin1Char('=') + preferences.text(key).value_or(QString());
    written.sort();
    QStringList expected;
    for (QString pair : keys)
        expected << pair.replace(QStringLiteral("<downloads>"), downloadsPath);
    QCOMPARE(written, expected);
    if (console == QLatin1String("-"))
        QVERIFY(!capture.contains(QStringLiteral("Save path: ")));
    else
        QVERIFY(capture.lines().contains(QString(console).replace(QStringLiteral("<downloads>"), downloadsPath)));
}

void TestDashboard::saveToNamesTheStoredFolderAfterARestart_data()
{
    QTest::addColumn<QString>("picked"); // a folder under HOME, or empty for the "Downloads" choice
    QTest::addColumn<QString>("shown");
    QTest::newRow("custom folder") << "Music/My Mixes"
                                   << "My Mixes";
    QTest::newRow("the Downloads folder picked") << "Downloads"
                                                 << "Downloads";
    QTest::newRow("Downloads chosen") << ""
                                      << "Downloads";
}

void TestDashboard::saveToNamesTheStoredFolderAfterARestart()
{
    QFETCH(QString, picked);
    QFETCH(QString, shown);
    const QString folder = QDir(isolatedHome()).filePath(picked);
    if (!picked.isEmpty())
        QVERIFY(QDir().mkpath(folder));
    {
        auto window = makeWindow();
        QVERIFY(window);
        pickFolderDouble = [folder](QWidget *, const QString &) { return std::optional<QString>(folder); };
        QVERIFY(choose(window->downloadBar()->saveToSelector(),
                       picked.isEmpty() ? QStringLiteral("Downloads") : QStringLiteral("Custom Folder...")));
        QCOMPARE(window->downloadBar()->saveToSelector()->value(), shown);
    }
    auto again = makeWindow();
    QVERIFY(again);
    QCOMPARE(again->downloadBar()->saveToSelector()->value(), shown);
    // Choosing a folder again starts in the one in use.
    QString startedIn;
    pickFolderDouble = [&startedIn](QWidget *, const QString &start) {
        startedIn = start;
        return std::optional<QString>();
    };
    QVERIFY(choose(again->downloadBar()->saveToSelector(), QStringLiteral("Custom Folder...")));
    QCOMPARE(startedIn, picked.isEmpty() ? downloads() : folder);
    QCOMPARE(again->downloadBar()->saveToSelector()->value(), shown);
    QCOMPARE(Preferences::instance().text(QStringLiteral("downloadPath")).value_or(QString()),
             picked.isEmpty() ? downloads() : folder);
    // The engine writes where the selector says.
    QCOMPARE(DownloadPrefs::fromPreferences(Preferences::instance()).downloadPath,
             picked.isEmpty() ? downloads() : folder);
    if (!picked.isEmpty() && picked != u"Downloads")
        QDir(QDir(isolatedHome()).filePath(picked.section(u'/', 0, 0))).removeRecursively();
}

void TestDashboard::selectorWidthFollowsItsTextAndFont()
{
    DropdownButtonWithOverlay selector;
    selector.setLabel(QStringLiteral("Quality"));
    selector.setShortLabel(QStringLiteral("Q"));
    const auto valueWidth = [&selector](const QString &value) {
        return qMin(QFontMetrics(selector.font()).horizontalAdvance(value), 200);
    };
    const QString first = QStringLiteral("720");
    selector.setValue(first);
    const int base = selector.sizeHint().width();
    QCOMPARE(selector.widthFor(false), base);
    QVERIFY(selector.widthFor(true) < base);
    // Each new value, more than a button keeps the widths of, moves the width by its own text; a
    // long one stops at the widest a value is shown.
    QStringList values;
    for (int i = 0; i < 40; ++i)
        values << QStringLiteral("Folder %1").arg(i).repeated(1 + i % 3);
    values << QString(120, QLatin1Char('W')) << first;
    for (const QString &value : std::as_const(values)) {
        selector.setValue(value);
        QCOMPARE(selector.sizeHint().width() - base, valueWidth(value) - valueWidth(first));
        QCOMPARE(selector.widthFor(false), selector.sizeHint().width());
    }
    QCOMPARE(selector.sizeHint().width(), base);
    // A larger font, set directly or by a style sheet, makes a wider button; back to the first,
    // the first width.
    QFont large = selector.font();
    large.setPixelSize(32);
    selector.setFont(large);
    const int larger = selector.sizeHint().width();
    QVERIFY2(larger > base + 20, qPrintable(QStringLiteral("%1 against %2").arg(larger).arg(base)));
    selector.setFont(QFont());
    QCOMPARE(selector.sizeHint().width(), base);
    selector.setStyleSheet(QStringLiteral("font-size: 32px;"));
    selector.ensurePolished();
    QCOMPARE(selector.sizeHint().width(), larger);
    selector.setStyleSheet(QString());
    QCOMPARE(selector.sizeHint().width(), base);
}

void TestDashboard::statusColumnFollowsTheListFont()
{
    // The list sets its own size on the font it is given; wider spacing makes wider words.
    const QFont small = QApplication::font();
    QFont large = small;
    large.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    // The column holds its widest word in the bold of the list's font.
    const auto holdsItsWords = [](const QFont &base, int width) {
        QFont word = DownloadRowDelegate::rowFont(base);
        word.setWeight(QFont::DemiBold);
        return width >= QFontMetrics(word).horizontalAdvance(QStringLiteral("Starting..."))
            && width >= QFontMetrics(word).horizontalAdvance(QStringLiteral("Completed"));
    };
    const int smallWidth = DownloadRowDelegate::statusColumnWidth(small);
    const int largeWidth = DownloadRowDelegate::statusColumnWidth(large);
    QVERIFY(largeWidth > smallWidth + 20);
    QVERIFY(holdsItsWords(small, smallWidth) && holdsItsWords(large, largeWidth));
    // Asked again and again, for one font and then another, the width is that of the font asked.
    for (const QFont &font : {small, small, large, large, small})
        QCOMPARE(DownloadRowDelegate::statusColumnWidth(font), font == small ? smallWidth : largeWidth);
}

void TestDashboard::selectorOverlay()
{
    QWidget window;
    window.resize(900, 400);
    auto *column = new QVBoxLayout(&window);
    auto *quality = new DropdownButtonWithOverlay;
    auto *format = new DropdownButtonWithOverlay;
    QStringList reports;
    quality->setLabel(QStringLiteral("Quality"));
    quality->setValue(QStringLiteral("720"));
    quality->setItems({QStringLiteral("1080"), QStringLiteral("720")});
    quality->setOnChanged([&reports](const QString &value) { reports << QStringLiteral("quality ") + value; });
    format->setLabel(QStringLiteral("Format"));
    format->setValue(QStringLiteral("mp4"));
    format->setItems({QStringLiteral("mp4"), QStringLiteral("mkv")});
    format->setOnChanged([&reports](const QString &value) { reports << QStringLiteral("format ") + value; });
    auto *spacer = new QWidget;
    column->addWidget(spacer);
    column->addWidget(quality, 0, Qt::AlignLeft);
    column->addWidget(format, 0, Qt::AlignLeft);
    column->addStretch(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Twice: open, then closed, nothing reported.
    QTest::mouseClick(quality, Qt::LeftButton);
    QVERIFY(quality->isOpen());
    QTest::mouseClick(quality, Qt::LeftButton);
    QVERIFY(!quality->isOpen());
    QTRY_VERIFY(!window.findChild<QFrame *>(QStringLiteral("dropdownOverlay")));
    QVERIFY(reports.isEmpty());

    // Each list under its own button, as wide as it, in the top-most layer.
    for (auto *selector : {quality, format}) {
        QTest::mouseClick(selector, Qt::LeftButton);
        QFrame *list = selector->overlay();
        QVERIFY(list);
        QCOMPARE(list->parentWidget(), &window);
        QCOMPARE(list->pos(), selector->mapTo(&window, QPoint(0, selector->height() + 5)));
        QCOMPARE(list->width(), selector->width());
        QCOMPARE(window.children().last(), list);
    }
    // Like the desktop's lists, one is open at a time: opening another closes it, by mouse and by
    // keyboard, and a press anywhere else closes it without choosing.
    QVERIFY(!quality->isOpen() && format->isOpen());
    quality->setFocus();
    QTest::keyClick(quality, Qt::Key_Down);
    QVERIFY(quality->isOpen() && !format->isOpen());
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(window.width() - 10, window.height() - 10));
    QVERIFY(!quality->isOpen());
    QTRY_VERIFY(!window.findChild<QFrame *>(QStringLiteral("dropdownOverlay")));
    QVERIFY(reports.isEmpty());
    // A press in the list itself leaves it open.
    QTest::mouseClick(quality, Qt::LeftButton);
    QTest::mousePress(quality->overlay(), Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(quality->isOpen());
    QTest::mouseRelease(quality->overlay(), Qt::LeftButton, {}, QPoint(2, 2));

    // The list follows its button when the layout moves it.
    spacer->setFixedHeight(120);
    QTRY_COMPARE(quality->overlay()->pos(), quality->mapTo(&window, QPoint(0, quality->height() + 5)));

    // A row that equals the value still reports, then the list closes.
    const auto rows = quality->overlay()->findChildren<QPushButton *>();
    QCOMPARE(rows.size(), 2);
    QTest::mouseClick(rows.at(1), Qt::LeftButton);
    QCOMPARE(reports, QStringList{QStringLiteral("quality 720")});
    QVERIFY(!quality->isOpen());
    QTest::mouseClick(format, Qt::LeftButton);
    QVERIFY(format->isOpen());

    // Taking the control away closes its list.
    QPointer<QFrame> formatList = format->overlay();
    delete format;
    QTRY_VERIFY(formatList.isNull());
}

// A quality or format list left open while the download type changes must not store a value of
// the other type ("opus" as the video format).
void TestDashboard::typeChangeLeavesNoListOfTheOtherType_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("selector"); // the list left open
    QTest::addColumn<QString>("stale");    // a choice of the old type in it
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("fresh"); // a choice of the new type, picked at the end
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("format list, Audio to Video")
        << "Audio"
        << "Format"
        << "opus"
        << "Video"
        << "mkv" << QStringList{s("downloadType=Video"), s("videoFormat=mkv"), s("videoQuality=720")};
    QTest::newRow("quality list, Audio to Video")
        << "Audio"
        << "Quality"
        << "64k"
        << "Video"
        << "1080" << QStringList{s("downloadType=Video"), s("videoFormat=mp4"), s("videoQuality=1080")};
    QTest::newRow("format list, Video to Audio")
        << "Video"
        << "Format"
        << "mkv"
        << "Audio"
        << "aac"
        << QStringList{s("audioFormat=aac"), s("audioQuality=320k"), s("downloadType=Audio"), s("videoFormat=mp4"),
                       s("videoQuality=720")};
    QTest::newRow("quality list, Video to Audio")
        << "Video"
        << "Quality"
        << "2160"
        << "Audio"
        << "128k"
        << QStringList{s("audioFormat=mp3"), s("audioQuality=128k"), s("downloadType=Audio"), s("videoFormat=mp4"),
                       s("videoQuality=720")};
}

void TestDashboard::typeChangeLeavesNoListOfTheOtherType()
{
    QFETCH(QString, from);
    QFETCH(QString, selector);
    QFETCH(QString, stale);
    QFETCH(QString, to);
    QFETCH(QString, fresh);
    QFETCH(QStringList, keys);
    QDir(downloads()).removeRecursively(); // no downloadPath key: the keys below are all there is
    QWidget window;
    window.resize(1100, 400);
    auto *bar = new DownloadBar(nullptr, pickFolderHook(), &window);
    bar->_loadPrefs();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (from != u"Audio")
        QVERIFY(choose(bar->typeSelector(), from));
    DropdownButtonWithOverlay *list = selector == u"Format" ? bar->formatSelector() : bar->qualitySelector();
    const auto rows = [list] {
        QStringList texts;
        if (list->overlay()) {
            for (QPushButton *row : list->overlay()->findChildren<QPushButton *>())
                texts << row->text();
        }
        return texts;
    };

    QTest::mouseClick(list, Qt::LeftButton);
    QVERIFY(list->isOpen());
    QVERIFY(rows().contains(stale));
    QVERIFY(choose(bar->typeSelector(), to)); // while the list is still open
    QCOMPARE(bar->downloadType(), to);
    const bool video = to == u"Video";
    const QStringList choices = selector == u"Format"
        ? (video ? DownloadBar::_videoFormats : DownloadBar::_audioFormats)
        : (video ? DownloadBar::_videoQualities : DownloadBar::_audioQualities);
    const QString defaultFormat = video ? s("mp4") : s("mp3");
    const QString defaultQuality = video ? s("720") : s("320k");
    // Closed, or showing only the new type's choices.
    QVERIFY2(!list->isOpen() || rows() == choices, qPrintable(rows().join(u',')));
    // Whatever the person clicks in whatever is left open, no value of the old type is stored.
    if (list->isOpen() && list->overlay()) {
        for (QPushButton *row : list->overlay()->findChildren<QPushButton *>()) {
            if (row->text() == stale)
                QTest::mouseClick(row, Qt::LeftButton);
        }
    }
    const QString formatKey = video ? s("videoFormat") : s("audioFormat");
    const QString qualityKey = video ? s("videoQuality") : s("audioQuality");
    QCOMPARE(Preferences::instance().text(formatKey).value_or(QString()), defaultFormat);
    QCOMPARE(Preferences::instance().text(qualityKey).value_or(QString()), defaultQuality);
    QCOMPARE(bar->format(), defaultFormat);
    QCOMPARE(bar->quality(), defaultQuality);
    QCOMPARE(bar->formatSelector()->value(), defaultFormat);
    QCOMPARE(bar->qualitySelector()->value(), defaultQuality);

    // Opened again, the list offers the new type's choices, and one of them is stored.
    if (list->isOpen())
        QTest::mouseClick(list, Qt::LeftButton);
    QVERIFY(!list->isOpen());
    QTest::mouseClick(list, Qt::LeftButton);
    QCOMPARE(rows(), choices);
    QTest::mouseClick(list, Qt::LeftButton);
    QVERIFY(choose(list, fresh));
    QStringList written;
    for (const QString &key : Preferences::instance().keys())
        written << key + QLatin1Char('=') + Preferences::instance().text(key).value_or(QString());
    written.sort();
    QCOMPARE(written, keys);
    // The engine reads the same.
    const DownloadPrefs engine = DownloadPrefs::fromPreferences(Preferences::instance());
    QCOMPARE(engine.downloadType, to);
    QCOMPARE(selector == u"Format" ? engine.downloadFormat : engine.downloadQuality, fresh);
}

// Stored values that do not belong to their type: the engine reads, and the bar shows, the type's
// defaults, which are the same in both.
void TestDashboard::storedValuesOfTheWrongTypeReadAsDefaults_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("read"); // type, quality, format
    QTest::newRow("video format opus") << QStringList{s("downloadType=Video"), s("videoFormat=opus")}
                                       << QStringList{s("Video"), s("720"), s("mp4")};
    QTest::newRow("video format mp3, quality kept")
        << QStringList{s("downloadType=Video"), s("videoQuality=1080"), s("videoFormat=mp3")}
        << QStringList{s("Video"), s("1080"), s("mp4")};
    QTest::newRow("video quality 320k, format kept")
        << QStringList{s("downloadType=Video"), s("videoQuality=320k"), s("videoFormat=mkv")}
        << QStringList{s("Video"), s("720"), s("mkv")};
    QTest::newRow("audio quality 720") << QStringList{s("downloadType=Audio"), s("audioQuality=720")}
                                       << QStringList{s("Audio"), s("320k"), s("mp3")};
    QTest::newRow("audio format mp4, quality kept")
        << QStringList{s("downloadType=Audio"), s("audioQuality=128k"), s("audioFormat=mp4")}
        << QStringList{s("Audio"), s("128k"), s("mp3")};
    QTest::newRow("audio format not offered")
        << QStringList{s("audioFormat=m4a"), s("audioQuality=64k")} << QStringList{s("Audio"), s("64k"), s("mp3")};
    QTest::newRow("empty values") << QStringList{s("downloadType=Video"), s("videoQuality="), s("videoFormat=")}
                                  << QStringList{s("Video"), s("720"), s("mp4")};
    QTest::newRow("letter case differs") << QStringList{s("downloadType=Video"), s("videoFormat=MKV")}
                                         << QStringList{s("Video"), s("720"), s("mp4")};
    QTest::newRow("unknown type") << QStringList{s("downloadType=Podcast"), s("videoFormat=mkv")}
                                  << QStringList{s("Audio"), s("320k"), s("mp3")};
    QTest::newRow("right values stay") << QStringList{s("downloadType=Audio"), s("audioQuality=192k"),
                                                      s("audioFormat=opus"), s("videoFormat=opus")}
                                       << QStringList{s("Audio"), s("192k"), s("opus")};
}

void TestDashboard::storedValuesOfTheWrongTypeReadAsDefaults()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, read);
    Preferences &preferences = Preferences::instance();
    for (const QString &pair : stored)
        preferences.setText(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));

    const DownloadPrefs engine = DownloadPrefs::fromPreferences(preferences);
    QCOMPARE((QStringList{engine.downloadType, engine.downloadQuality, engine.downloadFormat}), read);

    QWidget window;
    window.resize(1100, 300);
    auto *bar = new DownloadBar(nullptr, pickFolderHook(), &window);
    bar->_loadPrefs();
    window.show();
    QCOMPARE(
        (QStringList{bar->typeSelector()->value(), bar->qualitySelector()->value(), bar->formatSelector()->value()}),
        read);
    QCOMPARE((QStringList{bar->downloadType(), bar->quality(), bar->format()}), read);
    // The bar's lists are the type's choices and hold what it shows.
    QVERIFY(bar->qualitySelector()->items().contains(read.at(1)));
    QVERIFY(bar->formatSelector()->items().contains(read.at(2)));
    QCOMPARE(bar->formatSelector()->items(),
             read.at(0) == u"Video" ? DownloadBar::_videoFormats : DownloadBar::_audioFormats);
}

void TestDashboard::selectionFollowsTapsAndDeleteClearsIt()
{
    HistoryStore::instance().write(DownloadHistory::encode({storedEntry(QStringLiteral("a"), QStringLiteral("Alpha")),
                                                            storedEntry(QStringLiteral("b"), QStringLiteral("Beta")),
                                                            storedEntry(QStringLiteral("c"), QStringLiteral("Gamma"))},
                                                           QDateTime::currentMSecsSinceEpoch()));
    auto window = makeWindow();
    RecentDownloadPage *page = window->recentDownloadKey();
    QTRY_COMPARE(page->model()->rowCount(), 3);
    const QStringList tools{QStringLiteral("Pause"), QStringLiteral("Resume"), QStringLiteral("Stop"),
                            QStringLiteral("Delete")};
    for (const QString &name : tools)
        QVERIFY(!page->toolButton(name)->isEnabled());
    QVERIFY(page->toolButton(QStringLiteral("Filter"))->isEnabled());

    ConsoleCapture console;
    QTableView *table = page->table();
    const auto tapRow = [table](int row, int column = 0) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, column)).center());
    };
    tapRow(0); // newest first: "c"
    QCOMPARE(page->selectedId(), std::optional<QString>(QStringLiteral("c")));
    QCOMPARE(window->selectedDownloadId(), std::optional<QString>(QStringLiteral("c")));
    QVERIFY(console.lines().contains(QStringLiteral("c")));
    for (const QString &name : tools)
        QVERIFY(page->toolButton(name)->isEnabled());
    tapRow(2);
    QCOMPARE(window->selectedDownloadId(), std::optional<QString>(QStringLiteral("a")));
    // The "more" button selects its row and opens the row's menu.
    tapRow(1, DownloadListModel::ActionColumn);
    QCOMPARE(page->selectedId(), std::optional<QString>(QStringLiteral("b")));
    QTRY_VERIFY(page->rowMenu() && page->rowMenu()->isVisible());
    page->rowMenu()->close();
    tapRow(2);

    // The selection follows its download when a new one pushes the rows down.
    QCoro::waitFor(window->downloadManager()->addDownload(QStringLiteral("https://example.test/new")));
    QCOMPARE(page->model()->rowCount(), 4);
    QCOMPARE(page->model()->rowOf(QStringLiteral("a")), 3);
    QCOMPARE(page->selectedId(), std::optional<QString>(QStringLiteral("a")));

    QTest::mouseClick(page->toolButton(QStringLiteral("Delete")), Qt::LeftButton);
    QCOMPARE(page->selectedId(), std::nullopt);
    QCOMPARE(window->selectedDownloadId(), std::nullopt);
    QVERIFY(console.lines().contains(QStringLiteral("null")));
    QTRY_COMPARE(page->model()->rowCount(), 3);
    QCOMPARE(page->model()->rowOf(QStringLiteral("a")), -1);
    for (const QString &name : tools)
        QVERIFY(!page->toolButton(name)->isEnabled());
    // Greyed buttons are inert.
    QTest::mouseClick(page->toolButton(QStringLiteral("Delete")), Qt::LeftButton);
    QCOMPARE(page->model()->rowCount(), 3);
}

void TestDashboard::rowsShowWhatTheEngineHolds()
{
    DownloadEntry bare;
    bare.insert(QStringLiteral("id"), QStringLiteral("bare"));
    DownloadEntry running = storedEntry(QStringLiteral("run"), QStringLiteral("Running one"));
    running.setProgress(12.34);
    running.insert(EntryKey::status, QStringLiteral("12.34%"));
    HistoryStore::instance().write(DownloadHistory::encode(
        {bare, running,
         storedEntry(QStringLiteral("done"),
                     QStringLiteral("A very long title that goes on and on and on and on and on and on"))},
        QDateTime::currentMSecsSinceEpoch()));
    auto window = makeWindow();
    DownloadListModel *model = window->recentDownloadKey()->model();
    QTRY_COMPARE(model->rowCount(), 3);
    const auto cells = [model](int row) {
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->index(row, column).data(Qt::AccessibleTextRole).toString();
        return texts;
    };
    QCOMPARE(cells(2),
             (QStringList{QStringLiteral("Unknown"), QStringLiteral("--:--"), QStringLiteral("N/A"),
                          QStringLiteral("Pending"), QStringLiteral("More")}));
    QCOMPARE(cells(1),
             (QStringList{QStringLiteral("Running one"), QStringLiteral("01:05"), QStringLiteral("N/A"),
                          QStringLiteral("12%"), QStringLiteral("More")}));
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Files"));
    QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Action"));
    // The four narrow columns take an eighth of the width each, or more where their header needs it;
    // Files takes the rest, still the widest.
    QTableView *table = window->recentDownloadKey()->table();
    int width = 0; // the viewport's width when the columns were laid out
    for (int column = 0; column < 5; ++column)
        width += table->columnWidth(column);
    QVERIFY(width <= table->viewport()->width());
    for (int column = 1; column < 5; ++column)
        QVERIFY2(table->columnWidth(column) >= width / 8,
                 qPrintable(QStringLiteral("%1: %2 of %3").arg(column).arg(table->columnWidth(column)).arg(width)));
    QVERIFY(table->columnWidth(0) >= 3 * (width / 8));
}

namespace {

// What the row menu offers, in its order, with "-" for a disabled action.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << (action->isEnabled() ? action->text() : QStringLiteral("-") + action->text());
    }
    return texts;
}

QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Records what would have been opened instead of starting programs; restores the real ways out
// when it goes.
struct LaunchRecord
{
    QList<QUrl> opened;
    QStringList shown;
    bool opens = true;
    LaunchRecord()
    {
        openUrlDouble = [this](const QUrl &url) {
            opened << url;
            return opens;
        };
        showInFolderDouble = [this](const QString &path) { shown << path; };
    }
    ~LaunchRecord()
    {
        openUrlDouble = nullptr;
        showInFolderDouble = nullptr;
    }
};

} // namespace

// The row's menu, from its "more" button or a right-click: what it offers follows the row's state,
// and each action reaches the download.
void TestDashboard::rowMenuReachesTheDownload()
{
    QVERIFY(testsupport::makeFakeTools(Platform::toolsFolder()));
    const auto noTools = qScopeGuard([] { QDir(Platform::toolsFolder()).removeRecursively(); });
    const QString file = QDir(downloads()).filePath(QStringLiteral("QUOR/Alpha.mp3"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QFile media(file);
        QVERIFY(media.open(QIODevice::WriteOnly));
        media.write("ID3");
    }
    DownloadEntry done = storedEntry(QStringLiteral("done"), QStringLiteral("Alpha"));
    done.insert(QStringLiteral("url"), QStringLiteral("https://example.test/watch?v=alpha"));
    done.insert(QStringLiteral("filePath"), file);
    DownloadEntry gone = storedEntry(QStringLiteral("gone"), QStringLiteral("Moved away"));
    gone.insert(QStringLiteral("url"), QStringLiteral("https://example.test/watch?v=gone"));
    gone.insert(QStringLiteral("filePath"), QDir(downloads()).filePath(QStringLiteral("QUOR/Moved away.mp3")));
    DownloadEntry failed = storedEntry(QStringLiteral("failed"), QStringLiteral("Again"));
    failed.insert(EntryKey::status, QStringLiteral("Failed"));
    failed.insert(QStringLiteral("failureReason"), QStringLiteral("HTTP Error 503"));
    failed.insert(QStringLiteral("url"), testsupport::fakeAddress(QStringLiteral("ok"), QStringLiteral("Again")));
    DownloadEntry stopped = storedEntry(QStringLiteral("stopped"), QStringLiteral("Stopped"));
    stopped.insert(EntryKey::status, QStringLiteral("Cancelled"));
    stopped.insert(QStringLiteral("videoId"), QStringLiteral("vid123"));
    HistoryStore::instance().write(
        DownloadHistory::encode({done, gone, failed, stopped}, QDateTime::currentMSecsSinceEpoch()));
    LaunchRecord launched;
    auto window = makeWindow();
    RecentDownloadPage *page = window->recentDownloadKey();
    QTableView *table = page->table();
    QTRY_COMPARE(table->model()->rowCount(), 4);
    const auto rowOf = [page](const QString &id) { return page->model()->rowOf(id); };
    const auto menuFor = [&](const QString &id, bool rightClick) -> QMenu * {
        const QModelIndex cell = table->model()->index(
            rowOf(id), rightClick ? DownloadListModel::FilesColumn : DownloadListModel::ActionColumn);
        const QPoint at = table->visualRect(cell).center();
        if (rightClick) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
            QApplication::sendEvent(table->viewport(), &event);
        } else {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        }
        QMenu *menu = page->rowMenu();
        if (menu && (!menu->isVisible() || page->selectedId() != id))
            return nullptr;
        return menu;
    };

    // A completed download whose file is there: open, show, copy; nothing to retry.
    QMenu *menu = menuFor(QStringLiteral("done"), true);
    QVERIFY(menu);
    QCOMPARE(menuTexts(menu), (QStringList{s("Open"), s("Show in folder"), s("Copy link"), s("Remove from list")}));
    QCOMPARE(menu->accessibleName(), QStringLiteral("Download actions"));
    menuAction(menu, s("Open"))->trigger();
    QCOMPARE(launched.opened, QList<QUrl>{QUrl::fromLocalFile(file)});
    menu = menuFor(QStringLiteral("done"), false);
    QVERIFY(menu);
    menuAction(menu, s("Show in folder"))->trigger();
    QCOMPARE(launched.shown, QStringList{file});
    menu = menuFor(QStringLiteral("done"), false);
    menuAction(menu, s("Copy link"))->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("https://example.test/watch?v=alpha"));
    QCOMPARE(messageShown(window.get()), QStringLiteral("Link copied"));

    // A file moved away cannot be opened or shown; its link still copies.
    menu = menuFor(QStringLiteral("gone"), true);
    QCOMPARE(menuTexts(menu), (QStringList{s("-Open"), s("-Show in folder"), s("Copy link"), s("Remove from list")}));
    // A stopped playlist video: its link is rebuilt from its video id, and it can be retried.
    menu = menuFor(QStringLiteral("stopped"), false);
    QCOMPARE(menuTexts(menu),
             (QStringList{s("-Open"), s("-Show in folder"), s("Copy link"), s("Retry"), s("Remove from list")}));
    menuAction(menu, s("Copy link"))->trigger();
    QVERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral("watch?v=vid123")));

    // Retry runs a failed download again in place, to its end.
    menu = menuFor(QStringLiteral("failed"), true);
    QCOMPARE(menuTexts(menu),
             (QStringList{s("-Open"), s("-Show in folder"), s("Copy link"), s("Retry"), s("Remove from list")}));
    menuAction(menu, s("Retry"))->trigger();
    DownloadManager *engine = window->downloadManager();
    const auto statusOf = [engine](const QString &id) {
        const int index = engine->indexOf(id);
        return index < 0 ? QString() : engine->downloads().at(index).text(EntryKey::status);
    };
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(QStringLiteral("failed")), QStringLiteral("Completed"), 30000);
    QCOMPARE(testsupport::fakeDownloads(Platform::toolsFolder()).size(), 1);
    QCOMPARE(engine->downloads().size(), 4);

    // Remove from list takes the row away; the finished file stays the user's.
    menu = menuFor(QStringLiteral("done"), true);
    menuAction(menu, s("Remove from list"))->trigger();
    QTRY_COMPARE(table->model()->rowCount(), 3);
    QCOMPARE(rowOf(QStringLiteral("done")), -1);
    QCOMPARE(page->selectedId(), std::nullopt);
    QVERIFY(QFileInfo::exists(file));
    QTRY_VERIFY_WITH_TIMEOUT(engine->isIdle(), 30000);
}

// A double-click or Enter on a completed row opens its file; Delete removes the selected row, but
// not while the search field has the keys.
void TestDashboard::doubleClickEnterAndDeleteActOnRows()
{
    const QString file = QDir(downloads()).filePath(QStringLiteral("Clip.mp4"));
    {
        QFile media(file);
        QVERIFY(media.open(QIODevice::WriteOnly));
    }
    DownloadEntry done = storedEntry(QStringLiteral("done"), QStringLiteral("Clip"));
    done.insert(QStringLiteral("filePath"), file);
    DownloadEntry gone = storedEntry(QStringLiteral("gone"), QStringLiteral("Gone"));
    gone.insert(QStringLiteral("filePath"), QDir(downloads()).filePath(QStringLiteral("Gone.mp4")));
    DownloadEntry paused = storedEntry(QStringLiteral("paused"), QStringLiteral("Half"));
    paused.insert(EntryKey::status, QStringLiteral("Paused"));
    HistoryStore::instance().write(DownloadHistory::encode({done, gone, paused}, QDateTime::currentMSecsSinceEpoch()));
    LaunchRecord launched;
    auto window = makeWindow();
    RecentDownloadPage *page = window->recentDownloadKey();
    QTableView *table = page->table();
    QTRY_COMPARE(table->model()->rowCount(), 3);
    const auto cellOf = [&](const QString &id) {
        return table->visualRect(table->model()->index(page->model()->rowOf(id), 0)).center();
    };
    // As the window system delivers one: press, release, then the second press as a double-click.
    const auto doubleClick = [table](QPoint at) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    };

    doubleClick(cellOf(QStringLiteral("paused")));
    QCOMPARE(page->selectedId(), std::optional<QString>(QStringLiteral("paused")));
    QVERIFY(launched.opened.isEmpty());
    doubleClick(cellOf(QStringLiteral("done")));
    QCOMPARE(launched.opened, QList<QUrl>{QUrl::fromLocalFile(file)});
    doubleClick(cellOf(QStringLiteral("gone")));
    QCOMPARE(launched.opened.size(), 1);
    QCOMPARE(messageShown(window.get()), QStringLiteral("The file is no longer there"));

    // Enter on the current row, from the keyboard alone.
    table->setFocus();
    table->setCurrentIndex(table->model()->index(page->model()->rowOf(QStringLiteral("done")), 0));
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(launched.opened.size(), 2);
    QCOMPARE(page->selectedId(), std::optional<QString>(QStringLiteral("done")));
    // When no program takes the file, the window says so.
    launched.opens = false;
    QTest::keyClick(table, Qt::Key_Enter);
    QCOMPARE(launched.opened.size(), 3);
    QCOMPARE(messageShown(window.get()), QStringLiteral("No program could open the file"));

    // The menu key opens the current row's menu.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), table->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(table, &menuKey);
    QTRY_VERIFY(page->rowMenu() && page->rowMenu()->isVisible());
    QCOMPARE(page->selectedId(), std::optional<QString>(QStringLiteral("done")));
    QCOMPARE(page->rowMenu()->actions().first()->text(), QStringLiteral("Open"));
    QVERIFY(page->rowMenu()->actions().first()->isEnabled());
    page->rowMenu()->close();

    // Delete in the search field edits the text.
    page->searchField()->setFocus();
    QTest::keyClick(page->searchField(), Qt::Key_Delete);
    QCOMPARE(table->model()->rowCount(), 3);
    // Delete in the table removes the selected row.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    QTRY_COMPARE(table->model()->rowCount(), 2);
    QCOMPARE(page->model()->rowOf(QStringLiteral("done")), -1);
    QCOMPARE(page->selectedId(), std::nullopt);
    QVERIFY(QFileInfo::exists(file));
    // With nothing selected, Delete does nothing.
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(table->model()->rowCount(), 2);
}

void TestDashboard::everyTextFitsAtEverySize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("twoRows");
    QTest::addColumn<bool>("wholeCaptions");
    QTest::newRow("smallest") << QSize(1000, 640) << true << false;
    QTest::newRow("usual") << QSize(1240, 800) << false << false;
    QTest::newRow("full HD") << QSize(1920, 1080) << false << true;
}

// At the smallest size, the usual one and full HD, each selector shows its caption (the whole one,
// or "Type" where room is short) and its whole value inside the bar, and each column's header is
// whole.
void TestDashboard::everyTextFitsAtEverySize()
{
    QFETCH(QSize, size);
    QFETCH(bool, twoRows);
    QFETCH(bool, wholeCaptions);
    auto window = std::make_unique<testsupport::DashboardWindow>(windowOptions());
    window->resize(size);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    DownloadBar *bar = window->downloadBar();
    QTRY_COMPARE(bar->hasTwoRows(), twoRows);
    for (auto *selector : {bar->typeSelector(), bar->qualitySelector(), bar->formatSelector(), bar->saveToSelector()}) {
        QVERIFY2(selector->width() >= selector->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 < %3")
                                .arg(selector->label())
                                .arg(selector->width())
                                .arg(selector->sizeHint().width())));
        QVERIFY(bar->rect().contains(selector->geometry()));
        QCOMPARE(selector->shownLabel(),
                 wholeCaptions || selector != bar->typeSelector() ? selector->label() : s("Type"));
        // Screen readers hear the whole caption whatever is painted.
        QCOMPARE(selector->accessibleName(), selector->label() + QLatin1Char(' ') + selector->value());
    }
    QVERIFY(bar->pasteButton()->geometry().right() < bar->typeSelector()->geometry().left()
            || bar->pasteButton()->geometry().bottom() < bar->typeSelector()->geometry().top());

    QTableView *table = window->recentDownloadKey()->table();
    QHeaderView *header = table->horizontalHeader();
    const QFontMetrics bold(Theme::listHeaderFont(header->font()));
    for (int column = 0; column < header->count(); ++column) {
        const QString name = table->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(header->sectionSize(column) >= bold.horizontalAdvance(name) + 2 * Theme::listHeaderPadding,
                 qPrintable(name));
    }
    QFont word = DownloadRowDelegate::rowFont(table->font());
    word.setWeight(QFont::DemiBold);
    QVERIFY(header->sectionSize(DownloadListModel::StatusColumn)
            >= QFontMetrics(word).horizontalAdvance(s("Completed")) + 8);
    int total = 0;
    for (int column = 0; column < header->count(); ++column)
        total += header->sectionSize(column);
    QVERIFY(total <= table->viewport()->width());
}

// A title cut short with "…" shows whole in its row's tooltip, a title that fits shows none; the
// Save To selector names the whole folder in its tooltip.
void TestDashboard::cutTitlesAndFoldersShowWholeInTooltips()
{
    const QString longTitle = s("A very long title of a concert recording that goes on and on, far past the room a "
                                "row of the list has for it, with more words still");
    DownloadEntry cut = storedEntry(s("cut"), longTitle);
    DownloadEntry whole = storedEntry(s("whole"), s("Short"));
    HistoryStore::instance().write(DownloadHistory::encode({cut, whole}, QDateTime::currentMSecsSinceEpoch()));
    auto window = makeWindow();
    RecentDownloadPage *page = window->recentDownloadKey();
    QTableView *table = page->table();
    QTRY_COMPARE(table->model()->rowCount(), 2);
    const auto hover = [table, page](const QString &id) {
        const QRect cell = table->visualRect(table->model()->index(
            page->filter()->mapFromSource(page->model()->index(page->model()->rowOf(id), 0)).row(), 0));
        QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(table->viewport(), &help);
    };
    hover(s("cut"));
    QTRY_COMPARE(QToolTip::text(), longTitle);
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    hover(s("whole"));
    QTest::qWait(50);
    QVERIFY(!QToolTip::isVisible() || QToolTip::text() != s("Short"));

    QCOMPARE(window->downloadBar()->saveToSelector()->toolTip(), QDir::toNativeSeparators(downloads()));
}

// A row without a picture shows a square drawn at the screen's own scale: as many pixels as the
// scale asks for, no dark line along any edge, the accent's play mark in the middle.
void TestDashboard::placeholderIsDrawnForEveryScale()
{
    for (const qreal scale : {1.0, 2.0}) {
        const QPixmap pixmap = ThumbnailCache(QString()).placeholder(40, scale);
        QCOMPARE(pixmap.devicePixelRatio(), scale);
        const QImage image = pixmap.toImage();
        QCOMPARE(image.size(), QSize(qRound(40 * scale), qRound(40 * scale)));
        const int last = image.width() - 1;
        for (int i = 0; i < image.width(); ++i) {
            for (const QPoint edge : {QPoint(i, 0), QPoint(i, last), QPoint(0, i), QPoint(last, i)}) {
                const QColor pixel = image.pixelColor(edge);
                QVERIFY2(
                    pixel.alpha() < 40 || pixel.lightness() > 200,
                    qPrintable(
                        QStringLiteral("%1x: %2 at %3,%4").arg(scale).arg(pixel.name()).arg(edge.x()).arg(edge.y())));
            }
        }
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
        QVERIFY2(qAbs(middle.red() - Theme::accent.red()) < 40 && middle.blue() < 100, qPrintable(middle.name()));
    }
}

// The downloads list and the library's lists have the same header, at the same place in their
// cards.
void TestDashboard::listsShareOneLook()
{
    auto window = makeWindow();
    QTableView *downloads = window->recentDownloadKey()->table();
    const int height = downloads->horizontalHeader()->height();
    const QPoint place = downloads->horizontalHeader()->mapTo(window.get(), QPoint(0, 0));
    window->selectItem(s("All Files"));
    auto *files = window->currentScreen()->findChild<QTableView *>(s("filesTable"));
    QVERIFY(files);
    QTRY_VERIFY(files->horizontalHeader()->isVisible());
    QCOMPARE(files->horizontalHeader()->height(), height);
    const QPoint filesPlace = files->horizontalHeader()->mapTo(window.get(), QPoint(0, 0));
    QCOMPARE(filesPlace.x(), place.x());
    QCOMPARE(filesPlace.y(), place.y());
}

// Tab walks the window as it is read: the bar, the screen's search field, its tool buttons and its
// list, then the sidebar; Shift+Tab walks back.
void TestDashboard::tabFollowsTheReadingOrder()
{
    auto window = makeWindow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QWidget *paste = window->downloadBar()->pasteButton();
    paste->setFocus(Qt::TabFocusReason);
    QStringList stops;
    for (int i = 0; i < 30 && (stops.isEmpty() || QApplication::focusWidget() != paste); ++i) {
        stops << QApplication::focusWidget()->accessibleName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QStringList expected{s("Paste Link"),
                               s("Download Type Audio"),
                               s("Quality 320k"),
                               s("Format mp3"),
                               s("Save To Downloads"),
                               s("Settings"),
                               s("Profile"),
                               s("Search downloads"),
                               s("Filter"),
                               s("Downloads"),
                               s("Recents"),
                               s("All Files"),
                               s("Audio"),
                               s("Video"),
                               s("Playlist"),
                               s("Buy Me Quors")};
    QVERIFY2(stops == expected, qPrintable(stops.join(QLatin1String(" | "))));
    QCOMPARE(QApplication::focusWidget(), paste);
    QTest::keyClick(paste, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->accessibleName(), s("Buy Me Quors"));

    // Another screen takes the place of the first in the same order.
    QTest::keyClick(window.get(), Qt::Key_2, Qt::AltModifier);
    paste->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY2(window->currentScreen()->isAncestorOf(QApplication::focusWidget()),
             qPrintable(QApplication::focusWidget()->accessibleName() + QLatin1Char(' ')
                        + QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())));
}

// Alt+1 ... Alt+5 choose the sidebar's entries and the keyboard goes on in the screen chosen;
// Ctrl+F goes to the search field with its text selected.
void TestDashboard::keysChooseScreensAndFindTheSearch()
{
    auto window = makeWindow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const QStringList titles{s("Recents"), s("All Files"), s("Audio"), s("Video"), s("Playlist")};
    for (int i = titles.size() - 1; i >= 0; --i) {
        QTest::keyClick(window.get(), Qt::Key(Qt::Key_1 + i), Qt::AltModifier);
        QCOMPARE(window->selectedItem(), titles.at(i));
        QVERIFY(window->sidebarEntry(titles.at(i))->isSelected());
        QVERIFY2(QApplication::focusWidget() && window->currentScreen()->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(titles.at(i)));
    }
    RecentDownloadPage *page = window->recentDownloadKey();
    page->searchField()->setText(s("old words"));
    window->downloadBar()->pasteButton()->setFocus();
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), page->searchField());
    QCOMPARE(page->searchField()->selectedText(), s("old words"));
    QTest::keyClicks(page->searchField(), s("new"));
    QCOMPARE(page->searchField()->text(), s("new"));
}

// In the list the arrows, Home and End move the selection, framing the row the keyboard is on;
// Space pauses the selected download while it runs and resumes it when it does not; a click takes
// the frame away.
void TestDashboard::keysMoveTheSelectionAndPauseOrResume()
{
    QVERIFY(testsupport::makeFakeTools(Platform::toolsFolder()));
    const auto noTools = qScopeGuard([] { QDir(Platform::toolsFolder()).removeRecursively(); });
    DownloadEntry a = storedEntry(s("a"), s("Alpha"));
    DownloadEntry b = storedEntry(s("b"), s("Beta"));
    DownloadEntry c = storedEntry(s("c"), s("Gamma"));
    HistoryStore::instance().write(DownloadHistory::encode({a, b, c}, QDateTime::currentMSecsSinceEpoch()));
    auto window = makeWindow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    RecentDownloadPage *page = window->recentDownloadKey();
    QTableView *table = page->table();
    QTRY_COMPARE(table->model()->rowCount(), 3);
    const auto idAt = [table](int row) {
        return table->model()->index(row, 0).data(DownloadListModel::IdRole).toString();
    };

    // Tab into the list: the first row is framed, nothing selected yet.
    page->searchField()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->searchField(), Qt::Key_Tab); // Filter
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), table);
    QCOMPARE(page->keyboardRowId(), idAt(0));
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(page->selectedId(), std::optional<QString>(idAt(1)));
    QCOMPARE(page->keyboardRowId(), idAt(1));
    QTest::keyClick(table, Qt::Key_End);
    QCOMPARE(page->selectedId(), std::optional<QString>(idAt(2)));
    QTest::keyClick(table, Qt::Key_Down); // the last row stays
    QCOMPARE(page->selectedId(), std::optional<QString>(idAt(2)));
    QTest::keyClick(table, Qt::Key_Home);
    QCOMPARE(page->selectedId(), std::optional<QString>(idAt(0)));
    QTest::keyClick(table, Qt::Key_Up);
    QCOMPARE(page->selectedId(), std::optional<QString>(idAt(0)));
    QVERIFY(page->toolButton(s("Delete"))->isEnabled());
    // A click selects without a frame; leaving the list takes the frame away too.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 0)).center());
    QCOMPARE(page->selectedId(), std::optional<QString>(idAt(1)));
    QCOMPARE(page->keyboardRowId(), QString());
    QTest::keyClick(table, Qt::Key_Up);
    QCOMPARE(page->keyboardRowId(), idAt(0));
    page->searchField()->setFocus(Qt::MouseFocusReason);
    QCOMPARE(page->keyboardRowId(), QString());

    // Space on a completed download does nothing; on a running one it pauses, then resumes.
    DownloadManager *engine = window->downloadManager();
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Space);
    QCOMPARE(engine->downloads().at(engine->indexOf(idAt(0))).text(EntryKey::status), s("Completed"));
    QApplication::clipboard()->setText(testsupport::fakeAddress(s("slow"), s("Long one")));
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 4, 30000);
    const QString running = idAt(0);
    const auto statusOf = [engine](const QString &id) {
        return engine->downloads().at(engine->indexOf(id)).text(EntryKey::status);
    };
    QTRY_VERIFY_WITH_TIMEOUT(statusOf(running).endsWith(QLatin1Char('%')), 30000);
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Home);
    QCOMPARE(page->selectedId(), std::optional<QString>(running));
    QTest::keyClick(table, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(running), s("Paused"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->isIdle(), 30000); // its process has ended
    QTest::keyClick(table, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(running), s("Completed"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->isIdle(), 30000);
}

// An empty list says how to fill it; the words give way to the first row.
void TestDashboard::emptyListSaysWhatToDo()
{
    QVERIFY(testsupport::makeFakeTools(Platform::toolsFolder()));
    const auto noTools = qScopeGuard([] { QDir(Platform::toolsFolder()).removeRecursively(); });
    auto window = makeWindow();
    RecentDownloadPage *page = window->recentDownloadKey();
    QLabel *words = page->noMatchLabel();
    QTRY_VERIFY(words->isVisible());
    QCOMPARE(words->text(), s("No downloads yet. Copy a link and press Paste Link."));
    QCOMPARE(words->accessibleName(), words->text());
    QApplication::clipboard()->setText(testsupport::fakeAddress(s("ok"), s("First")));
    QTest::mouseClick(window->downloadBar()->pasteButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(page->table()->model()->rowCount(), 1, 30000);
    QVERIFY(!words->isVisible());
    // A mouse click on Paste Link leaves the focus (and its frame) where it was.
    QVERIFY(!window->downloadBar()->pasteButton()->hasFocus());
    QTRY_VERIFY_WITH_TIMEOUT(window->downloadManager()->isIdle(), 30000);
    QTest::keyClick(page->table(), Qt::Key_Delete); // nothing selected: nothing removed
    page->selectDownload(page->table()->model()->index(0, 0).data(DownloadListModel::IdRole).toString());
    page->table()->setFocus();
    QTest::keyClick(page->table(), Qt::Key_Delete);
    QTRY_VERIFY(words->isVisible());
    QCOMPARE(words->text(), s("No downloads yet. Copy a link and press Paste Link."));
}

// The window opens where it was closed, as large as it was, and maximised when it was.
void TestDashboard::windowRemembersItsPlace()
{
    const QRect place(QPoint(40, 30), QSize(1100, 700));
    {
        QuorApp app;
        app.setGeometry(place);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QCOMPARE(app.geometry(), place);
        app.close();
    }
    {
        QuorApp app;
        QCOMPARE(app.geometry(), place);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QCOMPARE(app.geometry(), place);
        QVERIFY(!app.isMaximized());
        app.showMaximized();
        QTRY_VERIFY(app.isMaximized());
        app.close();
    }
    {
        QuorApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(app.isMaximized());
        // Back to normal, it takes the place it had before it was maximised.
        app.showNormal();
        QTRY_COMPARE(app.geometry(), place);
    }
    // Nothing readable stored: the usual size.
    Preferences::instance().setText(s("windowGeometry"), s("not a geometry"));
    QuorApp app;
    QCOMPARE(app.size(), QSize(1240, 800));
}

void TestDashboard::searchAndStatusNarrowTheList_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("kind"); // the status menu's word
    QTest::addColumn<QStringList>("shown");
    const QStringList all{s("e"), s("d"), s("c"), s("b"), s("a")};
    QTest::newRow("nothing typed") << QString() << s("All") << all;
    QTest::newRow("one word, any case") << s("song") << s("All") << QStringList{s("d"), s("b"), s("a")};
    QTest::newRow("every word must match") << s("SONG live") << s("All") << QStringList{s("b")};
    QTest::newRow("words in any order") << s("  live   song ") << s("All") << QStringList{s("b")};
    QTest::newRow("part of a word") << s("eps") << s("All") << QStringList{s("e")};
    QTest::newRow("no title has it") << s("zzz") << s("All") << QStringList{};
    QTest::newRow("completed") << QString() << s("Completed") << QStringList{s("a")};
    QTest::newRow("downloading: running and waiting") << QString() << s("Downloading") << QStringList{s("d"), s("c")};
    QTest::newRow("failed") << QString() << s("Failed") << QStringList{s("b")};
    QTest::newRow("paused") << QString() << s("Paused") << QStringList{};
    QTest::newRow("cancelled") << QString() << s("Cancelled") << QStringList{s("e")};
    QTest::newRow("both at once") << s("song") << s("Downloading") << QStringList{s("d")};
}

// The search field and the status menu narrow what the list shows, and only that: the engine's
// list, its order and the stored history stay as they were.
void TestDashboard::searchAndStatusNarrowTheList()
{
    QFETCH(QString, search);
    QFETCH(QString, kind);
    QFETCH(QStringList, shown);
    DownloadEntry a = storedEntry(s("a"), s("Alpha Song"));
    DownloadEntry b = storedEntry(s("b"), s("Beta song (live)"));
    b.insert(EntryKey::status, s("Failed"));
    DownloadEntry c = storedEntry(s("c"), s("Gamma"));
    c.insert(EntryKey::status, s("Queued"));
    DownloadEntry d = storedEntry(s("d"), s("Delta Song"));
    d.insert(EntryKey::status, s("45.00%"));
    d.setProgress(45);
    DownloadEntry e = storedEntry(s("e"), s("Epsilon"));
    e.insert(EntryKey::status, s("Cancelled"));
    const QString stored = DownloadHistory::encode({a, b, c, d, e}, QDateTime::currentMSecsSinceEpoch());
    HistoryStore::instance().write(stored);
    auto window = makeWindow();
    RecentDownloadPage *page = window->recentDownloadKey();
    QTableView *table = page->table();
    QTRY_COMPARE(table->model()->rowCount(), 5);
    QCOMPARE(page->searchField()->accessibleName(), s("Search downloads"));

    QTest::keyClicks(page->searchField(), search);
    QTest::mouseClick(page->toolButton(s("Filter")), Qt::LeftButton);
    QMenu *menu = page->filterMenu();
    QTRY_VERIFY(menu->isVisible());
    QStringList kinds;
    for (QAction *action : menu->actions())
        kinds << action->text();
    QCOMPARE(kinds,
             (QStringList{s("All"), s("Downloading"), s("Completed"), s("Failed"), s("Paused"), s("Cancelled")}));
    menuAction(menu, kind)->trigger();
    menu->close();
    QVERIFY(menuAction(menu, kind)->isChecked());

    QStringList ids;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        ids << table->model()->index(row, 0).data(DownloadListModel::IdRole).toString();
    QCOMPARE(ids, shown);
    QCOMPARE(page->noMatchLabel()->isVisible(), shown.isEmpty());
    if (shown.isEmpty())
        QCOMPARE(page->noMatchLabel()->text(), s("No downloads match"));
    QCOMPARE(page->toolButton(s("Filter"))->toolTip(), kind == s("All") ? s("Filter") : s("Filter: ") + kind);
    // The engine's list is untouched.
    QCOMPARE(page->model()->rowCount(), 5);
    QCOMPARE(window->downloadManager()->downloads().size(), 5);
    QCOMPARE(HistoryStore::instance().read(), std::optional<QString>(stored));

    // A selected download that the filter hides is no longer what the tool buttons act on.
    if (!shown.isEmpty()) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(0, 0)).center());
        QCOMPARE(page->selectedId(), std::optional<QString>(shown.first()));
    }
    page->searchField()->clear();
    menuAction(menu, s("All"))->trigger();
    QCOMPARE(table->model()->rowCount(), 5);
    QVERIFY(!page->noMatchLabel()->isVisible());
    page->searchField()->setText(s("nothing like this"));
    QCOMPARE(page->selectedId(), std::nullopt);
    QVERIFY(page->noMatchLabel()->isVisible());
    // The field's clear button shows while there is text, and clears it.
    auto *clear = page->searchField()->findChild<QAction *>(s("clearSearch"));
    QVERIFY(clear);
    QCOMPARE(clear->text(), s("Clear search"));
    QVERIFY(clear->isVisible());
    clear->trigger();
    QCOMPARE(page->searchField()->text(), QString());
    QVERIFY(!clear->isVisible());
    QCOMPARE(table->model()->rowCount(), 5);
}

// Pasting an address that is listed already as the same type and format asks first; a different
// format is a new download.
void TestDashboard::pastingAListedLinkAsksFirst()
{
    QVERIFY(testsupport::makeFakeTools(Platform::toolsFolder()));
    const auto noTools = qScopeGuard([] { QDir(Platform::toolsFolder()).removeRecursively(); });
    auto window = makeWindow();
    DownloadManager *engine = window->downloadManager();
    DownloadBar *bar = window->downloadBar();
    const QString address = testsupport::fakeAddress(s("ok"), s("Twice"));
    const auto paste = [&] {
        QApplication::clipboard()->setText(address);
        QTest::mouseClick(bar->pasteButton(), Qt::LeftButton);
    };
    paste();
    QVERIFY(!window->duplicateQuestion());
    QTRY_COMPARE_WITH_TIMEOUT(engine->downloads().size(), 1, 30000);

    // Still waiting or already done, the same address as the same choices asks; No adds nothing.
    paste();
    QMessageBox *question = window->duplicateQuestion();
    QVERIFY(question && question->isVisible());
    QCOMPARE(question->text(), s("Already in the list. Download again?"));
    QCOMPARE(question->defaultButton(), question->button(QMessageBox::No));
    question->button(QMessageBox::No)->click();
    QTRY_VERIFY(!window->duplicateQuestion());
    QCOMPARE(engine->lookupCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(engine->downloads().first().text(EntryKey::status), s("Completed"), 30000);
    QCOMPARE(engine->downloads().first().text(u"downloadType"), s("Audio"));
    QCOMPARE(engine->downloads().first().text(u"format"), s("mp3"));

    // Yes adds it again.
    paste();
    QVERIFY(window->duplicateQuestion());
    window->duplicateQuestion()->button(QMessageBox::Yes)->click();
    QTRY_COMPARE_WITH_TIMEOUT(engine->downloads().size(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->isIdle(), 30000);

    // Another format of the same address is a different download: no question.
    QVERIFY(choose(bar->formatSelector(), s("aac")));
    paste();
    QVERIFY(!window->duplicateQuestion());
    QTRY_COMPARE_WITH_TIMEOUT(engine->downloads().size(), 3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->isIdle(), 30000);
}

void TestDashboard::stoppedAndFailedRowsSayWhatHappened()
{
    const QString reason = QStringLiteral("Unable to download webpage: HTTP Error 404: Not Found");
    DownloadEntry paused = storedEntry(QStringLiteral("paused"), QStringLiteral("Paused one"));
    paused.insert(EntryKey::status, QStringLiteral("Paused"));
    paused.setProgress(33.4);
    DownloadEntry failed = storedEntry(QStringLiteral("failed"), QStringLiteral("Failed one"));
    failed.insert(EntryKey::status, QStringLiteral("Failed"));
    failed.insert(QStringLiteral("failureReason"), reason);
    HistoryStore::instance().write(DownloadHistory::encode({paused, failed}, QDateTime::currentMSecsSinceEpoch()));
    auto window = makeWindow();
    window->resize(1200, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTableView *table = window->recentDownloadKey()->table();
    QTRY_COMPARE(table->model()->rowCount(), 2);

    // What a screen reader reads in the status cells: the paused row says how far it got, the
    // failed row why it failed.
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(table);
    QVERIFY(view && view->tableInterface());
    QAccessibleInterface *failedCell = view->tableInterface()->cellAt(0, DownloadListModel::StatusColumn);
    QAccessibleInterface *pausedCell = view->tableInterface()->cellAt(1, DownloadListModel::StatusColumn);
    QCOMPARE(pausedCell->text(QAccessible::Name), QStringLiteral("Paused \u00B7 33%"));
    QCOMPARE(failedCell->text(QAccessible::Name), QStringLiteral("Failed: ") + reason);
    QCOMPARE(failedCell->text(QAccessible::Description), reason);

    // Hovering the failed row shows the reason.
    const QRect row = table->visualRect(table->model()->index(0, DownloadListModel::FilesColumn));
    QHelpEvent hover(QEvent::ToolTip, row.center(), table->viewport()->mapToGlobal(row.center()));
    QCoreApplication::sendEvent(table->viewport(), &hover);
    QTRY_COMPARE(QToolTip::text(), reason);
    QToolTip::hideText();
}

void TestDashboard::everyControlHasAnAccessibleName()
{
    auto window = makeWindow();
    // Text in the search field shows its clear button too.
    window->recentDownloadKey()->searchField()->setText(QStringLiteral("x"));
    QStringList unnamed;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
            || qobject_cast<QAbstractItemView *>(widget);
        QAccessibleInterface *read = control ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        if (control && widget->isVisible() && (!read || read->text(QAccessible::Name).isEmpty()))
            unnamed << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1String(", "))));
    // Tab reaches "Paste Link".
    bool reached = false;
    window->activateWindow();
    for (int i = 0; i < 30 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == window->downloadBar()->pasteButton();
    }
    QVERIFY(reached);
}

// The card's two animated pictures: every frame decoded once, the picture repainting only itself,
// and no clock at all while the window is hidden or minimised.
void TestDashboard::cardPicturesMoveOnlyWhileSeen()
{
    auto window = makeWindow();
    auto *picture = window->findChild<AnimatedPicture *>(QStringLiteral("cardPicture"));
    auto *buy = window->findChild<AnimatedIconButton *>(QStringLiteral("buyButton"));
    QVERIFY(picture && buy);
    const QList<FramePlayer *> players = {picture->player(), buy->picture()->player()};
    for (FramePlayer *player : players)
        QTRY_VERIFY(player->isRunning());
    // The button's picture stands before its text, inside the button, the two centred together.
    const QRect inButton = buy->picture()->geometry();
    QVERIFY(buy->rect().contains(inButton));
    const int textWidth = buy->fontMetrics().horizontalAdvance(buy->text());
    const int groupLeft = inButton.left();
    const int groupRight = inButton.right() + AnimatedIconButton::pictureGap + textWidth;
    QVERIFY2(qAbs((groupLeft + groupRight) / 2 - buy->width() / 2) <= 3,
             qPrintable(QStringLiteral("%1..%2 in %3").arg(groupLeft).arg(groupRight).arg(buy->width())));

    // The card under the picture is not painted again for each frame.
    struct PaintCounter : QObject
    {
        QRect watched; // counts the paints that reach into it (all when empty)
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                paints += watched.isEmpty() || static_cast<QPaintEvent *>(event)->region().intersects(watched);
            return false;
        }
    } cardPaints, picturePaints, buttonPaints;
    auto *card = window->findChild<Card *>(QStringLiteral("quorCard"));
    QVERIFY(card);
    QTest::qWait(50); // the first frames of the window are painted
    cardPaints.watched = picture->geometry();
    card->installEventFilter(&cardPaints);
    picture->installEventFilter(&picturePaints);
    buy->installEventFilter(&buttonPaints);
    // Two rounds of the twelve frames (80 ms each).
    QTRY_VERIFY_WITH_TIMEOUT(picturePaints.paints >= 24, 10000);
    QCOMPARE(picture->player()->decodedFrames(), 12);
    QCOMPARE(cardPaints.paints, 0);
    QCOMPARE(buttonPaints.paints, 0);
    QVERIFY(buy->picture()->player()->decodedFrames() == 8);

    window->hide();
    for (FramePlayer *player : players)
        QTRY_VERIFY(!player->isRunning());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (FramePlayer *player : players)
        QTRY_VERIFY(player->isRunning());
    window->showMinimized();
    for (FramePlayer *player : players)
        QTRY_VERIFY(!player->isRunning());
    window->showNormal();
    for (FramePlayer *player : players)
        QTRY_VERIFY(player->isRunning());

    // Another screen over the dashboard hides it: the clocks stop with it.
    window->findChild<QWidget *>(QStringLiteral("sidebar"))->hide();
    for (FramePlayer *player : players)
        QTRY_VERIFY(!player->isRunning());
    QCOMPARE(picture->player()->decodedFrames(), 12);
}

// The list header keeps its measure, and drops it whenever Qt's own header would measure something
// else: another style sheet, font, titles, sections shown or model.
void TestDashboard::listHeaderMeasuresLikeQtsHeader()
{
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({s("Files"), s("Size"), s("Status")});
    // As many sections as the first, one of them higher.
    QStandardItemModel other(0, 3);
    other.setHorizontalHeaderLabels({s("One"), s("Two\nlines\nhigh"), s("Three")});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *ours = new QTableView;
    ours->setHorizontalHeader(new ListHeader(ours));
    auto *qts = new QTableView;
    for (QTableView *table : {ours, qts}) {
        table->horizontalHeader()->setStyleSheet(Theme::listHeaderSection());
        table->setModel(&model);
        layout->addWidget(table);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int before = 0;
    const auto same = [&](const char *step, bool changes) {
        const QSize hint = ours->horizontalHeader()->sizeHint();
        QVERIFY2(hint == qts->horizontalHeader()->sizeHint(), step);
        // The table has laid the header out at its new height.
        QTRY_COMPARE(ours->horizontalHeader()->height(), qts->horizontalHeader()->height());
        if (changes)
            QVERIFY2(hint.height() != before, step);
        before = hint.height();
    };
    same("shown", true);
    // Laying the columns out again, as a resized window does, changes nothing.
    for (int width = 50; width < 400; width += 50)
        ours->setColumnWidth(1, width);
    same("columns laid out", false);
    // The sheet sets the size of the titles; without it, the header's own font does.
    for (QTableView *table : {ours, qts})
        table->horizontalHeader()->setStyleSheet(Theme::listHeaderSection()
                                                 + s("QHeaderView::section { padding: 30px 4px; }"));
    same("more padding", true);
    for (QTableView *table : {ours, qts})
        table->horizontalHeader()->setStyleSheet(QString());
    same("no sheet", true);
    for (QTableView *table : {ours, qts}) {
        QFont font = table->horizontalHeader()->font();
        font.setPixelSize(30);
        table->horizontalHeader()->setFont(font);
    }
    same("larger font", true);
    model.setHeaderData(1, Qt::Horizontal, s("Size\nin bytes"));
    same("a title on two lines", true);
    for (QTableView *table : {ours, qts})
        table->setColumnHidden(1, true);
    same("that section hidden", true);
    for (QTableView *table : {ours, qts})
        table->setColumnHidden(1, false);
    same("shown again", true);
    for (QTableView *table : {ours, qts})
        table->setModel(&other);
    same("another model", true);
}

// A picture that arrives repaints its squares in the rows on screen, and nothing else: a window
// of rows would otherwise draw every row again for each picture.
void TestDashboard::anArrivingThumbnailRepaintsOnlyItsSquares()
{
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    server.setResponse(QStringLiteral("/shared.png"), greenPicture());
    // Its own address, so no earlier test has loaded it.
    const QString url = server.url(QStringLiteral("/shared.png?repaint"));
    // Two rows show the picture, one between them shows none.
    DownloadEntry first = storedEntry(QStringLiteral("a"), QStringLiteral("Alpha"));
    first.insert(QStringLiteral("thumbnail"), url);
    DownloadEntry second = storedEntry(QStringLiteral("c"), QStringLiteral("Gamma"));
    second.insert(QStringLiteral("thumbnail"), url);
    HistoryStore::instance().write(
        DownloadHistory::encode({first, storedEntry(QStringLiteral("b"), QStringLiteral("Beta")), second},
                                QDateTime::currentMSecsSinceEpoch()));

    AppContext context(windowOptions());
    ThumbnailCache &cache = context.thumbnails();
    QRegion painted;
    bool arrived = false;
    QObject watcher;
    QObject::connect(&cache, &ThumbnailCache::thumbnailReady, &watcher, [&](const QString &ready) {
        if (ready == url)
            arrived = true;
    });
    auto window = std::make_unique<DashboardScreen>(context);
    window->resize(1180, 760);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    RecentDownloadPage *page = window->recentDownloadKey();
    QTRY_COMPARE(page->model()->rowCount(), 3);
    QTableView *table = page->table();
    EventWatcher paints(table->viewport(), [&](QEvent *event) {
        if (event->type() == QEvent::Paint && arrived)
            painted += static_cast<QPaintEvent *>(event)->region();
    });
    QTRY_VERIFY_WITH_TIMEOUT(cache.isLoaded(url), 10000);
    QTRY_VERIFY(!painted.isEmpty());
    QTest::qWait(50);

    QRegion squares;
    for (int row : {0, 2})
        squares += DownloadRowDelegate::pictureRect(table->visualRect(table->model()->index(row, 0)));
    QCOMPARE(painted, squares);
    // And the picture is what they show.
    const QImage shown = table->viewport()->grab().toImage();
    for (int row : {0, 2}) {
        const QPoint middle =
            DownloadRowDelegate::pictureRect(table->visualRect(table->model()->index(row, 0))).center();
        const QColor colour = shown.pixelColor(middle * shown.devicePixelRatio());
        QVERIFY2(qAbs(colour.green() - 140) < 12 && colour.red() < 50, qPrintable(colour.name()));
    }
}

QUOR_TEST_MAIN_GUI(TestDashboard)

void TestDashboard::cardsLookTheSameDrawnFromPieces_data()
{
    QTest::addColumn<int>("radius"); // a card's; 0 for the sidebar's selected tile
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio"); // device pixels per logical pixel
    QTest::newRow("download bar") << 12 << QSize(1100, 96) << 1.0;
    QTest::newRow("downloads list") << 16 << QSize(1180, 640) << 1.0;
    QTest::newRow("narrow and tall") << 12 << QSize(40, 500) << 1.0;
    QTest::newRow("downloads list @2x") << 16 << QSize(1180, 640) << 2.0;
    QTest::newRow("download bar @1.5x") << 12 << QSize(1100, 96) << 1.5;
    QTest::newRow("narrow and tall @1.25x") << 12 << QSize(40, 500) << 1.25;
    // Smaller than two corners: drawn whole.
    QTest::newRow("tiny") << 16 << QSize(30, 30) << 1.0;
    // The sidebar's selected entry, with the margins around its tile.
    QTest::newRow("sidebar tile") << 0 << QSize(206, 56) << 1.0;
    QTest::newRow("sidebar tile @2x") << 0 << QSize(206, 56) << 2.0;
}

// A card (and the sidebar's selected tile) is painted from pieces of one small card; it must look
// exactly like the card drawn whole, outline by outline, at its size.
void TestDashboard::cardsLookTheSameDrawnFromPieces()
{
    QFETCH(int, radius);
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);
    const bool tile = radius == 0;
    const Card::Look look = tile ? SidebarEntry::selectedTileLook() : Card::cardLook(radius);
    Card card(radius);
    card.resize(size);
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    const auto blank = [&] {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    };
    QImage whole = blank();
    {
        QPainter painter(&whole);
        Card::paintWhole(painter, QRectF(QPointF(0, 0), QSizeF(size)), look);
    }
    // The whole card, and a repaint of a band across its middle (as when a row below it changes).
    const auto piecesIn = [&](const QRect &area) {
        QImage image = blank();
        if (tile) {
            QPainter painter(&image);
            Card::paintFromPieces(painter, QRect(QPoint(0, 0), size), look, area);
        } else {
            card.render(&image, area.topLeft(), QRegion(area), QWidget::DrawChildren);
        }
        return image;
    };
    const QImage pieces = piecesIn(QRect(QPoint(0, 0), size));
    for (const QRect &area :
         {QRect(QPoint(0, 0), size), QRect(0, size.height() / 3, size.width(), size.height() / 3)}) {
        const QImage painted = piecesIn(area);
        // The device pixels wholly inside the area painted.
        const QRect inside(QPoint(qCeil(area.left() * ratio), qCeil(area.top() * ratio)),
                           QPoint(qFloor((area.right() + 1) * ratio) - 1, qFloor((area.bottom() + 1) * ratio) - 1));
        int worst = 0;
        QPoint where;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(painted.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const int difference = std::max({qAbs(qRed(a[x]) - qRed(b[x])), qAbs(qGreen(a[x]) - qGreen(b[x])),
                                                 qAbs(qBlue(a[x]) - qBlue(b[x])), qAbs(qAlpha(a[x]) - qAlpha(b[x]))});
                if (difference > worst) {
                    worst = difference;
                    where = QPoint(x, y);
                }
            }
        }
        QVERIFY2(worst <= 1,
                 qPrintable(QStringLiteral("differs by %1 at device pixel %2,%3 painting %4 rows from %5")
                                .arg(worst)
                                .arg(where.x())
                                .arg(where.y())
                                .arg(area.height())
                                .arg(area.top())));
    }
    if (tile) {
        // The tile's margins hold all of its shadow: drawn with room to spare, nothing falls outside.
        const int spare = 8;
        QImage roomy(pixels + QSize(2 * spare, 2 * spare) * ratio, QImage::Format_ARGB32_Premultiplied);
        roomy.setDevicePixelRatio(ratio);
        roomy.fill(Qt::transparent);
        {
            QPainter painter(&roomy);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF surface = QRectF(QPointF(spare, spare), QSizeF(size)).marginsRemoved(QMarginsF(look.margins));
            Card::paintShadow(painter, surface, look.radius, look.rings, look.firstAlpha, look.alphaStep);
        }
        const QRect bounds(QPoint(spare, spare) * ratio, pixels);
        for (int y = 0; y < roomy.height(); ++y) {
            for (int x = 0; x < roomy.width(); ++x) {
                if (!bounds.contains(x, y))
                    QVERIFY2(qAlpha(roomy.pixel(x, y)) == 0,
                             qPrintable(QStringLiteral("shadow at %1,%2").arg(x).arg(y)));
            }
        }
    }
    // The shadow is there: the corner is see-through, the middle white.
    QCOMPARE(qAlpha(pieces.pixel(0, 0)), 0);
    QCOMPARE(pieces.pixel(pixels.width() / 2, pixels.height() / 2), qRgb(255, 255, 255));
}

void TestDashboard::thumbnailsReadWhateverTheirServerCallsThem_data()
{
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 60));
    const auto encoded = [](const QImage &image, const char *format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    // A real picture over the 8 MiB a thumbnail may take: noise does not compress.
    QImage noise(1800, 1800, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000 | (random.generate() & 0xffffff);
    }
    const QByteArray huge = encoded(noise, "PNG");
    QVERIFY(huge.size() > 8 * 1024 * 1024);
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("loads");
    QTest::newRow("jpeg called jpeg") << 200 << QByteArray("image/jpeg") << encoded(picture, "JPEG") << true;
    // As video sites serve them: read at the size kept.
    QImage large(1280, 720, QImage::Format_RGB32);
    large.fill(QColor(30, 140, 60));
    QTest::newRow("a large jpeg") << 200 << QByteArray("image/jpeg") << encoded(large, "JPEG") << true;
    QTest::newRow("a large png") << 200 << QByteArray("image/png") << encoded(large, "PNG") << true;
    QImage strip(4000, 100, QImage::Format_RGB32);
    strip.fill(QColor(30, 140, 60));
    QTest::newRow("a long thin strip") << 200 << QByteArray("image/png") << encoded(strip, "PNG") << true;
    QTest::newRow("png with parameters") << 200 << QByteArray("image/png; charset=binary") << encoded(picture, "PNG")
                                         << true;
    QTest::newRow("png called jpeg") << 200 << QByteArray("image/jpeg") << encoded(picture, "PNG") << true;
    QTest::newRow("jpeg called nothing") << 200 << QByteArray() << encoded(picture, "JPEG") << true;
    QTest::newRow("jpeg called a page") << 200 << QByteArray("text/html") << encoded(picture, "JPEG") << true;
    QTest::newRow("a page called jpeg") << 200 << QByteArray("image/jpeg") << QByteArray("<html>no picture</html>")
                                        << false;
    QTest::newRow("a picture with an error status")
        << 404 << QByteArray("image/png") << encoded(picture, "PNG") << false;
    QTest::newRow("a picture over the size cap") << 200 << QByteArray("image/png") << huge << false;
}

// The reader is told the format the server names, so it need not load every format plugin to ask
// each; a wrong or missing name still reads the picture the bytes hold. What the server refuses,
// and what is too large to be a thumbnail, keeps the placeholder.
void TestDashboard::thumbnailsReadWhateverTheirServerCallsThem()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, loads);
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    FixtureResponse response;
    response.status = status;
    response.contentType = contentType;
    response.body = body;
    server.setResponse(QStringLiteral("/thumb"), response);
    const QString url =
        server.url(QStringLiteral("/thumb?")
                   + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(QTest::currentDataTag()))));
    const QTemporaryDir kept;
    ThumbnailCache cache(kept.path());
    QSignalSpy ready(&cache, &ThumbnailCache::thumbnailReady);
    cache.pixmapFor(url, 48, 1.0);
    QTRY_VERIFY(cache.isLoaded(url) || cache.hasFailed(url));
    QCOMPARE(cache.isLoaded(url), loads);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toString(), url);
    const QImage shown = cache.pixmapFor(url, 48, 1.0).toImage();
    QCOMPARE(shown != cache.placeholder(48, 1.0).toImage(), loads);
    if (loads) {
        const QColor middle = shown.pixelColor(24, 24);
        QVERIFY2(qAbs(middle.green() - 140) < 12 && middle.red() < 50, qPrintable(middle.name()));
    }
}

// Pictures are fetched side by side: one server that never answers holds none of the others up.
void TestDashboard::thumbnailsDoNotWaitForEachOther()
{
    testsupport::SilentServer silent{QByteArray()};
    QVERIFY(silent.isListening());
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    server.setResponse(QStringLiteral("/thumb"), greenPicture());

    const QTemporaryDir kept;
    ThumbnailCache cache(kept.path());
    const QString stuck = silent.url(QStringLiteral("/stuck.png"));
    cache.pixmapFor(stuck, 48, 1.0);
    QStringList urls;
    for (int i = 0; i < 8; ++i) {
        urls << server.url(QStringLiteral("/thumb?side-by-side-%1").arg(i));
        cache.pixmapFor(urls.last(), 48, 1.0);
    }
    for (const QString &url : std::as_const(urls))
        QTRY_VERIFY(cache.isLoaded(url));
    QVERIFY(!cache.isLoaded(stuck) && !cache.hasFailed(stuck));
}

namespace {

QByteArray encodedPicture(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filledPicture(QSize size, const QColor &colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

// Serves `body` as `contentType` at "/thumb" (any query).
void serveThumbnail(testsupport::FixtureServer &server, const QByteArray &body, const QByteArray &contentType)
{
    FixtureResponse response;
    response.contentType = contentType;
    response.body = body;
    server.setResponse(QStringLiteral("/thumb"), response);
}

// Loads `url` through `cache` and waits until it is shown or has failed for good.
bool loadThrough(ThumbnailCache &cache, const QString &url)
{
    cache.pixmapFor(url, 48, 1.0);
    return QTest::qWaitFor([&] { return cache.isLoaded(url) || cache.hasFailed(url); }, 10000) && cache.isLoaded(url);
}

QColor middleOf(ThumbnailCache &cache, const QString &url)
{
    return cache.pixmapFor(url, 48, 1.0).toImage().pixelColor(24, 24);
}

} // namespace

void TestDashboard::thumbnailsAreKeptForTheNextStart_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("keptAs");
    QTest::addColumn<QColor>("middle");
    const QColor green(30, 140, 60);
    QTest::newRow("a photo") << encodedPicture(filledPicture({1280, 720}, green), "JPEG") << QByteArray("image/jpeg")
                             << QByteArray("\xFF\xD8\xFF") << green;
    QTest::newRow("a small png") << encodedPicture(filledPicture({64, 36}, green), "PNG") << QByteArray("image/png")
                                 << QByteArray("\xFF\xD8\xFF") << green;
    const QColor clear(0, 0, 0, 0);
    QTest::newRow("a transparent png") << encodedPicture(filledPicture({64, 64}, clear, QImage::Format_ARGB32), "PNG")
                                       << QByteArray("image/png") << QByteArray("\x89PNG") << clear;
}

// A picture fetched once is kept on disk at the size it is kept in memory: the next start (a new
// cache over the same folder) shows it without the network, and its transparency stays.
void TestDashboard::thumbnailsAreKeptForTheNextStart()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, keptAs);
    QFETCH(QColor, middle);
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    serveThumbnail(server, body, contentType);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString kept = folder.filePath(QStringLiteral("thumbnails"));
    const QString url = server.url(QStringLiteral("/thumb?kept"));

    ThumbnailCache first(kept);
    QVERIFY(loadThrough(first, url));
    first.waitForDisk();
    QFile file(first.storedFile(url));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith(keptAs));
    QCOMPARE(QImage(file.fileName()).height(), 160);
    QCOMPARE(QFileInfo(kept).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    QCOMPARE(server.requestCount(QStringLiteral("/thumb")), 1);

    ThumbnailCache next(kept);
    QSignalSpy ready(&next, &ThumbnailCache::thumbnailReady);
    QVERIFY(loadThrough(next, url));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(server.requestCount(QStringLiteral("/thumb")), 1);
    QVERIFY(!next.usedNetwork());
    const QColor shown = middleOf(next, url);
    QVERIFY2(qAbs(shown.green() - middle.green()) < 12 && qAbs(shown.red() - middle.red()) < 12
                 && qAbs(shown.alpha() - middle.alpha()) < 12,
             qPrintable(shown.name(QColor::HexArgb)));
    // A picture the network could not give is not kept, and is asked for again next time.
    server.removeRoute(QStringLiteral("/thumb"));
    const QString missing = server.url(QStringLiteral("/missing.png"));
    QVERIFY(!loadThrough(next, missing));
    next.waitForDisk();
    QVERIFY(!QFile::exists(next.storedFile(missing)));
}

void TestDashboard::aDamagedKeptThumbnailIsFetchedAgain_data()
{
    const QByteArray photo = encodedPicture(filledPicture({284, 160}, QColor(30, 140, 60)), "JPEG");
    QTest::addColumn<QByteArray>("damaged");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << photo.left(photo.size() / 3);
    QTest::newRow("not a picture") << QByteArray("<html>no picture</html>");
    QTest::newRow("a picture of another format") << encodedPicture(filledPicture({20, 20}, Qt::red), "BMP");
    QTest::newRow("far too large") << photo + QByteArray(3 * 1024 * 1024, '\0');
}

// A kept file that is not a picture the cache could have written is fetched again and replaced;
// the row never shows it.
void TestDashboard::aDamagedKeptThumbnailIsFetchedAgain()
{
    QFETCH(QByteArray, damaged);
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    serveThumbnail(server, encodedPicture(filledPicture({320, 180}, QColor(30, 140, 60)), "JPEG"), "image/jpeg");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString url = server.url(QStringLiteral("/thumb?damaged"));
    ThumbnailCache cache(folder.path());
    QFile file(cache.storedFile(url));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(damaged), damaged.size());
    file.close();

    QVERIFY(loadThrough(cache, url));
    QCOMPARE(server.requestCount(QStringLiteral("/thumb")), 1);
    QVERIFY(qAbs(middleOf(cache, url).green() - 140) < 12);
    cache.waitForDisk();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("\xFF\xD8\xFF"));
}

// The folder keeps at most its limit of pictures: those shown least recently go first, a picture
// shown again counts as recent, and files that are not the cache's own stay.
void TestDashboard::keptThumbnailsAreLimitedToTheMostRecentlyShown()
{
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    serveThumbnail(server, encodedPicture(filledPicture({320, 180}, QColor(30, 140, 60)), "JPEG"), "image/jpeg");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ThumbnailCache cache(folder.path(), 3);
    const QByteArray picture = encodedPicture(filledPicture({284, 160}, QColor(30, 140, 60)), "JPEG");
    const auto keepOld = [&](const QString &url, int daysAgo) {
        QFile file(cache.storedFile(url));
        if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() || !file.flush())
            return false;
        return file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-daysAgo), QFileDevice::FileModificationTime);
    };
    const QString shownAgain = server.url(QStringLiteral("/thumb?shown-again"));
    const QString forgotten = server.url(QStringLiteral("/thumb?forgotten"));
    QVERIFY(keepOld(shownAgain, 3));
    QVERIFY(keepOld(forgotten, 2));
    QFile notes(folder.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    QVERIFY(notes.setFileTime(QDateTime::currentDateTimeUtc().addDays(-9), QFileDevice::FileModificationTime));
    notes.close();

    QVERIFY(loadThrough(cache, shownAgain));
    QCOMPARE(server.requestCount(QStringLiteral("/thumb")), 0);
    const QStringList fresh{server.url(QStringLiteral("/thumb?new-1")), server.url(QStringLiteral("/thumb?new-2"))};
    for (const QString &url : fresh) {
        QVERIFY(loadThrough(cache, url));
        cache.waitForDisk();
    }
    QCOMPARE(server.requestCount(QStringLiteral("/thumb")), 2);
    QStringList expected{QFileInfo(cache.storedFile(shownAgain)).fileName(), QStringLiteral("notes.txt")};
    for (const QString &url : fresh)
        expected << QFileInfo(cache.storedFile(url)).fileName();
    QStringList found = QDir(folder.path()).entryList(QDir::Files);
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

// A cache folder that cannot be made (a file is in its way) keeps nothing, and the pictures show.
void TestDashboard::thumbnailsShowWhereNothingCanBeKept()
{
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    serveThumbnail(server, encodedPicture(filledPicture({320, 180}, QColor(30, 140, 60)), "JPEG"), "image/jpeg");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile inTheWay(folder.filePath(QStringLiteral("cache")));
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    ThumbnailCache cache(folder.filePath(QStringLiteral("cache/thumbnails")));
    const QString url = server.url(QStringLiteral("/thumb?nowhere"));
    QVERIFY(loadThrough(cache, url));
    QVERIFY(qAbs(middleOf(cache, url).green() - 140) < 12);
    cache.waitForDisk();
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("cache")});
}

void TestDashboard::iconsAreDrawnAsTheyAreShown_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("ratio 1") << qreal(1.0);
    QTest::newRow("ratio 2") << qreal(2.0);
    QTest::newRow("ratio 1.5") << qreal(1.5);
}

// A tinted icon draws its picture when asked, at the size and pixel ratio asked for: the same
// picture Icons::tinted gives, in the disabled colour while disabled, or greyed by the style when
// it has none.
void TestDashboard::iconsAreDrawnAsTheyAreShown()
{
    QFETCH(qreal, ratio);
    const QString asset = QStringLiteral("assets/icons/pause.svg");
    const QSize size(20, 20);
    const QColor normal(0x33, 0x66, 0x99);
    const QColor disabled(0xCC, 0xCC, 0xCC);
    const QIcon icon = Icons::tintedIcon(asset, normal, size, disabled);
    const QIcon plain = Icons::tintedIcon(asset, normal, size);
    QCOMPARE(icon.pixmap(size, ratio).toImage(), Icons::tinted(asset, normal, size, ratio).toImage());
    QCOMPARE(icon.pixmap(size, ratio, QIcon::Disabled).toImage(),
             Icons::tinted(asset, disabled, size, ratio).toImage());
    const QImage greyed = plain.pixmap(size, ratio, QIcon::Disabled).toImage();
    QCOMPARE(greyed.size(), Icons::tinted(asset, normal, size, ratio).size());
    QVERIFY(greyed != Icons::tinted(asset, normal, size, ratio).toImage());
    // Never larger than made, smaller to fit.
    QCOMPARE(icon.actualSize(QSize(40, 40)), size);
    QCOMPARE(icon.actualSize(QSize(16, 16)), QSize(16, 16));
    QCOMPARE(icon.pixmap(QSize(16, 16), ratio).size(), (QSizeF(16, 16) * ratio).toSize());
    // Painted into a rectangle of its size, it is the picture itself.
    QImage painted((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(ratio);
    painted.fill(Qt::transparent);
    {
        QPainter painter(&painted);
        icon.paint(&painter, QRect(QPoint(0, 0), size));
    }
    QCOMPARE(painted, Icons::tinted(asset, normal, size, ratio).toImage().convertToFormat(painted.format()));
}

#include "test_dashboard.moc"
