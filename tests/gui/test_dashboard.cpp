// The main window on the offscreen platform: sidebar and screens, the download bar's selectors
// and preference keys, the paste action, the recent downloads page and its selection.

#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "base/Preferences.h"
#include "download/DownloadHistory.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"
#include "screens/DashboardScreen.h"
#include "screens/PlaylistFoldersScreen.h"
#include "screens/RecentDownloadScreen.h"
#include "screens/VideoFilesScreen.h"
#include "widgets/DownloadBar.h"
#include "widgets/DropdownButtonWithOverlay.h"
#include "widgets/MessageBar.h"
#include "widgets/SidebarEntry.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <qcoro/qcorotask.h>

using namespace testsupport;

namespace {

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

// Opens a selector's list and clicks the row with the text.
bool choose(DropdownButtonWithOverlay *selector, const QString &text)
{
    QTest::mouseClick(selector, Qt::LeftButton);
    if (!selector->overlay())
        return false;
    for (QPushButton *row : selector->overlay()->findChildren<QPushButton *>()) {
        if (row->text() == text) {
            QTest::mouseClick(row, Qt::LeftButton);
            return true;
        }
    }
    return false;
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
    void pasteTests_data();
    void pasteTests();
    void selectorsWriteExactlyTheirKeys_data();
    void selectorsWriteExactlyTheirKeys();
    void selectorOverlay();
    void selectionFollowsTapsAndDeleteClearsIt();
    void rowsShowWhatTheEngineHolds();
    void everyControlHasAnAccessibleName();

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
    DownloadBar::folderPicker = [](QWidget *) { return std::optional<QString>(); };
}

void TestDashboard::cleanup()
{
    QDir(downloads()).removeRecursively();
}

std::unique_ptr<DashboardScreen> TestDashboard::makeWindow()
{
    auto window = std::make_unique<DashboardScreen>();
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
    auto *bar = new DownloadBar([&received](const QString &url) { received << url; }, &window);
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
    QTest::newRow("picked folder, restart")
        << QStringList{} << QStringList{s("pick:/media/music/Mixes"), s("check:Audio:320k:mp3:Mixes"), s("restart")}
        << QStringList{s("Audio"), s("320k"), s("mp3"), s("Downloads")}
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
    for (const QString &pair : stored)
        preferences.setText(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    const QString downloadsPath = downloads();

    QWidget window;
    window.resize(1100, 300);
    auto bar = std::make_unique<DownloadBar>(nullptr, &window);
    bar->_loadPrefs();
    window.show();
    ConsoleCapture capture;
    const auto shownNow = [&bar] {
        return QStringList{bar->typeSelector()->value(), bar->qualitySelector()->value(),
                           bar->formatSelector()->value(), bar->saveToSelector()->value()};
    };
    for (const QString &step : steps) {
        if (step == QLatin1String("restart")) {
            bar = std::make_unique<DownloadBar>(nullptr, &window);
            bar->_loadPrefs();
            bar->show();
        } else if (step == QLatin1String("nodownloads")) {
            QVERIFY(QDir(downloadsPath).removeRecursively());
        } else if (step == QLatin1String("cancel")) {
            DownloadBar::folderPicker = [](QWidget *) { return std::optional<QString>(); };
            QVERIFY(choose(bar->saveToSelector(), QStringLiteral("Custom Folder...")));
        } else if (step.startsWith(QLatin1String("pick:"))) {
            const QString folder = step.mid(5);
            DownloadBar::folderPicker = [folder](QWidget *) { return std::optional<QString>(folder); };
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

    // Two lists open at once, each under its own button, as wide as it, in the top-most layer.
    QTest::mouseClick(quality, Qt::LeftButton);
    QTest::mouseClick(format, Qt::LeftButton);
    QVERIFY(quality->isOpen() && format->isOpen());
    for (auto *selector : {quality, format}) {
        QFrame *list = selector->overlay();
        QCOMPARE(list->parentWidget(), &window);
        QCOMPARE(list->pos(), selector->mapTo(&window, QPoint(0, selector->height() + 5)));
        QCOMPARE(list->width(), selector->width());
        QCOMPARE(window.children().last(), list->parent() == &window ? window.children().last() : nullptr);
    }
    // The list follows its button when the layout moves it.
    spacer->setFixedHeight(120);
    QTRY_COMPARE(quality->overlay()->pos(), quality->mapTo(&window, QPoint(0, quality->height() + 5)));

    // A row that equals the value still reports, then the list closes.
    const auto rows = quality->overlay()->findChildren<QPushButton *>();
    QCOMPARE(rows.size(), 2);
    QTest::mouseClick(rows.at(1), Qt::LeftButton);
    QCOMPARE(reports, QStringList{QStringLiteral("quality 720")});
    QVERIFY(!quality->isOpen());
    QVERIFY(format->isOpen());

    // Taking the control away closes its list.
    QPointer<QFrame> formatList = format->overlay();
    delete format;
    QTRY_VERIFY(formatList.isNull());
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
    // The "more" button selects nothing.
    tapRow(1, DownloadListModel::ActionColumn);
    QCOMPARE(page->selectedId(), std::optional<QString>(QStringLiteral("a")));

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
    running.setStatus(QStringLiteral("12.34%"));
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
    // Files takes four parts of the width, the others one each.
    QTableView *table = window->recentDownloadKey()->table();
    QVERIFY(qAbs(table->columnWidth(0) - 4 * table->columnWidth(1)) <= 4);
}

void TestDashboard::everyControlHasAnAccessibleName()
{
    auto window = makeWindow();
    QStringList unnamed;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
            || qobject_cast<QAbstractItemView *>(widget);
        if (control && widget->isVisible() && widget->accessibleName().isEmpty())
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

QUOR_TEST_MAIN_GUI(TestDashboard)
#include "test_dashboard.moc"
