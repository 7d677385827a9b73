// The all, audio and video screens on the offscreen platform, over a real download folder with
// media made by ffmpeg: what they list, the gestures on their rows, the keyboard, and deletion.

#include "Files.h"
#include "LibraryDeletion.h"
#include "Media.h"
#include "RecordingLauncher.h"
#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "base/Console.h"
#include "base/Preferences.h"
#include "library/MediaScanner.h"
#include "screens/AllFilesScreen.h"
#include "screens/AudioFilesScreen.h"
#include "screens/VideoFilesScreen.h"
#include "widgets/FileListModel.h"
#include "widgets/MessageBar.h"
#include "widgets/RowTable.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Root may delete anything; with an ordinary user's file-system identity, for as long as this
// lives, the folder permissions of a test apply to the test process too.
class OrdinaryUserFiles
{
public:
    // The sticky-folder case of undeletableFileStaysMarkedAndIsReported gives three.mp4 to this
    // same user, so the deletion made under this identity owns that one file and no other.
    static constexpr uid_t nobody = 65534;
    // Switches the file-system user id and leaves the effective user id at 0, which is what lets
    // the destructor switch back. On Linux, moving this id away from 0 also drops root's power to
    // override file permissions. The id belongs to the calling thread, so the file work under test
    // has to run on the thread that made this object.
    OrdinaryUserFiles()
        : m_switched(geteuid() == 0)
    {
        if (m_switched)
            setfsuid(nobody);
    }
    // Undoes the switch when the scope ends, also when a failed check returns early, so that later
    // checks and the clean-up work with root's rights again.
    ~OrdinaryUserFiles()
    {
        if (m_switched)
            setfsuid(0);
    }
    // A copy would carry the same m_switched, and the first of the two to be destroyed would give
    // root's rights back while the other still counts on being without them.
    OrdinaryUserFiles(const OrdinaryUserFiles &) = delete;
    OrdinaryUserFiles &operator=(const OrdinaryUserFiles &) = delete;

private:
    // Remembered from construction. For a process that is not root nothing was changed, as the
    // permissions bind it anyway, and so nothing is put back.
    bool m_switched;
};

// Takes the word from the "kind" column of the data tables. Whatever is neither "all" nor "audio"
// gives the video screen, so a misspelt kind shows up as wrong files and not as an error.
std::unique_ptr<LibraryFilesScreen> makeScreen(const QString &kind, const FileLauncher &files = FileLauncher())
{
    if (kind == u"all")
        return std::make_unique<AllFilesScreen>(files);
    if (kind == u"audio")
        return std::make_unique<AudioFilesScreen>(files);
    return std::make_unique<VideoFilesScreen>(files);
}

// Asks the model and not the painted view, so it works on a screen that was not shown. The texts
// come in row order; a role with no data gives an empty text, which keeps the list as long as the
// row count.
QStringList column(const FileListScreen &screen, int column, int role = Qt::DisplayRole)
{
    const QAbstractItemModel *model = screen.rowView()->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data(role).toString();
    return texts;
}

// Keeps the order and the duplicates of the paths, so the result can be compared with an ordered
// list of names.
QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    return names;
}

// A point on the row outside its buttons.
QPoint rowPoint(RowTable *view, int row)
{
    // The rectangle and the point are in viewport coordinates, as the mouse events are sent to the
    // viewport. 80 pixels from the left falls in the wide Files column, while the play and mark
    // buttons sit in the Action column at the far end.
    const QRect rect = view->rowRect(row);
    return QPoint(rect.left() + 80, rect.center().y());
}

// Gives an empty text both for a hidden bar and for a window without one, so comparing with
// QString() means "nothing is said". The window must be shown first: a child of a hidden window
// does not count as visible.
QString visibleMessage(QWidget *window)
{
    const MessageBar *bar = window->findChild<MessageBar *>();
    return bar && bar->isVisible() ? bar->text() : QString();
}

// How many pixels of an image are close to a colour.
int pixelsNear(const QImage &image, const QColor &colour, int tolerance = 40)
{
    // The distance is the sum of the three channel differences; alpha is left out. With the
    // default tolerance of 40, a pixel that is 13 off in each channel (39) counts and one that is
    // 14 off in each (42) does not.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green())
                    + qAbs(pixel.blue() - colour.blue())
                <= tolerance)
                ++count;
        }
    }
    return count;
}

// A plain text in the tables of cases.
QString s(const char *text)
{
    // Spares the tables the longer conversion. It also makes a real QString, which the braces of a
    // QStringList and the stream operators of a table row both accept.
    return QString::fromUtf8(text);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, calling init before and
// cleanup after each test row, and takes the rows from the slot of the same name ending in _data.
// The samples are made once for the whole class, while the save folder is new for each row, so a
// test may delete or lock what it placed without touching the next one.
class TestFileScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void listsTheDownloadFolder_data();
    void listsTheDownloadFolder();
    void missingDownloadFolderListsNothing_data();
    void missingDownloadFolderListsNothing();
    void absentPreferenceScansDownloadsRelativeToTheWorkingFolder();
    void gestures_data();
    void gestures();
    void keyboard();
    void deleteButtonFollowsTheSelection();
    void markedRowsAreLightBlueWithABlueIcon();
    void deletingMarkedFilesKeepsTheRestInOrder();
    void deletedFilesGoToTheTrash_data();
    void deletedFilesGoToTheTrash();
    void withoutATrashDeletionAsksFirst_data();
    void withoutATrashDeletionAsksFirst();
    void listsInNameOrderWithoutDownloadDebris_data();
    void listsInNameOrderWithoutDownloadDebris();
    void undeletableFileStaysMarkedAndIsReported_data();
    void undeletableFileStaysMarkedAndIsReported();
    void searchFieldLeavesTheRows();
    void sizesFollowTheWindow();
    void everyControlHasAName();

private:
    // The screens look in the subfolder QUOR of the path held by the downloadPath preference. init
    // makes the outer folder only; this one exists once place has put a file in it, which the
    // tests of a missing folder depend on.
    QString downloadFolder() const { return m_save->filePath(QStringLiteral("QUOR")); }
    // A copy of a sample made by ffmpeg, under a name of the test's choosing.
    void place(const QString &name, const QString &sample = QStringLiteral("clip.mp4"));
    QStringList placeFive();

    // Holds the originals for the whole run. Tests copy from here and delete the copies.
    QTemporaryDir m_samples;
    // A pointer, so that init can put a fresh folder in its place and cleanup can remove it at a
    // chosen moment, after the permissions are restored.
    std::unique_ptr<QTemporaryDir> m_save;
    // The paths handed to the launcher, in the order of opening. It is a member because launcher()
    // passes it on to be filled while a screen runs; init empties it between rows.
    QStringList m_opened;
    // Opens nothing: notes what the screens would have opened.
    FileLauncher launcher() { return testsupport::recordingLauncher(m_opened); }
};

// Makes one short sample of each sort: a video, an audio file and a text that is no media. The
// clip is one second of 64 by 48 pixels, which keeps the many copies cheap. If ffmpeg cannot make
// a sample the check fails here, and Qt Test then runs none of the tests.
void TestFileScreens::initTestCase()
{
    QuorApp::configureApplication(*qApp);
    QVERIFY(makeVideo(m_samples.filePath(QStringLiteral("clip.mp4")), 1, {.width = 64, .height = 48}));
    QVERIFY(makeAudio(m_samples.filePath(QStringLiteral("song.mp3")), 1));
    QFile text(m_samples.filePath(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not media\n");
}

void TestFileScreens::init()
{
    // The old folder is gone already through cleanup, so a row starts with no QUOR folder and no
    // files.
    m_save = std::make_unique<QTemporaryDir>();
    // QTemporaryDir makes a folder that its owner alone may enter. The deletion test acts as
    // another user, who must be able to pass through this folder; otherwise deleting three.mp4
    // would fail for the wrong reason.
    QVERIFY(QFile::setPermissions(m_save->path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                      | QFileDevice::ExeGroup));
    // Must be set before a screen is made, since the screens read the folder's contents while they
    // are constructed. It also puts back the preference that
    // absentPreferenceScansDownloadsRelativeToTheWorkingFolder removes.
    Preferences::instance().setText(QStringLiteral("downloadPath"), m_save->path());
    m_opened.clear();
}

void TestFileScreens::cleanup()
{
    // The read-only case leaves a folder whose files cannot be removed, so the owner's write
    // permission has to come back before the temporary folder is deleted. Where a test made no
    // such folder the call fails and the result does not matter.
    QFile::setPermissions(downloadFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_save.reset();
}

// The name may contain subfolders, as in "Playlist A/Song.mp3", and they are made on the way.
// QFile::copy does not overwrite, so placing the same name twice in one row fails the check.
void TestFileScreens::place(const QString &name, const QString &sample)
{
    const QString target = QDir(downloadFolder()).filePath(name);
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    QVERIFY2(QFile::copy(m_samples.filePath(sample), target), qPrintable(target));
}

// Returns the paths in the scanner's order and not in the order of placing: five, four, one,
// three, two. The row numbers in the tests index this list, so row 0 is five.mp4 and row 3 is
// three.mp4.
QStringList TestFileScreens::placeFive()
{
    for (const char *name : {"one.mp4", "two.mp4", "three.mp4", "four.mp4", "five.mp4"})
        place(QString::fromUtf8(name));
    return MediaScanner::listFiles(downloadFolder());
}

void TestFileScreens::listsTheDownloadFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("titles"); // sorted
    // The partial download "clip.mp4.part" is not listed.
    QTest::newRow("all files") << "all" << QStringList{s(".hidden"), s("Clip"), s("My Song"), s("a.b"), s("notes")};
    // One title out of eight placed files: the mp3 in the subfolder "Playlist A" does not count,
    // as the screens list the download folder itself and not what lies in its subfolders.
    QTest::newRow("audio") << "audio" << QStringList{s("My Song")};
    QTest::newRow("video") << "video" << QStringList{s("Clip"), s("a.b")};
}

void TestFileScreens::listsTheDownloadFolder()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, titles);
    // The capitals in the extension are the point: "Clip.MP4" has to be found as a video and shown
    // as "Clip".
    place(QStringLiteral("Clip.MP4"));
    place(QStringLiteral("clip.mp4.part"));
    // Only the last extension goes from the title, so "a.b.mp4" is shown as "a.b".
    place(QStringLiteral("a.b.mp4"));
    // The underscore becomes a blank in the title, which is why the table expects "My Song".
    place(QStringLiteral("My_Song.mp3"), QStringLiteral("song.mp3"));
    place(QStringLiteral(".hidden"), QStringLiteral("notes.txt"));
    place(QStringLiteral("notes.txt"), QStringLiteral("notes.txt"));
    // These two must turn up on no screen; their titles would be "Song" and "Inside", which no row
    // of the table has.
    place(QStringLiteral("Playlist A/Song.mp3"), QStringLiteral("song.mp3"));
    place(QStringLiteral("Playlist A/Inside.mp4"));

    const auto screen = makeScreen(kind, launcher());
    // The file names' records are made before the screen is first drawn.
    QVERIFY(!screen->isLoadingMetadata());
    // The screen must hold just what the scanner gives for its kind, in the same order. The empty
    // extension list stands for files of all kinds, text files included.
    QCOMPARE(screen->files(),
             MediaScanner::listFiles(downloadFolder(),
                                     kind == u"all"         ? QStringList()
                                         : kind == u"audio" ? MediaScanner::audioExtensions()
                                                            : MediaScanner::videoExtensions()));
    // Sorted by plain character codes, so the table need not know the display order, which has a
    // test of its own. That is why the capitals of "Clip" and "My Song" come before "a.b".
    QStringList shown = column(*screen, FileListModel::FilesColumn);
    shown.sort();
    QCOMPARE(shown, titles);
    // One placeholder per listed file, for the text file as well as for the media, since no length
    // has been read yet.
    QCOMPARE(column(*screen, FileListModel::DurationColumn), QStringList(titles.size(), QStringLiteral("--:--")));
    // A record without a picture must still give the row something to draw, so the decoration is
    // asked for separately from the record.
    for (const QString &path : screen->files()) {
        const std::optional<MediaFileInfo> record = screen->record(path);
        QVERIFY(record);
        QCOMPARE(record->picture, std::nullopt);
        QVERIFY(screen->rowView()->model()->index(screen->files().indexOf(path), 0).data(Qt::DecorationRole).isValid());
    }
    const QAbstractItemModel *model = screen->rowView()->model();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Files"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Duration"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Action"));
    // Asked relative to the screen, because this test does not show it; isVisible() would be false
    // for any child of a window that is not on display.
    QVERIFY(screen->rowView()->horizontalHeader()->isVisibleTo(screen.get()));
}

void TestFileScreens::missingDownloadFolderListsNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words"); // what the empty list says it would show
    QTest::newRow("all files") << "all"
                               << "No files in ";
    QTest::newRow("audio") << "audio"
                           << "No audio files in ";
    QTest::newRow("video") << "video"
                           << "No video files in ";
}

void TestFileScreens::missingDownloadFolderListsNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, words);
    // Guards the starting point: a folder left here by init would turn this into a test of an
    // empty folder instead of a missing one.
    QVERIFY(!QFileInfo::exists(downloadFolder()));
    // Made before the screen, so that a warning printed while the constructor scans would be
    // caught too.
    ConsoleCapture console;
    const auto screen = makeScreen(kind, launcher());
    screen->resize(900, 600);
    screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    QCOMPARE(screen->files(), QStringList());
    QCOMPARE(screen->rowView()->model()->rowCount(), 0);
    QVERIFY(screen->rowView()->horizontalHeader()->isVisible());
    // The empty list names the folder it shows, as a person writes it.
    auto *note = screen->findChild<QLabel *>(QStringLiteral("emptyListNote"));
    QVERIFY(note && note->isVisible());
    // The expected text goes the same way as the real one: native separators, then the home folder
    // shortened to "~". With home /home/ann, the folder /home/ann/x/QUOR reads "~/x/QUOR"; a
    // temporary folder outside the home folder stays as it is.
    QCOMPARE(note->text(),
             words + QDir::toNativeSeparators(downloadFolder()).replace(QDir::homePath(), QStringLiteral("~")));
    QCOMPARE(note->accessibleName(), note->text());
    // A missing folder is an ordinary state before the first download, so neither the message bar
    // nor the console reports it.
    QCOMPARE(visibleMessage(screen.get()), QString());
    QVERIFY(console.lines(QStringLiteral("quor")).isEmpty());
    QVERIFY(!QFileInfo::exists(downloadFolder())); // looking does not create it
}

// Without the preference the screen falls back to "Downloads/QUOR", taken from the working folder.
// The test therefore makes that path inside its own temporary folder and steps into it while the
// screen is constructed.
void TestFileScreens::absentPreferenceScansDownloadsRelativeToTheWorkingFolder()
{
    Preferences::instance().remove(QStringLiteral("downloadPath"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_save->path()));
    QVERIFY(QDir().mkpath(m_save->filePath(QStringLiteral("Downloads/QUOR"))));
    QVERIFY(QFile::copy(m_samples.filePath(QStringLiteral("clip.mp4")),
                        m_save->filePath(QStringLiteral("Downloads/QUOR/Clip.MP4"))));
    VideoFilesScreen screen(launcher());
    // Goes back as soon as the screen exists, before any comparison: a failed one returns at once
    // and would leave the later tests in a folder that cleanup deletes. It also shows that the
    // scan is finished when the constructor returns.
    QVERIFY(QDir::setCurrent(before));
    // Compares names and not paths, so it makes no difference whether the screen keeps relative or
    // absolute ones.
    QCOMPARE(fileNames(screen.files()), QStringList{QStringLiteral("Clip.MP4")});
    QCOMPARE(column(screen, FileListModel::FilesColumn), QStringList{QStringLiteral("Clip")});
}

// Steps: "tap N", "long N" (a long press), "play N", "bin N" (the row's red button).
void TestFileScreens::gestures_data()
{
    // The numbers in all three columns are rows of the list that placeFive returns. The steps run
    // in order on one screen, so a later step meets the marks left by the earlier ones.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("opened");
    QTest::addColumn<QList<int>>("marked"); // in marking order
    QTest::newRow("tap opens while nothing is marked") << QStringList{s("tap 1")} << QList<int>{1} << QList<int>{};
    QTest::newRow("long press marks") << QStringList{s("long 0")} << QList<int>{} << QList<int>{0};
    QTest::newRow("once marked, a tap marks")
        << QStringList{s("long 0"), s("tap 2")} << QList<int>{} << QList<int>{0, 2};
    // The marks go from {0} to {0, 2} and then to {2}: once something is marked, a tap switches a
    // row's mark and opens nothing.
    QTest::newRow("a tap unmarks") << QStringList{s("long 0"), s("tap 2"), s("tap 0")} << QList<int>{} << QList<int>{2};
    // After "long 0" and "tap 0" no mark is left, so the third step opens row 1 instead of marking
    // it.
    QTest::newRow("unmarking the last returns taps to opening")
        << QStringList{s("long 0"), s("tap 0"), s("tap 1")} << QList<int>{1} << QList<int>{};
    QTest::newRow("long press on a marked row unmarks")
        << QStringList{s("bin 3"), s("long 3")} << QList<int>{} << QList<int>{};
    QTest::newRow("the bin marks, it does not delete") << QStringList{s("bin 1")} << QList<int>{} << QList<int>{1};
    // The marks go from {1} to {1, 4} and then to {4}.
    QTest::newRow("the bin unmarks") << QStringList{s("bin 1"), s("bin 4"), s("bin 1")} << QList<int>{}
                                     << QList<int>{4};
    // The play button passes by the marking mode: where a tap on row 2 would mark it, play opens
    // it and leaves row 0 as the one mark.
    QTest::newRow("play opens while others are marked")
        << QStringList{s("long 0"), s("play 2")} << QList<int>{2} << QList<int>{0};
    QTest::newRow("play opens a marked file") << QStringList{s("bin 2"), s("play 2")} << QList<int>{2} << QList<int>{2};
}

void TestFileScreens::gestures()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, opened);
    QFETCH(QList<int>, marked);
    const QStringList files = placeFive();
    AllFilesScreen screen(launcher());
    screen.resize(900, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    RowTable *view = screen.rowView();
    // The steps address rows and the expectations address paths, so both lists must agree before
    // the first gesture.
    QCOMPARE(screen.files(), files);

    for (const QString &step : std::as_const(steps)) {
        // Splits at the blank: "long 2" gives the action "long" and the row 2.
        const QString action = step.section(u' ', 0, 0);
        const int row = step.section(u' ', 1).toInt();
        if (action == u"tap") {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowPoint(view, row));
        } else if (action == u"long") {
            // The button is held until the mark has changed, as the press has to last long enough
            // to count as long; released at once it would be a tap. Noting the state first lets
            // the same step serve for marking and for unmarking. The release that follows must
            // neither open the file nor switch the mark back, which the comparisons at the end
            // would show.
            const bool wasMarked = screen.selection().contains(files.at(row));
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rowPoint(view, row));
            QTRY_COMPARE(screen.selection().contains(files.at(row)), !wasMarked);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowPoint(view, row));
        } else {
            // Any word other than "play" here means the mark button. The click goes to the middle
            // of the rectangle that the view itself reports, so the test does not depend on the
            // layout.
            const int id = action == u"play" ? FileListScreen::PlayButton : FileListScreen::MarkButton;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->buttonRect(row, id).center());
        }
    }

    QStringList expectedOpened;
    for (int row : opened)
        expectedOpened << files.at(row);
    QStringList expectedMarked;
    for (int row : marked)
        expectedMarked << files.at(row);
    // Both comparisons are ordered: files in the order of opening, marks in the order of marking.
    QCOMPARE(m_opened, expectedOpened);
    QCOMPARE(screen.selection(), expectedMarked);
    QCOMPARE(screen.deleteButton()->isEnabled(), !marked.isEmpty());
    // No gesture may remove a file, the red button included, so the list and the disk are both
    // checked.
    QCOMPARE(screen.files(), files);
    for (const QString &path : files)
        QVERIFY(QFileInfo::exists(path));
    // The rows are painted from the model's role and the deletion works from the selection; this
    // makes sure the two tell the same story.
    for (int row = 0; row < files.size(); ++row)
        QCOMPARE(view->model()->index(row, 0).data(RowTable::MarkedRole).toBool(), marked.contains(row));
}

void TestFileScreens::keyboard()
{
    const QStringList files = placeFive();
    AllFilesScreen screen(launcher());
    screen.resize(900, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // Key focus goes to widgets of the active window, and the activation may take a moment, so the
    // focus below is waited for instead of being tested once.
    screen.activateWindow();
    RowTable *view = screen.rowView();

    // Tab walks the search field, the list and the bar's delete button (once it is enabled).
    screen.searchField()->setFocus();
    QTRY_VERIFY(screen.searchField()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), view);

    // No row was clicked or chosen before this key, so it also shows that the list has its first
    // row as the current one when Tab reaches it.
    QTest::keyClick(view, Qt::Key_Return); // opens the first file
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Space); // marks the second
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return); // marks the third: something is marked
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier); // plays the fourth
    QTest::keyClick(view, Qt::Key_Delete);                      // marks the fourth
    // Return opened row 0 while nothing was marked, and Ctrl+Return opened row 3 although two rows
    // were. Row 2 is absent because plain Return only marks by then. The Delete key on row 3 marks
    // the file and removes nothing yet.
    QCOMPARE(m_opened, (QStringList{files.at(0), files.at(3)}));
    QCOMPARE(screen.selection(), (QStringList{files.at(1), files.at(2), files.at(3)}));

    // Works because three files are marked: a disabled button is passed over by Tab, and the focus
    // would land elsewhere.
    QTest::keyClick(view, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), screen.deleteButton());
    QTest::keyClick(screen.deleteButton(), Qt::Key_Space);
    // Rows 1 to 3 are gone as soon as the key press returns, without waiting, which leaves
    // five.mp4 and two.mp4.
    QCOMPARE(fileNames(screen.files()), fileNames({files.at(0), files.at(4)}));
    QVERIFY(!QFileInfo::exists(files.at(1)) && !QFileInfo::exists(files.at(2)) && !QFileInfo::exists(files.at(3)));
}

void TestFileScreens::deleteButtonFollowsTheSelection()
{
    const QStringList files = placeFive();
    VideoFilesScreen screen(launcher());
    screen.resize(900, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QToolButton *button = screen.deleteButton();
    const QColor black(Qt::black);
    // The colour expected of the disabled icon. Its distance from black is 3 times 189, or 567,
    // far beyond the tolerance of 60, so the two counts below cannot mistake one state for the
    // other.
    const QColor grey(0xBD, 0xBD, 0xBD);

    QVERIFY(!button->isEnabled());
    QCOMPARE(pixelsNear(button->grab().toImage(), black, 60), 0);
    // A handful of pixels is enough: the icon's size and its softened edges may vary, but an icon
    // that was not drawn at all gives none.
    QVERIFY(pixelsNear(button->grab().toImage(), grey) > 10);

    // Switches the mark directly, without the mouse, since this test is about the button and not
    // about the gestures.
    screen._toggleFileSelection(files.at(2));
    QVERIFY(button->isEnabled());
    QVERIFY(pixelsNear(button->grab().toImage(), black, 60) > 10);

    screen._toggleFileSelection(files.at(2));
    QVERIFY(!button->isEnabled());
    QCOMPARE(pixelsNear(button->grab().toImage(), black, 60), 0);

    // Pressing it while disabled deletes nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(screen.files(), files);
}

void TestFileScreens::markedRowsAreLightBlueWithABlueIcon()
{
    const QStringList files = placeFive();
    AllFilesScreen screen(launcher());
    screen.resize(900, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    RowTable *view = screen.rowView();
    screen._toggleFileSelection(files.at(1));

    // The whole screen, so the white card lies under the rows' own colours.
    const QImage image = screen.grab().toImage();
    // Widget positions are in logical pixels and the grabbed image is in device pixels, so each
    // position is multiplied by this ratio before a pixel is read.
    const qreal ratio = image.devicePixelRatio();
    // The row rectangles count from the viewport's corner, while the image begins at the screen's
    // corner; this offset joins the two.
    const QPoint origin = view->viewport()->mapTo(&screen, QPoint(0, 0));
    auto background = [&](int row) {
        // In the Duration column, left of its centred text.
        const QRect rect = view->rowRect(row);
        return image.pixelColor((origin + QPoint(view->columnWidth(0) + 6, rect.top() + 6)) * ratio);
    };
    // Cuts out the 28 by 28 square at the start of the row, centred on its height: with the centre
    // at y = 100 it runs from 86 to 113. Counting colours in this square keeps the red button and
    // the text of the row out of the result.
    auto icon = [&](int row) {
        const QRect rect = view->rowRect(row);
        const QRect box(origin + QPoint(rect.left() + RowTable::cellPadding, rect.center().y() - 14), QSize(28, 28));
        return image.copy(QRect(box.topLeft() * ratio, box.size() * ratio));
    };
    // Blue at 20 percent over the white card.
    const QColor lightBlue(0xD3, 0xEA, 0xFD);
    // Dividing by 8 allows for small rounding differences in the blending. Red is 0.2 * 33 + 0.8 *
    // 255, about 211, and 211 / 8 is 26, so 208 to 215 pass. An unmarked white row gives 255 / 8 =
    // 31 and fails.
    QCOMPARE(background(1).red() / 8, lightBlue.red() / 8);
    QCOMPARE(background(1).blue() / 8, lightBlue.blue() / 8);
    QCOMPARE(background(0), QColor(Qt::white));
    // Checked both ways, so an icon drawn in both colours, or a blue one on the wrong row, fails
    // as well.
    QVERIFY(pixelsNear(icon(1), QColor(0x21, 0x96, 0xF3)) > 10);
    QCOMPARE(pixelsNear(icon(1), QColor(0x9E, 0x9E, 0x9E)), 0);
    QVERIFY(pixelsNear(icon(0), QColor(0x9E, 0x9E, 0x9E)) > 10);
    QCOMPARE(pixelsNear(icon(0), QColor(0x21, 0x96, 0xF3)), 0);
}

void TestFileScreens::deletingMarkedFilesKeepsTheRestInOrder()
{
    const QStringList files = placeFive();
    AllFilesScreen screen(launcher());
    screen.resize(900, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    RowTable *view = screen.rowView();
    // Taken before the deletion, to show afterwards that the remaining rows kept their own titles
    // and did not take over those of their neighbours.
    const QStringList titles = column(screen, FileListModel::FilesColumn);
    // Marked out of row order on purpose: removing rows 3, 0 and 2 one after the other must not
    // shift the later ones onto the wrong files.
    for (int row : {3, 0, 2})
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->buttonRect(row, FileListScreen::MarkButton).center());
    // Someone else removed one of them already: it goes from the list without a word.
    QVERIFY(QFile::remove(files.at(2)));
    ConsoleCapture console;

    QTest::mouseClick(screen.deleteButton(), Qt::LeftButton);

    // Of five, four, one, three and two, the marked five, one and three are gone; four and two
    // stay in their old order.
    QCOMPARE(screen.files(), (QStringList{files.at(1), files.at(4)}));
    QCOMPARE(column(screen, FileListModel::FilesColumn), (QStringList{titles.at(1), titles.at(4)}));
    for (int row : {0, 2, 3})
        QVERIFY(!QFileInfo::exists(files.at(row)));
    QVERIFY(QFileInfo::exists(files.at(1)) && QFileInfo::exists(files.at(4)));
    QCOMPARE(screen.selection(), QStringList());
    QVERIFY(!screen.deleteButton()->isEnabled());
    // The record goes together with the row, while a file that stays keeps its record.
    QVERIFY(!screen.record(files.at(0)));
    QVERIFY(screen.record(files.at(4)));
    // The two that were still there went to the trash.
    QCOMPARE(visibleMessage(&screen), QStringLiteral("Moved 2 files to the trash"));
    QVERIFY(console.lines(QStringLiteral("quor")).isEmpty());
    // While rows are listed the list says nothing over them; once the last goes, it says it is empty.
    auto *note = screen.findChild<QLabel *>(QStringLiteral("emptyListNote"));
    QVERIFY(note && !note->isVisible());
    // The two files left have moved up to rows 0 and 1, so the button rectangles are asked for
    // again by their new rows.
    for (int row : {0, 1})
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->buttonRect(row, FileListScreen::MarkButton).center());
    QTest::mouseClick(screen.deleteButton(), Qt::LeftButton);
    QCOMPARE(screen.files(), QStringList());
    QVERIFY(note->isVisible());
}

void TestFileScreens::deletedFilesGoToTheTrash_data()
{
    // The rows are in marking order; {4, 0, 2} stands for two.mp4, five.mp4 and one.mp4.
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<QString>("message");
    QTest::newRow("one file") << QList<int>{3} << "Moved 1 file to the trash";
    QTest::newRow("three files") << QList<int>{4, 0, 2} << "Moved 3 files to the trash";
}

void TestFileScreens::deletedFilesGoToTheTrash()
{
    QFETCH(QList<int>, marked);
    QFETCH(QString, message);
    // Made before anything is deleted, so the files land in a trash of the test's own whose
    // contents can be listed and read.
    TrashHome trash;
    QVERIFY(trash.isValid());
    const QStringList files = placeFive();
    VideoFilesScreen screen(launcher());
    screen.resize(900, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QStringList names;
    QStringList remaining = files;
    for (int row : marked) {
        screen._toggleFileSelection(files.at(row));
        names << QFileInfo(files.at(row)).fileName();
        remaining.removeOne(files.at(row));
    }
    // Read now, because after the click the file is no longer at this path. It is compared with
    // the trashed copy below, to show that the file was moved whole and not merely recorded by
    // name.
    const QByteArray content = readFile(files.at(marked.first()));
    // Stands ready in case a question does come: it would be answered No, so the test would fail
    // on the counts instead of hanging on an open dialog.
    MessageBoxAnswer answer(QMessageBox::No);

    QTest::mouseClick(screen.deleteButton(), Qt::LeftButton);

    QCOMPARE(answer.questions().size(), 0); // nothing asked: the trash can take them back
    QCOMPARE(visibleMessage(&screen), message);
    QCOMPARE(screen.files(), remaining);
    QCOMPARE(screen.selection(), QStringList());
    // Names were gathered in marking order, so two, five, one has to become five, one, two before
    // it can equal the trash's list.
    names.sort();
    QCOMPARE(trash.trashedNames(), names);
    for (int row : marked)
        QVERIFY(!QFileInfo::exists(files.at(row)));
    QCOMPARE(readFile(trash.trashed(QFileInfo(files.at(marked.first())).fileName())), content);
    // Gone from the library: a new screen lists only the rest.
    VideoFilesScreen again(launcher());
    // The second screen scans the disk afresh, so this does not depend on what the first one took
    // out of its own list.
    QCOMPARE(again.files(), remaining);
}

// Where the desktop has no trash, files go for good only after a question, No being the default.
void TestFileScreens::withoutATrashDeletionAsksFirst_data()
{
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::newRow("two files, No") << QList<int>{1, 3} << int(QMessageBox::No)
                                   << "2 files cannot be moved to the trash. Delete them for good? This cannot be "
                                      "undone.";
    QTest::newRow("two files, Yes") << QList<int>{1, 3} << int(QMessageBox::Yes)
                                    << "2 files cannot be moved to the trash. Delete them for good? This cannot be "
                                       "undone.";
    // A single file is named in the question, while several are counted. Row 0 is five.mp4 because
    // the scanner lists in name order.
    QTest::newRow("one file, Yes") << QList<int>{0} << int(QMessageBox::Yes)
                                   << "five.mp4 cannot be moved to the trash. Delete it for good? This cannot be "
                                      "undone.";
}

void TestFileScreens::withoutATrashDeletionAsksFirst()
{
    QFETCH(QList<int>, marked);
    QFETCH(int, answer);
    QFETCH(QString, question);
    // The argument false asks for surroundings without a working trash, which is what brings up
    // the question.
    TrashHome noTrash(false);
    QVERIFY(noTrash.isValid());
    const QStringList files = placeFive();
    // An empty working folder, so that anything written relative to it during the deletion can be
    // seen afterwards.
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    // Restores the working folder on every way out, a failed check included. Being declared after
    // the temporary folder it runs first, so the process has left that folder before it is
    // removed.
    const auto restore = qScopeGuard([&before] { QDir::setCurrent(before); });
    AllFilesScreen screen(launcher());
    screen.resize(900, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // Kept in marking order, the order in which the selection must still stand after the answer
    // No.
    QStringList chosen;
    for (int row : marked) {
        screen._toggleFileSelection(files.at(row));
        chosen << files.at(row);
    }
    MessageBoxAnswer answers{QMessageBox::StandardButton(answer)};
    ConsoleCapture console;

    QTest::mouseClick(screen.deleteButton(), Qt::LeftButton);

    // One question covers all the marked files, not one for each of them.
    QCOMPARE(answers.questions().size(), 1);
    QCOMPARE(answers.questions().first().text, question);
    QVERIFY(answers.questions().first().hasYesAndNo);
    QVERIFY(answers.questions().first().defaultIsNo);
    // Nothing went anywhere else (no stand-in trash under the working folder).
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(noTrash.trashedNames(), QStringList());
    // After No everything stays as it was, marks included, so the user can think again without
    // choosing the files a second time.
    if (answer == QMessageBox::No) {
        QCOMPARE(screen.files(), files);
        QCOMPARE(screen.selection(), chosen); // still marked
        QVERIFY(screen.deleteButton()->isEnabled());
        for (const QString &path : files)
            QVERIFY(QFileInfo::exists(path));
    } else {
        QStringList remaining = files;
        for (const QString &path : chosen) {
            QVERIFY(!QFileInfo::exists(path));
            remaining.removeOne(path);
        }
        QCOMPARE(screen.files(), remaining);
        QCOMPARE(screen.selection(), QStringList());
        // A screen made anew reads the folder again and so confirms the deletion from the disk's
        // side.
        QCOMPARE(AllFilesScreen().files(), remaining);
    }
    // Holds for both answers: the user has just decided in the dialog, so neither the message bar
    // nor the console repeats it.
    QCOMPARE(visibleMessage(&screen), QString());
    QVERIFY(console.lines(QStringLiteral("quor")).isEmpty());
}

// The screens list in name order (letter case ignored, numbers by value) and never list what a
// download leaves behind while it runs, nor what lies in hidden folders.
void TestFileScreens::listsInNameOrderWithoutDownloadDebris_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("listed");
    // "track 2" stands between "Track 1" and "Track 10" because 2 is less than 10 and the small
    // letter does not count. By plain character codes "Track 10" would come ahead of it, and
    // "beta.mkv" would fall behind all names with a capital.
    QTest::newRow("all files") << "all" << QStringList{s("Alpha.mp4"),    s("beta.mkv"),    s("Talk.opus"),
                                                       s("Track 1.mp3"),  s("track 2.mp3"), s("Track 10.mp3"),
                                                       s("Video 2.webm"), s("video 10.mp4")};
    QTest::newRow("audio, opus included")
        << "audio" << QStringList{s("Talk.opus"), s("Track 1.mp3"), s("track 2.mp3"), s("Track 10.mp3")};
    QTest::newRow("video") << "video"
                           << QStringList{s("Alpha.mp4"), s("beta.mkv"), s("Video 2.webm"), s("video 10.mp4")};
}

void TestFileScreens::listsInNameOrderWithoutDownloadDebris()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, listed);
    // Placed in a mixed order, so a list that merely follows the order of creation cannot pass.
    for (const char *name : {"Track 10.mp3", "video 10.mp4", "beta.mkv", "track 2.mp3", "Video 2.webm", "Alpha.mp4",
                             "Track 1.mp3", "Talk.opus"}) {
        const QString file = QString::fromUtf8(name);
        // The kind is told from the name: a copy of the mp3 sample serves for Talk.opus, and the
        // mp4 clip serves for the mkv and webm names.
        place(file,
              file.endsWith(QLatin1String(".mp3")) || file.endsWith(QLatin1String(".opus"))
                  ? QStringLiteral("song.mp3")
                  : QStringLiteral("clip.mp4"));
    }
    // The contents do not matter here, so all are copies of the clip. "Next.temp.mp4" and
    // "Next.temp.opus" are the hard ones: they end in a proper media extension, and a test of the
    // extension alone would list them. The last three are media by name and are left out because
    // of the folder they lie in.
    for (const char *name : {"Next.mp4.part", "Next.f137.mp4.ytdl", "Next.temp.mp4", "Next.f137.mp4.part-Frag2",
                             "Next.webm.part", "Next.opus.part", "Next.temp.opus", ".quor-42/Next.f137.mp4",
                             ".quor-42/Next.f140.m4a", ".hidden folder/Song.mp3"})
        place(QString::fromUtf8(name));
    const auto screen = makeScreen(kind, launcher());
    QCOMPARE(fileNames(screen->files()), listed);
    // These titles come from the scanner's own function, so this checks that the rows carry the
    // right titles in the right order; the rule for making a title is checked in
    // listsTheDownloadFolder.
    QStringList titles;
    for (const QString &name : listed)
        titles << MediaScanner::titleFromFileName(name);
    QCOMPARE(column(*screen, FileListModel::FilesColumn), titles);
}

void TestFileScreens::undeletableFileStaysMarkedAndIsReported_data()
{
    QTest::addColumn<QString>("folderKind");
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<QStringList>("kept");
    // "kept" is written in marking order, one before three, because the selection and the message
    // are both compared with it in that order.
    QTest::newRow("read-only folder") << "read-only" << QStringList{} << QStringList{s("one.mp4"), s("three.mp4")};
    QTest::newRow("shared folder, one file of another user")
        << "sticky" << QStringList{s("three.mp4")} << QStringList{s("one.mp4")};
}

void TestFileScreens::undeletableFileStaysMarkedAndIsReported()
{
    QFETCH(QString, folderKind);
    QFETCH(QStringList, deleted);
    QFETCH(QStringList, kept);
    const QStringList files = placeFive();
    const QString path1 = QDir(downloadFolder()).filePath(QStringLiteral("one.mp4"));
    const QString path3 = QDir(downloadFolder()).filePath(QStringLiteral("three.mp4"));
    // Removing a file changes its folder, so taking the write permission from the folder is enough
    // to protect both files, whatever their own permissions say.
    if (folderKind == u"read-only") {
        QVERIFY(QFile::setPermissions(downloadFolder(),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    } else {
        if (geteuid() != 0)
            QSKIP("Needs root to give a file to another user");
        // World-writable with the sticky bit, like /tmp: only a file's owner may delete it.
        QVERIFY(::chmod(QFile::encodeName(downloadFolder()).constData(), 01777) == 0);
        // Gives three.mp4 to the user that the deletion will act as. The folder and one.mp4 still
        // belong to root, so of the two marked files this user can remove three.mp4 alone.
        QVERIFY(::chown(QFile::encodeName(path3).constData(), OrdinaryUserFiles::nobody, OrdinaryUserFiles::nobody)
                == 0);
    }

    AllFilesScreen screen(launcher());
    screen.resize(900, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    screen._toggleFileSelection(path1);
    screen._toggleFileSelection(path3);
    // No trash here: deleting for good is asked for, and agreed to.
    TrashHome noTrash(false);
    MessageBoxAnswer yes(QMessageBox::Yes);
    ConsoleCapture console;
    {
        // Kept to the click in a block of its own: the preparation above needs the process's full
        // rights, and so does cleanup. The deletion has to be over when the click returns, or it
        // would run with those rights again.
        OrdinaryUserFiles asUser;
        QTest::mouseClick(screen.deleteButton(), Qt::LeftButton);
    }
    QCOMPARE(yes.questions().size(), 1);

    QStringList remaining = files;
    for (const QString &name : deleted)
        remaining.removeOne(QDir(downloadFolder()).filePath(name));
    // What was deleted leaves the list even though another file of the same batch failed.
    QCOMPARE(screen.files(), remaining);
    QStringList keptPaths;
    for (const QString &name : kept)
        keptPaths << QDir(downloadFolder()).filePath(name);
    // A file that could not be deleted stays marked, so the delete button remains enabled and the
    // user can try again.
    QCOMPARE(screen.selection(), keptPaths);
    QVERIFY(screen.deleteButton()->isEnabled());
    for (const QString &path : keptPaths)
        QVERIFY(QFileInfo::exists(path));
    for (const QString &name : deleted)
        QVERIFY(!QFileInfo::exists(QDir(downloadFolder()).filePath(name)));
    // Names the failures and leaves out the successes: "Could not delete one.mp4, three.mp4" for
    // the read-only folder, "Could not delete one.mp4" for the shared one.
    QCOMPARE(visibleMessage(&screen), QStringLiteral("Could not delete ") + kept.join(QStringLiteral(", ")));
    // The bar gathers the failures into one message, while the console gets a line for each file:
    // two lines in the first case, one in the second.
    QCOMPARE(console.lines(QStringLiteral("quor")).size(), kept.size());
    QVERIFY(console.lines(QStringLiteral("quor")).first().startsWith(QStringLiteral("Error deleting file: ")));
}

void TestFileScreens::searchFieldLeavesTheRows()
{
    placeFive();
    AllFilesScreen screen(launcher());
    screen.resize(900, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const QStringList before = column(screen, FileListModel::FilesColumn);
    QCOMPARE(screen.searchField()->placeholderText(), QStringLiteral("Type here..."));
    // "three" is the name of one of the five files, so a field that filtered the list would leave
    // a single row.
    QTest::keyClicks(screen.searchField(), QStringLiteral("three"));
    QCOMPARE(screen.searchField()->text(), QStringLiteral("three"));
    QCOMPARE(column(screen, FileListModel::FilesColumn), before);
    QCOMPARE(screen.rowView()->model()->rowCount(), 5);
}

void TestFileScreens::sizesFollowTheWindow()
{
    placeFive();
    QWidget window;
    window.resize(1000, 800);
    // The layout makes the host window the parent of the screen, and the window deletes it at the
    // end of the test; no delete is needed here.
    auto *screen = new AudioFilesScreen(launcher());
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(screen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The sizes follow the window and not the screen, which is smaller by the layout's margins: 30
    // percent of 1000 is 300 and 70 percent of 800 is 560. The placed files are videos, so this
    // audio screen shows its card at full height with an empty list.
    QCOMPARE(screen->searchField()->width(), 300);
    QCOMPARE(screen->searchField()->height(), 35);
    QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("filesCard"))->height(), 560);
    window.resize(1200, 900);
    // The new size may arrive only with later events, so the first value is waited for. 30 percent
    // of 1200 is 360, and 70 percent of 900 is 630.
    QTRY_COMPARE(screen->searchField()->width(), 360);
    QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("filesCard"))->height(), 630);
    // Columns in the proportions 4, 1, 1.
    RowTable *view = screen->rowView();
    // Whole pixels cannot always keep the proportions exactly, so 4 pixels of difference are
    // allowed: with a second column of 150, the first may be 596 to 604 wide.
    QVERIFY(qAbs(view->columnWidth(0) - 4 * view->columnWidth(1)) <= 4);
    QVERIFY(qAbs(view->columnWidth(1) - view->columnWidth(2)) <= 4);
}

void TestFileScreens::everyControlHasAName()
{
    const QStringList files = placeFive();
    VideoFilesScreen screen(launcher());
    screen.resize(900, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // Covers whatever can take the focus, including controls added later. Hidden ones are passed
    // over, and a failure prints the class of the nameless widget.
    for (QWidget *widget : screen.findChildren<QWidget *>()) {
        if (widget->focusPolicy() != Qt::NoFocus && widget->isVisibleTo(&screen))
            QVERIFY2(!widget->accessibleName().isEmpty(), widget->metaObject()->className());
    }
    QCOMPARE(screen.deleteButton()->accessibleName(), QStringLiteral("Delete selected files"));
    screen._toggleFileSelection(files.at(0));

    // The list reads out its cells: title (and whether it is marked), duration, the buttons.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(screen.rowView());
    // A screen reader takes this same path, from the view's interface to its table and on to the
    // cells, so the names are read there and not from the model.
    QVERIFY(table);
    QAccessibleTableInterface *cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->rowCount(), 5);
    const QString title = MediaScanner::titleFromFileName(files.at(0));
    QCOMPARE(cells->cellAt(0, 0)->text(QAccessible::Name), title + QStringLiteral(", marked"));
    QCOMPARE(cells->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("--:--"));
    // The second button's name follows the state of its row: "Unmark" on the marked row 0, "Mark
    // for deletion" on row 1.
    QCOMPARE(cells->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral("Play, Unmark"));
    QCOMPARE(cells->cellAt(1, 2)->text(QAccessible::Name), QStringLiteral("Play, Mark for deletion"));
}

// Supplies the program's entry point for this test class. The moc output is included after it
// because a class with Q_OBJECT that is defined in a .cpp file needs its generated code compiled
// where the definition can be seen.
QUOR_TEST_MAIN_GUI(TestFileScreens)
#include "test_filescreens.moc"
