// The recent downloads page: its rows, their menu, the keys and gestures on them, the search and
// status filter, tooltips and the list's header.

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

class TestDownloadsList : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpApplication(); }
    void init() { setUpTest(); }
    void cleanup() { cleanUpTest(); }
    void statusColumnFollowsTheListFont();
    void selectionFollowsTapsAndDeleteClearsIt();
    void rowsShowWhatTheEngineHolds();
    void rowMenuReachesTheDownload();
    void doubleClickEnterAndDeleteActOnRows();
    void cutTitlesAndFoldersShowWholeInTooltips();
    void keysMoveTheSelectionAndPauseOrResume();
    void emptyListSaysWhatToDo();
    void searchAndStatusNarrowTheList_data();
    void searchAndStatusNarrowTheList();
    void stoppedAndFailedRowsSayWhatHappened();
    void listHeaderMeasuresLikeQtsHeader();
    void anArrivingThumbnailShowsInItsRows();
};

void TestDownloadsList::statusColumnFollowsTheListFont()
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

void TestDownloadsList::selectionFollowsTapsAndDeleteClearsIt()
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

void TestDownloadsList::rowsShowWhatTheEngineHolds()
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

// The row's menu, from its "more" button or a right-click: what it offers follows the row's state,
// and each action reaches the download.
void TestDownloadsList::rowMenuReachesTheDownload()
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
void TestDownloadsList::doubleClickEnterAndDeleteActOnRows()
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

// A title cut short with "…" shows whole in its row's tooltip, a title that fits shows none; the
// Save To selector names the whole folder in its tooltip.
void TestDownloadsList::cutTitlesAndFoldersShowWholeInTooltips()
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

// In the list the arrows, Home and End move the selection, framing the row the keyboard is on;
// Space pauses the selected download while it runs and resumes it when it does not; a click takes
// the frame away.
void TestDownloadsList::keysMoveTheSelectionAndPauseOrResume()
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
void TestDownloadsList::emptyListSaysWhatToDo()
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

void TestDownloadsList::searchAndStatusNarrowTheList_data()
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
void TestDownloadsList::searchAndStatusNarrowTheList()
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

void TestDownloadsList::stoppedAndFailedRowsSayWhatHappened()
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

// The list header keeps its measure, and drops it whenever Qt's own header would measure something
// else: another style sheet, font, titles, sections shown or model.
void TestDownloadsList::listHeaderMeasuresLikeQtsHeader()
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

// A picture that arrives shows in the rows that name it; the row between them keeps what it showed.
void TestDownloadsList::anArrivingThumbnailShowsInItsRows()
{
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    server.setResponse(QStringLiteral("/shared.png"), greenPicture());
    const QString url = server.url(QStringLiteral("/shared.png?repaint"));
    // Two rows show the picture, one between them shows none.
    DownloadEntry first = storedEntry(QStringLiteral("a"), QStringLiteral("Alpha"));
    first.insert(QStringLiteral("thumbnail"), url);
    DownloadEntry second = storedEntry(QStringLiteral("c"), QStringLiteral("Gamma"));
    second.insert(QStringLiteral("thumbnail"), url);
    HistoryStore::instance().write(
        DownloadHistory::encode({first, storedEntry(QStringLiteral("b"), QStringLiteral("Beta")), second},
                                QDateTime::currentMSecsSinceEpoch()));

    auto window = makeWindow();
    QVERIFY(window);
    RecentDownloadPage *page = window->recentDownloadKey();
    QTRY_COMPARE(page->model()->rowCount(), 3);
    QTableView *table = page->table();
    const auto square = [table](int row) {
        return DownloadRowDelegate::pictureRect(table->visualRect(table->model()->index(row, 0)));
    };
    const auto middleOfSquare = [&](int row) {
        const QImage shown = table->viewport()->grab().toImage();
        return shown.pixelColor(square(row).center() * shown.devicePixelRatio());
    };
    const auto isGreen = [](const QColor &colour) { return qAbs(colour.green() - 140) < 12 && colour.red() < 50; };
    const QImage between = table->viewport()->grab(square(1)).toImage();
    QTRY_VERIFY_WITH_TIMEOUT(isGreen(middleOfSquare(0)) && isGreen(middleOfSquare(2)), 10000);
    QVERIFY2(isGreen(middleOfSquare(0)), qPrintable(middleOfSquare(0).name()));
    QCOMPARE(table->viewport()->grab(square(1)).toImage(), between);
}

QUOR_TEST_MAIN_GUI(TestDownloadsList)
#include "test_downloadslist.moc"
