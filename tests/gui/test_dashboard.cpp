// The main window on the offscreen platform: the sidebar and its screens, pasting and dropping
// links, the keyboard, the window's size and place, its texts at every size and the card's pictures.

#include "WindowTestCase.h"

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

using namespace windowtests;

namespace {

// The pixels a widget shows now.
QByteArray pictureBytes(QWidget *widget)
{
    // grab() renders the widget into a pixmap at the moment of the call, so two results can be
    // compared to tell whether the picture changed in between. The QByteArray constructor copies
    // the pixels, which is needed because the image is destroyed on return.
    const QImage image = widget->grab().toImage();
    return QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
}

} // namespace

// Drives the main window with synthetic clicks, keys, drags and resizes, then reads back what the
// window, its screens and the download engine show. Most tests make a fresh window, act on the
// sidebar or the download bar, and compare the current screen, the selected entry, the message
// shown and the engine's list. Results that need the event loop, such as a lookup ending or a page
// being deleted, are awaited with the QTRY macros, the rest is checked at once. The history store,
// the preferences, the clipboard and the tools folder outlive a single window, so what a test puts
// there must be in place before the step that reads it.
class TestDashboard : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, while init and cleanup run around every test
    // function and around every row of a data-driven one. Each row therefore starts from the state
    // that setUpTest leaves.
    void initTestCase() { setUpApplication(); }
    void init() { setUpTest(); }
    void cleanup() { cleanUpTest(); }
    void startsOnRecents();
    void switchingScreensMakesANewPageOverTheSameEngine();
    void titleWithoutScreenShowsContentNotFound();
    void pasteReachesTheEngineWhateverScreenIsShown();
    void pasteShowsTheLookupUntilItsRowAppears();
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs the plain one once
    // per row. Renaming only one of the two breaks the pair, and the test would find no rows to
    // fetch.
    void droppedLinksAreAddedLikePastedOnes_data();
    void droppedLinksAreAddedLikePastedOnes();
    void pastingAListedLinkAsksFirst();
    void tabFollowsTheReadingOrder();
    void keysChooseScreensAndFindTheSearch();
    void everyTextFitsAtEverySize_data();
    void everyTextFitsAtEverySize();
    void windowRemembersItsPlace();
    void everyControlHasAnAccessibleName();
    void cardPicturesMoveOnlyWhileSeen();
    void listsShareOneLook();
};

// Checks the state of a new window before anything is clicked: which entry is selected, which
// entries exist and in what order, and that the visible page is the recent downloads.
void TestDashboard::startsOnRecents()
{
    auto window = makeWindow();
    QCOMPARE(window->selectedItem(), QStringLiteral("Recents"));
    QStringList titles;
    for (const SidebarItem &item : window->sidebarItems())
        titles << item.title;
    // The order counts as well as the names: Alt+1 to Alt+5 are tested against this same sequence
    // further down, so a new entry has to be placed in both lists.
    QCOMPARE(titles,
             (QStringList{QStringLiteral("Recents"), QStringLiteral("All Files"), QStringLiteral("Audio"),
                          QStringLiteral("Video"), QStringLiteral("Playlist")}));
    // Comparing with the result of the title test covers both directions: Recents must be selected
    // and the other four entries must not be.
    for (const QString &title : titles)
        QCOMPARE(window->sidebarEntry(title)->isSelected(), title == QLatin1String("Recents"));
    // Checked for null first, because the comparison after it would also pass if both pointers
    // were null.
    QVERIFY(window->recentDownloadKey());
    QCOMPARE(window->currentScreen(), window->recentDownloadKey());
    QVERIFY(window->currentScreen()->isVisible());
    // The bar must leave more than 260 pixels of the window's width free. In a window 1240 wide, a
    // bar of 979 leaves 261 and passes, while one of 980 leaves exactly 260 and fails.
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

// Pages are disposable and the engine is not: leaving a screen deletes its page, and coming back
// builds another one over the same DownloadManager. The test proves it by holding on to the first
// page and to the engine while it visits all the other screens.
void TestDashboard::switchingScreensMakesANewPageOverTheSameEngine()
{
    // The two entries go into the store before the window is made, so that they are there when its
    // engine loads the history.
    HistoryStore::instance().write(DownloadHistory::encode({storedEntry(QStringLiteral("1"), QStringLiteral("First")),
                                                            storedEntry(QStringLiteral("2"), QStringLiteral("Second"))},
                                                           QDateTime::currentMSecsSinceEpoch()));
    auto window = makeWindow();
    // A QPointer turns null by itself when the page is deleted, so the test can watch for the
    // deletion without touching a dead object.
    QPointer<RecentDownloadPage> first = window->recentDownloadKey();
    QTRY_COMPARE(first->model()->rowCount(), 2);
    DownloadManager *engine = window->downloadManager();

    QTest::mouseClick(window->sidebarEntry(QStringLiteral("Video")), Qt::LeftButton);
    QCOMPARE(window->selectedItem(), QStringLiteral("Video"));
    QVERIFY(window->sidebarEntry(QStringLiteral("Video"))->isSelected());
    QVERIFY(!window->sidebarEntry(QStringLiteral("Recents"))->isSelected());
    // The accessor gives null as soon as another screen is current, even if the old page has not
    // been deleted yet. Code that wants the recents page has to select Recents first.
    QVERIFY(!window->recentDownloadKey());
    QVERIFY(qobject_cast<VideoFilesScreen *>(window->currentScreen()));
    // Waits instead of checking at once, since the old page may live until the event loop turns. A
    // page kept alive by a stray owner would make this time out.
    QTRY_VERIFY(first.isNull());
    // Every entry has its screen.
    for (const char *title : {"All Files", "Audio", "Playlist"}) {
        QTest::mouseClick(window->sidebarEntry(QString::fromLatin1(title)), Qt::LeftButton);
        QVERIFY(window->currentScreen());
        // A plain QLabel is what the window shows for a title that has no screen, so a current
        // screen that is a label means the entry leads nowhere.
        QVERIFY(!qobject_cast<QLabel *>(window->currentScreen()));
    }
    // Playlist was the last title of the loop, so its screen is the one still showing here.
    QVERIFY(qobject_cast<PlaylistFoldersScreen *>(window->currentScreen()));

    QTest::mouseClick(window->sidebarEntry(QStringLiteral("Recents")), Qt::LeftButton);
    RecentDownloadPage *second = window->recentDownloadKey();
    QVERIFY(second);
    QCOMPARE(second->downloadManager(), engine);
    // No waiting this time: the engine already holds the entries, so the new page must have both
    // rows from the start. The row at the top is entry 2, the second one written to the store.
    QCOMPARE(second->model()->rowCount(), 2);
    QCOMPARE(second->model()->idAt(0), QStringLiteral("2"));
    // The history was loaded once: still two entries, not four.
    QCOMPARE(engine->downloads().size(), 2);
}

// Covers a sidebar entry with no screen registered for its title. The window must show a notice in
// the screen's place and stay usable, not crash or keep the old page.
void TestDashboard::titleWithoutScreenShowsContentNotFound()
{
    auto window = makeWindow();
    // Only the screen's registration is taken away. The sidebar still lists Audio, so the click
    // below reaches the fallback by the ordinary path.
    window->_screens.remove(QStringLiteral("Audio"));
    QTest::mouseClick(window->sidebarEntry(QStringLiteral("Audio")), Qt::LeftButton);
    auto *label = qobject_cast<QLabel *>(window->currentScreen());
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Content not found! - !!QUOR!!"));
    // The fallback replaces the screen alone: the download bar stays visible, and choosing Recents
    // afterwards gives a working page again.
    QVERIFY(window->downloadBar()->isVisible());
    QTest::mouseClick(window->sidebarEntry(QStringLiteral("Recents")), Qt::LeftButton);
    QVERIFY(window->recentDownloadKey());
}

// Pasting belongs to the window, not to the recents page. All Files is chosen first so that no
// recents page exists when the link arrives, and the link must still end up in the engine's list.
void TestDashboard::pasteReachesTheEngineWhateverScreenIsShown()
{
    auto window = makeWindow();
    QTest::mouseClick(window->sidebarEntry(QStringLiteral("All Files")), Qt::LeftButton);
    QApplication::clipboard()->setText(QStringLiteral("https://example.test/watch?v=abc"));
    QTest::mouseClick(window->downloadBar()->pasteButton(), Qt::LeftButton);
    QCOMPARE(messageShown(window.get()), QStringLiteral("Url Pasted from Clipboard"));
    // The message appears at once, but the entry arrives later through the event loop, so the size
    // is polled for up to 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(window->downloadManager()->downloads().size(), 1, 30000);
    QCOMPARE(window->downloadManager()->downloads().first().text(u"url"),
             QStringLiteral("https://example.test/watch?v=abc"));

    // Ctrl+V does the same as the button.
    QApplication::clipboard()->setText(QStringLiteral("https://example.test/watch?v=def"));
    // The key goes to the window itself, not to the paste button, so the shortcut has to work
    // without the button having the focus.
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(window->downloadManager()->downloads().size(), 2, 30000);
}

// A paste never seems to do nothing: the bar says how many links are being looked up until their
// rows are there, in words a screen reader reads too.
void TestDashboard::pasteShowsTheLookupUntilItsRowAppears()
{
    QVERIFY(testsupport::makeFakeTools(Platform::toolsFolder()));
    // A failing check returns from the function early, and the guard removes the tools folder on
    // that path too. It is declared before the window, so it runs after the window has been
    // destroyed.
    const auto noTools = qScopeGuard([] { QDir(Platform::toolsFolder()).removeRecursively(); });
    auto window = makeWindow();
    DownloadBar *bar = window->downloadBar();
    // The label does not exist until the first lookup starts, so callers must expect null here.
    QVERIFY(!bar->lookupLabel());

    QApplication::clipboard()->setText(testsupport::fakeAddress(QStringLiteral("ok"), QStringLiteral("First")));
    QTest::mouseClick(bar->pasteButton(), Qt::LeftButton);
    QLabel *lookup = bar->lookupLabel();
    QVERIFY(lookup && lookup->isVisible());
    // Below the bar, clear of its controls.
    const QRect barArea(bar->mapTo(window.get(), QPoint()), bar->size());
    // The label sits in a panel of its own, and that panel is what gets measured. Both rectangles
    // are mapped to the window because they may have different parents. QRect::bottom() is the
    // last row inside: a bar at top 10 and 50 high ends at 59, so a panel starting at 60 passes.
    const QRect lookupArea(lookup->parentWidget()->mapTo(window.get(), QPoint()), lookup->parentWidget()->size());
    QVERIFY(lookupArea.top() >= barArea.bottom());
    QVERIFY(lookupArea.left() > barArea.left() && lookupArea.right() < barArea.right());
    QCOMPARE(lookup->text(), QStringLiteral("Looking up 1 link\u2026"));
    QApplication::clipboard()->setText(testsupport::fakeAddress(QStringLiteral("ok"), QStringLiteral("Second")));
    QTest::mouseClick(bar->pasteButton(), Qt::LeftButton);
    // Read through the pointer taken after the first paste: the same label is updated to the new
    // count, and its plural with it, so a second lookup does not stack a second label.
    QCOMPARE(lookup->text(), QStringLiteral("Looking up 2 links\u2026"));
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(lookup);
    QVERIFY(read);
    QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Looking up 2 links\u2026"));

    // Each row appears when its lookup ends; with the last one the words go.
    QTRY_COMPARE_WITH_TIMEOUT(window->downloadManager()->downloads().size(), 2, 30000);
    // The label is hidden and not deleted, and the raw pointer held by this test relies on that.
    QTRY_VERIFY_WITH_TIMEOUT(!lookup->isVisible(), 30000);
    QCOMPARE(window->downloadManager()->lookupCount(), 0);
    // The rows being there does not mean that the downloads have ended. Waiting for an idle engine
    // keeps the fake tools in place until nothing uses them any more.
    QTRY_VERIFY_WITH_TIMEOUT(window->downloadManager()->isIdle(), 30000);
}

// Each row fills the drag with URLs, with text or with one of the two left empty, and names the
// address expected in the list. An empty third column stands for a refusal of both the drag and
// the drop.
void TestDashboard::droppedLinksAreAddedLikePastedOnes_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("added"); // empty: the drag is refused
    QTest::newRow("a link") << QList<QUrl>{QUrl(QStringLiteral("https://example.test/watch?v=abc"))} << QString()
                            << QStringLiteral("https://example.test/watch?v=abc");
    // Text dragged from a page often carries blanks and a line end. They are trimmed before the
    // text is judged to be a link.
    QTest::newRow("a link's text") << QList<QUrl>{} << QStringLiteral("  https://example.test/watch?v=def\n")
                                   << QStringLiteral("https://example.test/watch?v=def");
    // Of several URLs only the first is added. It also shows the form that is stored: the blank in
    // "a b" comes out as %20, since a dropped URL is taken in its encoded form.
    QTest::newRow("the first of several links")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.test/a b")), QUrl(QStringLiteral("https://example.test/c"))}
        << QString() << QStringLiteral("https://example.test/a%20b");
    // A local file is a valid URL as well, so having URLs in the drag is not enough to accept it.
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
    // The events keep a pointer to this object and do not copy it, so it has to outlive both of
    // them. A format that the row leaves empty is not set at all, as in a real drag that lacks it.
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    const QPoint where = window->rect().center();
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QCOMPARE(enter.isAccepted(), !added.isEmpty());
    // The drop is sent even when the drag was refused, which a desktop would not do. The drop
    // handler must therefore check the data itself and not lean on the earlier refusal.
    QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    if (added.isEmpty()) {
        // For refused data no lookup may have started and no message may be shown: the refusal is
        // silent.
        QCOMPARE(window->downloadManager()->lookupCount(), 0);
        QCOMPARE(messageShown(window.get()), QString());
        return;
    }
    QCOMPARE(messageShown(window.get()), QStringLiteral("Link added"));
    QTRY_COMPARE_WITH_TIMEOUT(window->downloadManager()->downloads().size(), 1, 30000);
    QCOMPARE(window->downloadManager()->downloads().first().text(u"url"), added);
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
    // Sets the clipboard anew on every call, so that each paste starts from the same address
    // whatever happened in between.
    const auto paste = [&] {
        QApplication::clipboard()->setText(address);
        QTest::mouseClick(bar->pasteButton(), Qt::LeftButton);
    };
    paste();
    QVERIFY(!window->duplicateQuestion());
    QTRY_COMPARE_WITH_TIMEOUT(engine->downloads().size(), 1, 30000);

    // Still waiting or already done, the same address as the same choices asks; No adds nothing.
    paste();
    // The question does not block: the click returns while the box is open, which is why the test
    // can go on and press its buttons. The window gives null when no question is open.
    QMessageBox *question = window->duplicateQuestion();
    QVERIFY(question && question->isVisible());
    QCOMPARE(question->text(), s("Already in the list. Download again?"));
    // No is the default, so pressing Enter without reading does not download the same thing twice.
    QCOMPARE(question->defaultButton(), question->button(QMessageBox::No));
    question->button(QMessageBox::No)->click();
    QTRY_VERIFY(!window->duplicateQuestion());
    QCOMPARE(engine->lookupCount(), 0);
    // Waits for the first download to complete, so that the next paste meets a finished entry
    // where the previous one may have met a waiting one. The type and format read below, Audio and
    // mp3, are the choices that the duplicate check compares.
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
    // The address is listed twice by now, but as mp3. With aac chosen it no longer matches an
    // entry in both address and format, so it goes straight to a lookup.
    QVERIFY(!window->duplicateQuestion());
    QTRY_COMPARE_WITH_TIMEOUT(engine->downloads().size(), 3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->isIdle(), 30000);
}

// Tab walks the window as it is read: the bar, the screen's search field, its tool buttons and its
// list, then the sidebar; Shift+Tab walks back.
void TestDashboard::tabFollowsTheReadingOrder()
{
    auto window = makeWindow();
    window->activateWindow();
    // Keyboard focus is only reported for an active window. Without this wait, focusWidget() could
    // be null and the loop below would use a null pointer.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QWidget *paste = window->downloadBar()->pasteButton();
    paste->setFocus(Qt::TabFocusReason);
    QStringList stops;
    // Walks until the focus is back on the paste button. The test for an empty list lets the first
    // round start, as the focus is already there, and the limit of 30 ends the walk if the focus
    // gets caught somewhere.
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
    // Compared as a whole and printed as one line, so a failure shows the entire order and not
    // just the first stop that differs.
    QVERIFY2(stops == expected, qPrintable(stops.join(QLatin1String(" | "))));
    QCOMPARE(QApplication::focusWidget(), paste);
    QTest::keyClick(paste, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->accessibleName(), s("Buy Me Quors"));

    // Another screen takes the place of the first in the same order.
    QTest::keyClick(window.get(), Qt::Key_2, Qt::AltModifier);
    // Alt+2 moved the focus into the new screen, so it is put back on the paste button to count
    // from a known place.
    paste->setFocus(Qt::TabFocusReason);
    // Six tabs pass the four selectors, Settings and Profile. The seventh must land inside the
    // screen, whatever its first control is.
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
    // Runs from the last entry to the first. The window starts on Recents, so going forwards would
    // make the first key change nothing, and going backwards ends on Recents, whose page is needed
    // below. With i = 4 the key is Key_5 and the title "Playlist".
    for (int i = titles.size() - 1; i >= 0; --i) {
        QTest::keyClick(window.get(), Qt::Key(Qt::Key_1 + i), Qt::AltModifier);
        QCOMPARE(window->selectedItem(), titles.at(i));
        QVERIFY(window->sidebarEntry(titles.at(i))->isSelected());
        QVERIFY2(QApplication::focusWidget() && window->currentScreen()->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(titles.at(i)));
    }
    RecentDownloadPage *page = window->recentDownloadKey();
    page->searchField()->setText(s("old words"));
    // Takes the focus away from the screen, so that Ctrl+F has to bring it to the search field by
    // itself.
    window->downloadBar()->pasteButton()->setFocus();
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), page->searchField());
    QCOMPARE(page->searchField()->selectedText(), s("old words"));
    // Typing replaces the selected text. Had the shortcut only moved the cursor there, the field
    // would hold the old words as well.
    QTest::keyClicks(page->searchField(), s("new"));
    QCOMPARE(page->searchField()->text(), s("new"));
}

// The widths step through three layouts of the bar: at 1000 it needs two rows and short captions,
// at 1240 it fits in one row with short captions, and at 1920 the whole captions fit too.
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
    // Resized before it is shown, so the first layout already happens at the size under test.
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
        // A geometry is given in the coordinates of the parent, so this comparison holds as long
        // as the selectors are direct children of the bar.
        QVERIFY(bar->rect().contains(selector->geometry()));
        // The type selector is the only one whose caption may shrink. The others must show the
        // whole caption in every row, even where wholeCaptions is false.
        QCOMPARE(selector->shownLabel(),
                 wholeCaptions || selector != bar->typeSelector() ? selector->label() : s("Type"));
        // Screen readers hear the whole caption whatever is painted.
        QCOMPARE(selector->accessibleName(), selector->label() + QLatin1Char(' ') + selector->value());
    }
    // Accepts either layout: with one row the paste button is to the left of the type selector,
    // with two rows it is above it.
    QVERIFY(bar->pasteButton()->geometry().right() < bar->typeSelector()->geometry().left()
            || bar->pasteButton()->geometry().bottom() < bar->typeSelector()->geometry().top());

    QTableView *table = window->recentDownloadKey()->table();
    QHeaderView *header = table->horizontalHeader();
    // Measured with the font that the header text is drawn in, not with the header's own. The
    // least width is the text plus the padding on both sides: a text of 60 with a padding of 10
    // needs 80.
    const QFontMetrics bold(Theme::listHeaderFont(header->font()));
    for (int column = 0; column < header->count(); ++column) {
        const QString name = table->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(header->sectionSize(column) >= bold.horizontalAdvance(name) + 2 * Theme::listHeaderPadding,
                 qPrintable(name));
    }
    // The status word is measured in the row's font at DemiBold weight, which is wider than the
    // normal weight. The header check above does not cover it, since the word in the cells can be
    // longer than the column's title.
    QFont word = DownloadRowDelegate::rowFont(table->font());
    word.setWeight(QFont::DemiBold);
    QVERIFY(header->sectionSize(DownloadListModel::StatusColumn)
            >= QFontMetrics(word).horizontalAdvance(s("Completed")) + 8);
    int total = 0;
    for (int column = 0; column < header->count(); ++column)
        total += header->sectionSize(column);
    // The columns together must not be wider than the visible area, or the list would have to
    // scroll sideways.
    QVERIFY(total <= table->viewport()->width());
}

// The window opens where it was closed, as large as it was, and maximised when it was.
void TestDashboard::windowRemembersItsPlace()
{
    const QRect place(QPoint(40, 30), QSize(1100, 700));
    {
        // Each block stands for one run of the program: the window is closed and destroyed at its
        // end, before the next one is made, so the next can know the place only from what was
        // stored.
        QuorApp app;
        app.setGeometry(place);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QCOMPARE(app.geometry(), place);
        app.close();
    }
    {
        QuorApp app;
        // Checked before show(), so the stored place must be applied while the window is being
        // constructed. It is checked again after showing, in case showing moves it.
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
        // Two things have to survive a maximised run: the maximised state and the normal rectangle
        // behind it. Storing only the current geometry would bring back the full screen size here
        // in place of 1100 by 700.
        QTRY_COMPARE(app.geometry(), place);
    }
    // Nothing readable stored: the usual size.
    Preferences::instance().setText(s("windowGeometry"), s("not a geometry"));
    // Made after the bad text was written and after the earlier windows are gone, so none of them
    // can overwrite it. Geometry that cannot be read must lead to the default size without
    // failing.
    QuorApp app;
    QCOMPARE(app.size(), QSize(1240, 800));
}

void TestDashboard::everyControlHasAnAccessibleName()
{
    auto window = makeWindow();
    // Text in the search field shows its clear button too.
    window->recentDownloadKey()->searchField()->setText(QStringLiteral("x"));
    QStringList unnamed;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Buttons, line edits and item views, subclasses included, are what counts as a control.
        // Labels and plain containers are left out.
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
            || qobject_cast<QAbstractItemView *>(widget);
        QAccessibleInterface *read = control ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        // Hidden controls are skipped, as they cannot be reached. The class and object names are
        // collected, so one run reports all the nameless controls together.
        if (control && widget->isVisible() && (!read || read->text(QAccessible::Name).isEmpty()))
            unnamed << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1String(", "))));
    // Tab reaches "Paste Link".
    bool reached = false;
    window->activateWindow();
    for (int i = 0; i < 30 && !reached; ++i) {
        // At first nothing may have the focus, and the key then goes to the window, which passes
        // the focus on to a control.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == window->downloadBar()->pasteButton();
    }
    QVERIFY(reached);
}

// The card's two animated pictures: they move, repainting only themselves, and have no clock at all
// while the window is hidden or minimised.
void TestDashboard::cardPicturesMoveOnlyWhileSeen()
{
    auto window = makeWindow();
    auto *picture = window->findChild<AnimatedPicture *>(QStringLiteral("cardPicture"));
    auto *buy = window->findChild<AnimatedIconButton *>(QStringLiteral("buyButton"));
    QVERIFY(picture && buy);
    const QList<FramePlayer *> players = {picture->player(), buy->picture()->player()};
    // Both clocks must be running before the measurements start, and each may need a turn of the
    // event loop after the window is shown.
    for (FramePlayer *player : players)
        QTRY_VERIFY(player->isRunning());
    // The button's picture stands before its text, inside the button, the two centred together.
    const QRect inButton = buy->picture()->geometry();
    QVERIFY(buy->rect().contains(inButton));
    const int textWidth = buy->fontMetrics().horizontalAdvance(buy->text());
    const int groupLeft = inButton.left();
    const int groupRight = inButton.right() + AnimatedIconButton::pictureGap + textWidth;
    // Compares the middle of picture, gap and text with the middle of the button. In a button 120
    // wide, a group from 30 to 91 has its middle at 60 and fits exactly. Three pixels are allowed
    // for rounding and font differences.
    QVERIFY2(qAbs((groupLeft + groupRight) / 2 - buy->width() / 2) <= 3,
             qPrintable(QStringLiteral("%1..%2 in %3").arg(groupLeft).arg(groupRight).arg(buy->width())));

    // The card under the picture is not painted again for each frame.
    struct PaintCounter : QObject
    {
        QRect watched; // counts the paints that reach into it (all when empty)
        int paints = 0;
        // Counts the paint events of the widget it is installed on. Returning false lets the event
        // go on to the widget, so the counting does not stop the painting.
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
    // Only paints that touch the picture's area count for the card. The other two counters keep an
    // empty rectangle and so count each paint of their widget.
    cardPaints.watched = picture->geometry();
    card->installEventFilter(&cardPaints);
    picture->installEventFilter(&picturePaints);
    buy->installEventFilter(&buttonPaints);
    // Two rounds of the twelve frames (80 ms each), and the picture is seen to move.
    QSet<QByteArray> seen;
    // Twenty-four paints at 80 ms take about two seconds, well within the limit. The picture is
    // grabbed only once that count is reached, because && stops early. This matters as grabbing
    // paints the widget too and would otherwise help to reach the count. Three different images
    // prove that the frames really change.
    QTRY_VERIFY_WITH_TIMEOUT(picturePaints.paints >= 24 && (seen << pictureBytes(picture)).size() >= 3, 10000);
    // Qt paints a parent again beneath a child that is not opaque. A count of zero shows that each
    // frame stays inside the picture and the card is left alone.
    QCOMPARE(cardPaints.paints, 0);
    QCOMPARE(buttonPaints.paints, 0);

    window->hide();
    for (FramePlayer *player : players)
        QTRY_VERIFY(!player->isRunning());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (FramePlayer *player : players)
        QTRY_VERIFY(player->isRunning());
    // Minimising is tested apart from hiding because Qt treats a minimised window as still
    // visible. A clock tied to isVisible() alone would keep running.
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
    // Stopped, the picture stays as it is.
    const QByteArray still = pictureBytes(picture);
    // 200 ms is longer than two frames of 80 ms, so a clock that was still running would have
    // changed the picture by now.
    QTest::qWait(200);
    QCOMPARE(pictureBytes(picture), still);
}

// The downloads list and the library's lists have the same header, at the same place in their
// cards.
void TestDashboard::listsShareOneLook()
{
    auto window = makeWindow();
    QTableView *downloads = window->recentDownloadKey()->table();
    // Taken as plain values before the screen changes, since the downloads page and its table are
    // deleted when another screen is chosen.
    const int height = downloads->horizontalHeader()->height();
    const QPoint place = downloads->horizontalHeader()->mapTo(window.get(), QPoint(0, 0));
    window->selectItem(s("All Files"));
    auto *files = window->currentScreen()->findChild<QTableView *>(s("filesTable"));
    QVERIFY(files);
    QTRY_VERIFY(files->horizontalHeader()->isVisible());
    QCOMPARE(files->horizontalHeader()->height(), height);
    // Both headers are mapped to the window, the one coordinate system they share. The two axes
    // are compared apart, so a failure tells which one is off.
    const QPoint filesPlace = files->horizontalHeader()->mapTo(window.get(), QPoint(0, 0));
    QCOMPARE(filesPlace.x(), place.x());
    QCOMPARE(filesPlace.y(), place.y());
}

// The .moc file included after this holds the meta-object code of the class. It has to be included
// here because the Q_OBJECT class is declared in a .cpp file and not in a header.
QUOR_TEST_MAIN_GUI(TestDashboard)
#include "test_dashboard.moc"
