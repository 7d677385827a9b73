// The download bar: its selectors, the preference keys they write, the stored values they show, and
// the paste button's checks.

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

// Tests the download bar mostly on a bare parent widget, where clicks on its selectors and paste
// button can be compared with the exact keys left in the preferences. The preferences are one
// shared instance: a bar writes to them, a new bar reads them through _loadPrefs, and the engine
// reads the same keys through DownloadPrefs, so several tests check that the two agree. The folder
// picker is replaced by pickFolderDouble, which has to be set before "Custom Folder..." is chosen.
// Selectors are also tested alone, for their width and their drop-down list.
class TestDownloadBar : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpApplication(); }
    // Runs before every data row. The tests compare the complete set of stored keys, and the
    // "empty store" row expects none, so a row must start without keys left by the one before.
    void init() { setUpTest(); }
    void cleanup() { cleanUpTest(); }
    void pasteTests_data();
    void pasteTests();
    void selectorsWriteExactlyTheirKeys_data();
    void selectorsWriteExactlyTheirKeys();
    void saveToNamesTheStoredFolderAfterARestart_data();
    void saveToNamesTheStoredFolderAfterARestart();
    void selectorWidthFollowsItsTextAndFont();
    void selectorOverlay();
    void typeChangeLeavesNoListOfTheOtherType_data();
    void typeChangeLeavesNoListOfTheOtherType();
    void storedValuesOfTheWrongTypeReadAsDefaults_data();
    void storedValuesOfTheWrongTypeReadAsDefaults();
};

// Three outcomes are told apart: an address that is handed on, text that is refused with a
// message, and a clipboard with nothing in it, which gives neither an address nor a message.
void TestDownloadBar::pasteTests_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("handedOn"); // empty: nothing
    QTest::addColumn<QString>("message");
    // Blanks around the address are cut off, and the address is handed on without them.
    QTest::newRow("surrounding blanks") << " \t https://example.test/v?x=1 \n"
                                        << "https://example.test/v?x=1"
                                        << "Url Pasted from Clipboard";
    QTest::newRow("empty scheme") << ":x"
                                  << ""
                                  << "Unsupported URL format.";
    QTest::newRow("port not a number") << "http://h:port/"
                                       << ""
                                       << "Unsupported URL format.";
    // The opening bracket of the host is never closed, so the host cannot be read although the
    // scheme is a good one.
    QTest::newRow("broken bracketed host") << "http://[::1/"
                                           << ""
                                           << "Unsupported URL format.";
    // A blank in the path is accepted, and the text is handed on as typed, without turning the
    // blank into %20.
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
    // The slash after \x01 is needed: a hex escape takes all the hex digits that follow, and b is
    // one, so "\x01b" would be the single character 0x1B.
    QTest::newRow("control character inside") << "https://example.test/a\x01/b"
                                              << ""
                                              << "Unsupported URL format.";
    QTest::newRow("next line character inside") << QStringLiteral("https://example.test/a\u0085b") << ""
                                                << "Unsupported URL format.";
    // U+2028 is a separator in Unicode and not a control character, so a check for control
    // characters alone would let it through. U+0085 in the row before is a control character,
    // though outside ASCII.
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
    // The text before the first colon has the form of a scheme, so a URL parser can read
    // "example.test" as one. It must be refused because that scheme is neither http nor https.
    QTest::newRow("host and port without scheme") << "example.test:8080/watch"
                                                  << ""
                                                  << "Unsupported URL format.";
    // This row and the three after it are well-formed addresses with other schemes. They show that
    // only http and https are let through, not anything that parses.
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
    // There is a path here but still no host. Checking that something follows the scheme would not
    // be enough.
    QTest::newRow("empty host, a path") << "http:///watch?v=abc"
                                        << ""
                                        << "Unsupported URL format.";
    QTest::newRow("http with a port") << "http://127.0.0.1:8080/watch?v=abc"
                                      << "http://127.0.0.1:8080/watch?v=abc"
                                      << "Url Pasted from Clipboard";
    // The scheme is matched without regard to case, and the address is handed on with its capitals
    // unchanged.
    QTest::newRow("capital scheme") << "HTTPS://Example.test/watch?v=abc"
                                    << "HTTPS://Example.test/watch?v=abc"
                                    << "Url Pasted from Clipboard";
    QTest::newRow("bracketed address") << "https://[::1]:8443/v"
                                       << "https://[::1]:8443/v"
                                       << "Url Pasted from Clipboard";
    // A bracketed IPv6 host may name a network zone after a percent sign. It must not be mistaken
    // for a broken percent escape.
    QTest::newRow("bracketed address with a zone") << "https://[fe80::1%eth0]:8443/v"
                                                   << "https://[fe80::1%eth0]:8443/v"
                                                   << "Url Pasted from Clipboard";
    // The leniency towards blanks covers the path only. Inside the host a blank makes the address
    // invalid.
    QTest::newRow("blank in a bracketed host's zone") << "https://[fe80::1%a b]/v"
                                                      << ""
                                                      << "Unsupported URL format.";
    QTest::newRow("empty clipboard") << ""
                                     << ""
                                     << "";
    // Once trimmed, this is the same as an empty clipboard and is treated alike: no address and no
    // message.
    QTest::newRow("blanks only") << "   "
                                 << ""
                                 << "";
}

void TestDownloadBar::pasteTests()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, handedOn);
    QFETCH(QString, message);
    QWidget window;
    window.resize(900, 300);
    QStringList received;
    // The parent widget owns the bar, so it is not deleted here. The first argument is called with
    // each accepted address, and the list it fills is the proof of what was handed on.
    auto *bar = new DownloadBar([&received](const QString &url) { received << url; }, pickFolderHook(), &window);
    window.show();
    QApplication::clipboard()->setText(clipboard);
    QTest::mouseClick(bar->pasteButton(), Qt::LeftButton);
    // Comparing whole lists also catches an address that is handed on twice. For a refused text
    // the list must stay empty.
    QCOMPARE(received, handedOn.isEmpty() ? QStringList() : QStringList{handedOn});
    QCOMPARE(messageShown(&window), message);
}

// Each row is a small script: keys stored beforehand, steps carried out on the bar, then the four
// values shown, the complete set of keys and the console line. The keys are listed in alphabetical
// order, as the test sorts what it finds before comparing.
void TestDownloadBar::selectorsWriteExactlyTheirKeys_data()
{
    QTest::addColumn<QStringList>("stored"); // key=value before the bar is made
    QTest::addColumn<QStringList>(
        "steps"); // "choose:<selector>:<value>", "restart", "pick:<folder>", "cancel", "nodownloads"
    QTest::addColumn<QStringList>("shown"); // type, quality, format, save to
    QTest::addColumn<QStringList>("keys");  // key=value after, exactly
    QTest::addColumn<QString>("console");   // the line written, or "-" for no "Save path: " line

    // A placeholder for the real Downloads folder. The test replaces it in the stored pairs, in
    // the expected keys and in the console line.
    const QString d = QStringLiteral("<downloads>");
    // Showing the defaults must not store them: the selectors have values while the store stays
    // empty.
    QTest::newRow("empty store") << QStringList{} << QStringList{}
                                 << QStringList{s("Audio"), s("320k"), s("mp3"), s("Downloads")} << QStringList{}
                                 << "-";
    // One choice writes four keys: the type, the default quality and format of that type, and the
    // folder. The folder is written because none was stored before.
    QTest::newRow("choosing Video") << QStringList{} << QStringList{s("choose:Download Type:Video")}
                                    << QStringList{s("Video"), s("720"), s("mp4"), s("Downloads")}
                                    << QStringList{s("downloadPath=") + d, s("downloadType=Video"),
                                                   s("videoFormat=mp4"), s("videoQuality=720")}
                                    << s("Save path: ") + d;
    // Choosing a type resets its quality and format even when a value is stored for it, so 1080
    // gives way to 720. The check in the middle shows that the stored video quality does not leak
    // into the Audio display.
    QTest::newRow("stored 1080, restart, Video")
        << QStringList{s("downloadType=Audio"), s("videoQuality=1080")}
        << QStringList{s("restart"), s("check:Audio:320k:mp3:Downloads"), s("choose:Download Type:Video")}
        << QStringList{s("Video"), s("720"), s("mp4"), s("Downloads")}
        << QStringList{s("downloadPath=") + d, s("downloadType=Video"), s("videoFormat=mp4"), s("videoQuality=720")}
        << s("Save path: ") + d;
    // Choosing the type that is already set counts as a choice too: 64k and opus fall back to 320k
    // and mp3.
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
    // A cancelled picker changes nothing. No key is written, and the selector goes on naming the
    // folder it had, not "Custom Folder...".
    QTest::newRow("picker cancelled") << QStringList{} << QStringList{s("cancel")}
                                      << QStringList{s("Audio"), s("320k"), s("mp3"), s("Downloads")} << QStringList{}
                                      << "-";
    QTest::newRow("Downloads after a picked folder")
        << QStringList{} << QStringList{s("pick:/media/music/Mixes"), s("choose:Save To:Downloads")}
        << QStringList{s("Audio"), s("320k"), s("mp3"), s("Downloads")}
        << QStringList{s("audioFormat=mp3"), s("audioQuality=320k"), s("downloadPath=") + d, s("downloadType=Audio")}
        << s("Save path: ") + d;
    // Changing the type keeps a custom folder. The console line belongs to the Downloads folder
    // being stored, so none is expected here.
    QTest::newRow("stored custom folder, restart, Video")
        << QStringList{s("downloadType=Audio"), s("downloadPath=/media/music/Songs")}
        << QStringList{s("restart"), s("check:Audio:320k:mp3:Songs"), s("choose:Download Type:Video")}
        << QStringList{s("Video"), s("720"), s("mp4"), s("Songs")}
        << QStringList{s("downloadPath=/media/music/Songs"), s("downloadType=Video"), s("videoFormat=mp4"),
                       s("videoQuality=720")}
        << "-";
    // The folder's name is taken without the slash at the end, which would otherwise give an empty
    // name. The stored text itself is left as it was.
    QTest::newRow("stored custom folder written with a slash at the end")
        << QStringList{s("downloadPath=/media/music/Songs/")} << QStringList{}
        << QStringList{s("Audio"), s("320k"), s("mp3"), s("Songs")}
        << QStringList{s("downloadPath=/media/music/Songs/")} << "-";
    // The selectors show 720 and mp4 after the restart, but loading writes nothing back: the two
    // keys stored at the start are still the only ones.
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
    // With the folder gone there is no path to store, so downloadPath stays away and no line is
    // printed. The selector still says Downloads, and the other choices are stored as usual.
    QTest::newRow("no Downloads folder")
        << QStringList{} << QStringList{s("nodownloads"), s("choose:Download Type:Video"), s("choose:Quality:1080")}
        << QStringList{s("Video"), s("1080"), s("mp4"), s("Downloads")}
        << QStringList{s("downloadType=Video"), s("videoFormat=mp4"), s("videoQuality=1080")} << "-";
}

void TestDownloadBar::selectorsWriteExactlyTheirKeys()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, keys);
    QFETCH(QString, console);
    Preferences &preferences = Preferences::instance();
    // Read once at the start, because the "nodownloads" step deletes this folder and the expected
    // values still need its path.
    const QString downloadsPath = downloads();
    // Only the first "=" separates key and value. Everything after it belongs to the value, so a
    // value may contain the sign itself.
    for (const QString &pair : stored)
        preferences.setText(pair.section(QLatin1Char('='), 0, 0),
                            pair.section(QLatin1Char('='), 1).replace(QStringLiteral("<downloads>"), downloadsPath));

    QWidget window;
    window.resize(1100, 300);
    // No address handler is given, as this test does not press the paste button.
    auto bar = std::make_unique<DownloadBar>(nullptr, pickFolderHook(), &window);
    bar->_loadPrefs();
    window.show();
    // Starts after the first bar has loaded, so lines written during that first load are not
    // captured. Lines from a restart are.
    ConsoleCapture capture;
    // Holds the bar's unique_ptr by reference, so after a restart it reads the new bar and not the
    // deleted one.
    const auto shownNow = [&bar] {
        return QStringList{bar->typeSelector()->value(), bar->qualitySelector()->value(),
                           bar->formatSelector()->value(), bar->saveToSelector()->value()};
    };
    for (const QString &step : steps) {
        if (step == QLatin1String("restart")) {
            // The new bar is built before the old one is deleted, and it takes its values from the
            // preferences alone. This stands for a new start of the program over the same store.
            bar = std::make_unique<DownloadBar>(nullptr, pickFolderHook(), &window);
            bar->_loadPrefs();
            // Qt does not show a child that is added to a window already visible, so the new bar
            // has to be shown explicitly.
            bar->show();
        } else if (step == QLatin1String("nodownloads")) {
            QVERIFY(QDir(downloadsPath).removeRecursively());
        } else if (step == QLatin1String("cancel")) {
            // An empty optional is how the picker reports that it was cancelled. The double is
            // looked up when the choice is made, so it is set first.
            pickFolderDouble = [](QWidget *, const QString &) { return std::optional<QString>(); };
            QVERIFY(choose(bar->saveToSelector(), QStringLiteral("Custom Folder...")));
        } else if (step.startsWith(QLatin1String("pick:"))) {
            const QString folder = step.mid(5);
            pickFolderDouble = [folder](QWidget *, const QString &) { return std::optional<QString>(folder); };
            QVERIFY(choose(bar->saveToSelector(), QStringLiteral("Custom Folder...")));
        } else if (step.startsWith(QLatin1String("check:"))) {
            // What follows "check:" is four values split at the colons.
            // "check:Audio:320k:mp3:Downloads" gives Audio, 320k, mp3 and Downloads, in the order
            // of shownNow.
            QCOMPARE(shownNow(), step.mid(6).split(QLatin1Char(':')));
        } else {
            // "choose:Quality:64k" splits into the step, the selector's label and the value to
            // pick. A label or value with a colon in it could not be written in this form.
            const QStringList parts = step.split(QLatin1Char(':'));
            DropdownButtonWithOverlay *selector = nullptr;
            for (auto *candidate :
                 {bar->typeSelector(), bar->qualitySelector(), bar->formatSelector(), bar->saveToSelector()}) {
                if (candidate->label() == parts.at(1))
                    selector = candidate;
            }
            // Catches a label in the data that matches no selector, which would otherwise lead to
            // a null pointer in the next line.
            QVERIFY(selector);
            QVERIFY2(choose(selector, parts.at(2)), qPrintable(step));
        }
    }
    QCOMPARE(shownNow(), shown);
    QStringList written;
    for (const QString &key : preferences.keys())
        written << key + QLatin1Char('=') + preferences.text(key).value_or(QString());
    // Sorted because the expected lists are alphabetical, while the store makes no promise here
    // about the order of its keys.
    written.sort();
    QStringList expected;
    for (QString pair : keys)
        expected << pair.replace(QStringLiteral("<downloads>"), downloadsPath);
    // Equality of the whole lists fails for a key too many as well as for one missing. This is
    // what makes the test cover "exactly".
    QCOMPARE(written, expected);
    // A dash forbids any line with this beginning, whatever folder it names. Otherwise the
    // complete line must have been written.
    if (console == QLatin1String("-"))
        QVERIFY(!capture.contains(QStringLiteral("Save path: ")));
    else
        QVERIFY(capture.lines().contains(QString(console).replace(QStringLiteral("<downloads>"), downloadsPath)));
}

void TestDownloadBar::saveToNamesTheStoredFolderAfterARestart_data()
{
    QTest::addColumn<QString>("picked"); // a folder under HOME, or empty for the "Downloads" choice
    QTest::addColumn<QString>("shown");
    // The selector shows the last part of the path only, blanks included.
    QTest::newRow("custom folder") << "Music/My Mixes"
                                   << "My Mixes";
    // Picking the Downloads folder in the dialog must look the same as choosing "Downloads" from
    // the list.
    QTest::newRow("the Downloads folder picked") << "Downloads"
                                                 << "Downloads";
    QTest::newRow("Downloads chosen") << ""
                                      << "Downloads";
}

// Uses the full window, closes it and makes another, so the folder has to come back from the
// stored preferences. Selector, folder picker, stored key and engine must then all agree on one
// folder.
void TestDownloadBar::saveToNamesTheStoredFolderAfterARestart()
{
    QFETCH(QString, picked);
    QFETCH(QString, shown);
    const QString folder = QDir(isolatedHome()).filePath(picked);
    // A picked folder has to exist, as it would when chosen in a real dialog. The empty row picks
    // nothing, so nothing is created.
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
    // The first window was destroyed at the end of its block, so nothing but the preferences
    // carries the folder over.
    auto again = makeWindow();
    QVERIFY(again);
    QCOMPARE(again->downloadBar()->saveToSelector()->value(), shown);
    // Choosing a folder again starts in the one in use.
    QString startedIn;
    // This double notes the folder that the picker is asked to start in and then cancels, so the
    // checks after it also show that a cancelled picker leaves both the name and the stored path
    // alone.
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
    // Removes the topmost folder that was created: for "Music/My Mixes" the first section is
    // "Music", and the mixes go with it. The Downloads folder is left in place.
    if (!picked.isEmpty() && picked != u"Downloads")
        QDir(QDir(isolatedHome()).filePath(picked.section(u'/', 0, 0))).removeRecursively();
}

// The button's width is the sum of a fixed part and the width of its value, up to a limit. The
// test never shows the button and reads only its size hint, so a remembered width that was not
// refreshed after a change of value or font would be noticed.
void TestDownloadBar::selectorWidthFollowsItsTextAndFont()
{
    DropdownButtonWithOverlay selector;
    selector.setLabel(QStringLiteral("Quality"));
    selector.setShortLabel(QStringLiteral("Q"));
    // The same limit as the button's: a value counts with its text width, but with no more than
    // 200 pixels.
    const auto valueWidth = [&selector](const QString &value) {
        return qMin(QFontMetrics(selector.font()).horizontalAdvance(value), 200);
    };
    const QString first = QStringLiteral("720");
    selector.setValue(first);
    const int base = selector.sizeHint().width();
    // The argument asks for the short label: false gives the width with "Quality" and equals the
    // size hint, true gives the narrower one with "Q".
    QCOMPARE(selector.widthFor(false), base);
    QVERIFY(selector.widthFor(true) < base);
    // Each new value, more than a button keeps the widths of, moves the width by its own text; a
    // long one stops at the widest a value is shown.
    QStringList values;
    // The texts are repeated one to three times, so the widths go up and down and do not just
    // grow. For i = 4 the text "Folder 4" appears twice.
    for (int i = 0; i < 40; ++i)
        values << QStringLiteral("Folder %1").arg(i).repeated(1 + i % 3);
    // The long run of W goes beyond the limit of 200, and the last value returns to the first one,
    // whose width must then be the starting width again.
    values << QString(120, QLatin1Char('W')) << first;
    for (const QString &value : std::as_const(values)) {
        selector.setValue(value);
        // Comparing differences leaves out the caption and the paddings, which are equal on both
        // sides. If "720" is 25 wide and the new value 60, the button must have grown by exactly
        // 35.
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
    // A default QFont clears the font that was set, so the button returns to the one it inherits.
    selector.setFont(QFont());
    QCOMPARE(selector.sizeHint().width(), base);
    selector.setStyleSheet(QStringLiteral("font-size: 32px;"));
    // A style sheet's font takes effect when the widget is polished. This button is never shown,
    // so the polishing has to be asked for before the width is read.
    selector.ensurePolished();
    // The same 32 pixels must give the same width whichever way the font was set.
    QCOMPARE(selector.sizeHint().width(), larger);
    selector.setStyleSheet(QString());
    QCOMPARE(selector.sizeHint().width(), base);
}

// Follows the drop-down list through its life with two buttons in one window: opening, closing,
// choosing, moving along with the button and going away with it. All the reports go into one list,
// so a choice made by accident in any step shows up in a later check.
void TestDownloadBar::selectorOverlay()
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
    // An empty widget above the buttons. Giving it a height later moves them down while a list is
    // open.
    auto *spacer = new QWidget;
    column->addWidget(spacer);
    // Aligned left so that the layout does not stretch the buttons over the whole row. Each keeps
    // its own width, which the list has to match.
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
    // The list widget is searched by its name in the window. It may be deleted a turn of the event
    // loop after closing, hence the wait.
    QTRY_VERIFY(!window.findChild<QFrame *>(QStringLiteral("dropdownOverlay")));
    QVERIFY(reports.isEmpty());

    // Each list under its own button, as wide as it, in the top-most layer.
    for (auto *selector : {quality, format}) {
        QTest::mouseClick(selector, Qt::LeftButton);
        QFrame *list = selector->overlay();
        QVERIFY(list);
        // The list is a child of the window and not of its button, so it can reach beyond the
        // button's own area.
        QCOMPARE(list->parentWidget(), &window);
        // Five pixels below the button, in window coordinates: a button at y = 40 that is 30 high
        // has its list at y = 75.
        QCOMPARE(list->pos(), selector->mapTo(&window, QPoint(0, selector->height() + 5)));
        QCOMPARE(list->width(), selector->width());
        // Qt draws children in the order of this list, so the last one lies on top of the others.
        QCOMPARE(window.children().last(), list);
    }
    // Like the desktop's lists, one is open at a time: opening another closes it, by mouse and by
    // keyboard, and a press anywhere else closes it without choosing.
    QVERIFY(!quality->isOpen() && format->isOpen());
    quality->setFocus();
    QTest::keyClick(quality, Qt::Key_Down);
    QVERIFY(quality->isOpen() && !format->isOpen());
    // Ten pixels from the lower right corner, away from both buttons and from the open list.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(window.width() - 10, window.height() - 10));
    QVERIFY(!quality->isOpen());
    QTRY_VERIFY(!window.findChild<QFrame *>(QStringLiteral("dropdownOverlay")));
    QVERIFY(reports.isEmpty());
    // A press in the list itself leaves it open.
    QTest::mouseClick(quality, Qt::LeftButton);
    // Press and release are sent apart, so the list can be checked between them. The point near
    // the corner belongs to the list's frame.
    QTest::mousePress(quality->overlay(), Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(quality->isOpen());
    QTest::mouseRelease(quality->overlay(), Qt::LeftButton, {}, QPoint(2, 2));

    // The list follows its button when the layout moves it.
    spacer->setFixedHeight(120);
    // Setting the spacer's height only asks for a new layout, which happens in the event loop. The
    // list must then stand at the same distance below the moved button.
    QTRY_COMPARE(quality->overlay()->pos(), quality->mapTo(&window, QPoint(0, quality->height() + 5)));

    // A row that equals the value still reports, then the list closes.
    const auto rows = quality->overlay()->findChildren<QPushButton *>();
    QCOMPARE(rows.size(), 2);
    QTest::mouseClick(rows.at(1), Qt::LeftButton);
    // The second row is 720, the value already set, and it is reported all the same. The report
    // being the only one also proves that none of the earlier clicks chose anything.
    QCOMPARE(reports, QStringList{QStringLiteral("quality 720")});
    QVERIFY(!quality->isOpen());
    QTest::mouseClick(format, Qt::LeftButton);
    QVERIFY(format->isOpen());

    // Taking the control away closes its list.
    QPointer<QFrame> formatList = format->overlay();
    // Deleted while its list is open. As the window is the parent of the list, Qt would not delete
    // it along with the button: the button has to see to that itself.
    delete format;
    QTRY_VERIFY(formatList.isNull());
}

// A quality or format list left open while the download type changes must not store a value of
// the other type ("opus" as the video format).
void TestDownloadBar::typeChangeLeavesNoListOfTheOtherType_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("selector"); // the list left open
    QTest::addColumn<QString>("stale");    // a choice of the old type in it
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("fresh"); // a choice of the new type, picked at the end
    QTest::addColumn<QStringList>("keys");
    // Audio is the starting type and was never chosen, so no audio key is expected among the
    // stored ones.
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
    // Coming from Video, the test chooses that type first, which stores the default video keys.
    // They stay in the store after the change to Audio, next to the audio keys.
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

void TestDownloadBar::typeChangeLeavesNoListOfTheOtherType()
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
    // Audio is what a bar shows over an empty store. Choosing it anyway would store audio keys
    // that the expected lists do not have.
    if (from != u"Audio")
        QVERIFY(choose(bar->typeSelector(), from));
    DropdownButtonWithOverlay *list = selector == u"Format" ? bar->formatSelector() : bar->qualitySelector();
    // Reads the texts of the rows in the open list and gives an empty list when none is open, so
    // it may be called in either state.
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
    // Makes sure that the old type's value really was on offer. Without it the rest of the test
    // could pass without having tried anything.
    QVERIFY(rows().contains(stale));
    QVERIFY(choose(bar->typeSelector(), to)); // while the list is still open
    QCOMPARE(bar->downloadType(), to);
    const bool video = to == u"Video";
    // The four lists of choices come from the bar itself, so this test does not repeat them. Only
    // the defaults are spelled out below.
    const QStringList choices = selector == u"Format"
        ? (video ? DownloadBar::_videoFormats : DownloadBar::_audioFormats)
        : (video ? DownloadBar::_videoQualities : DownloadBar::_audioQualities);
    const QString defaultFormat = video ? s("mp4") : s("mp3");
    const QString defaultQuality = video ? s("720") : s("320k");
    // Closed, or showing only the new type's choices.
    QVERIFY2(!list->isOpen() || rows() == choices, qPrintable(rows().join(u',')));
    // Whatever the person clicks in whatever is left open, no value of the old type is stored.
    if (list->isOpen() && list->overlay()) {
        // Reached only if the list stayed open. Clicking the old value, where it is still found,
        // must not store it: the checks below expect the new type's defaults.
        for (QPushButton *row : list->overlay()->findChildren<QPushButton *>()) {
            if (row->text() == stale)
                QTest::mouseClick(row, Qt::LeftButton);
        }
    }
    const QString formatKey = video ? s("videoFormat") : s("audioFormat");
    const QString qualityKey = video ? s("videoQuality") : s("audioQuality");
    // The defaults must be found in the store, in the bar's own values and in what the selectors
    // show. A difference between these would let the bar display one format and the engine use
    // another.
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
    // Closed again after looking, so that the choice below begins with a closed list.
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
    // Only the value of the selector under test is compared with the fresh choice. The other one
    // keeps its default, which the key list above has already covered.
    QCOMPARE(selector == u"Format" ? engine.downloadFormat : engine.downloadQuality, fresh);
}

// Stored values that do not belong to their type: the engine reads, and the bar shows, the type's
// defaults, which are the same in both.
void TestDownloadBar::storedValuesOfTheWrongTypeReadAsDefaults_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("read"); // type, quality, format
    QTest::newRow("video format opus") << QStringList{s("downloadType=Video"), s("videoFormat=opus")}
                                       << QStringList{s("Video"), s("720"), s("mp4")};
    // Quality and format are judged separately: the wrong format falls back to mp4 while the valid
    // 1080 stays.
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
    // No type is stored here, which reads as Audio. The format m4a is not among the choices
    // offered, so it falls back to mp3 while 64k is kept.
    QTest::newRow("audio format not offered")
        << QStringList{s("audioFormat=m4a"), s("audioQuality=64k")} << QStringList{s("Audio"), s("64k"), s("mp3")};
    // A key stored with an empty value is not a choice either and reads like a missing one.
    QTest::newRow("empty values") << QStringList{s("downloadType=Video"), s("videoQuality="), s("videoFormat=")}
                                  << QStringList{s("Video"), s("720"), s("mp4")};
    // The values are compared exactly: "MKV" is not "mkv", so the default takes its place.
    QTest::newRow("letter case differs") << QStringList{s("downloadType=Video"), s("videoFormat=MKV")}
                                         << QStringList{s("Video"), s("720"), s("mp4")};
    // An unknown type reads as Audio, and the video format stored beside it no longer plays a
    // part.
    QTest::newRow("unknown type") << QStringList{s("downloadType=Podcast"), s("videoFormat=mkv")}
                                  << QStringList{s("Audio"), s("320k"), s("mp3")};
    // A wrong value stored for the other type must not disturb the type in use.
    QTest::newRow("right values stay") << QStringList{s("downloadType=Audio"), s("audioQuality=192k"),
                                                      s("audioFormat=opus"), s("videoFormat=opus")}
                                       << QStringList{s("Audio"), s("192k"), s("opus")};
}

void TestDownloadBar::storedValuesOfTheWrongTypeReadAsDefaults()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, read);
    Preferences &preferences = Preferences::instance();
    for (const QString &pair : stored)
        preferences.setText(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));

    // Read before the bar exists, so the engine has to cope with the raw stored values and cannot
    // profit from anything the bar might write.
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
    // The bar's own values are checked besides the selectors' texts, since the two could differ if
    // only the display had been corrected.
    QCOMPARE((QStringList{bar->downloadType(), bar->quality(), bar->format()}), read);
    // The bar's lists are the type's choices and hold what it shows.
    QVERIFY(bar->qualitySelector()->items().contains(read.at(1)));
    // A value that is missing from its own list could be shown but not chosen again, so both
    // defaults and kept values must be among the items.
    QVERIFY(bar->formatSelector()->items().contains(read.at(2)));
    QCOMPARE(bar->formatSelector()->items(),
             read.at(0) == u"Video" ? DownloadBar::_videoFormats : DownloadBar::_audioFormats);
}

QUOR_TEST_MAIN_GUI(TestDownloadBar)
#include "test_downloadbar.moc"
