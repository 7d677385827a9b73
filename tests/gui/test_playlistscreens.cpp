// The playlist folders screen and the playlist files page on the offscreen platform, over real
// folders with videos made by ffmpeg: listing, opening and going back through the navigator,
// deleting folders and files, and the titles, pictures and playing times read from the tags.

#include "Files.h"
#include "LibraryDeletion.h"
#include "Media.h"
#include "RecordingLauncher.h"
#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "base/Console.h"
#include "base/Preferences.h"
#include "library/MediaScanner.h"
#include "screens/PlaylistFoldersScreen.h"
#include "widgets/FileListModel.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/RowTable.h"

#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <sys/fsuid.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Root may delete anything; with an ordinary user's file-system identity, for as long as this
// lives, the folder permissions of a test apply to the test process too.
class OrdinaryUserFiles
{
public:
    // Switches only when the process runs as root. For an ordinary user m_switched stays false and
    // nothing changes, since the folder permissions of a test already apply.
    OrdinaryUserFiles()
        : m_switched(geteuid() == 0)
    {
        // On Linux setfsuid() changes only the identity used for file access, and only for the
        // calling thread. The effective user stays root, which is what allows the switch back
        // later. Work done on other threads meanwhile keeps root's rights.
        if (m_switched)
            setfsuid(65534);
    }
    ~OrdinaryUserFiles()
    {
        // Going back to 0 also restores root's power to pass over file permissions, which later
        // steps and the removal of the temporary folders may need.
        if (m_switched)
            setfsuid(0);
    }
    // A copy would switch back to root in its own destructor, while the scope of the first object
    // still counts on the ordinary identity.
    OrdinaryUserFiles(const OrdinaryUserFiles &) = delete;
    OrdinaryUserFiles &operator=(const OrdinaryUserFiles &) = delete;

private:
    // Remembered from construction, so that the destructor undoes a switch only where one was
    // made.
    bool m_switched;
};

// Runs ffmpeg with the given arguments and blocks until it ends. It returns true only if the
// program finished within 180000 ms (three minutes) with exit code 0. The "-y" overwrites an
// existing output instead of asking, a question nobody could answer here.
bool runFfmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    // waitForFinished() also gives false when the program could not be started, so a machine
    // without ffmpeg ends up here too. With "-loglevel error" the text printed holds just the
    // errors.
    if (!ffmpeg.waitForFinished(180000) || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << ffmpeg.readAllStandardError();
        return false;
    }
    return true;
}

// A long video made cheaply: one small frame per second.
bool makeLongVideo(const QString &path, int seconds)
{
    // At rate=1 the number of frames equals the number of seconds: the 3725 seconds asked for in
    // initTestCase() make 3725 frames of 32x32, still quick to encode.
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=navy:size=32x32:rate=1:duration=%1").arg(seconds), QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
}

// A copy of `video` with `picture` embedded as its cover, as yt-dlp's --embed-thumbnail leaves it.
bool attachCover(const QString &video, const QString &picture, const QString &out)
{
    // Both inputs are mapped whole, so the picture becomes the second video stream, the one
    // "-disposition:v:1" marks as a cover. That numbering holds only if `video` has exactly one
    // video stream of its own. With "-c copy" nothing is encoded again, and the title tag comes
    // along from the first input.
    return runFfmpeg({QStringLiteral("-i"), video, QStringLiteral("-i"), picture, QStringLiteral("-map"),
                      QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c"),
                      QStringLiteral("copy"), QStringLiteral("-disposition:v:1"), QStringLiteral("attached_pic"), out});
}

// Reads the display text of one column from top to bottom through the model, so a test compares
// what the user sees and not the records behind it.
QStringList column(const FileListScreen &screen, int column)
{
    const QAbstractItemModel *model = screen.rowView()->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

// The names as shown in column 0, in row order. Tests set them beside screen.folders() to see that
// the table and the list behind it still agree.
QStringList rowNames(const RowTable *view)
{
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        names << view->model()->index(row, 0).data().toString();
    return names;
}

// A spot on the row itself, 120 pixels in from its left edge and halfway down, in the viewport's
// coordinates. It has to stay off the areas buttonRect() gives, because a click there marks or
// deletes instead of opening.
QPoint rowPoint(RowTable *view, int row)
{
    const QRect rect = view->rowRect(row);
    return QPoint(rect.left() + 120, rect.center().y());
}

// Gives an empty string when the window has no message bar and also when the bar is hidden, so
// comparing with QString() means "no message is on screen".
QString visibleMessage(QWidget *window)
{
    const MessageBar *bar = window->findChild<MessageBar *>();
    return bar && bar->isVisible() ? bar->text() : QString();
}

} // namespace

// The sample files are made once for the whole run, since encoding is slow. The download folder is
// new for each test, which fills it through place() before building a screen, because the screens
// list the folder as they are constructed.
class TestPlaylistScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void foldersScreenListsTheSubFolders();
    void noSubFoldersShowsAnEmptyList_data();
    void noSubFoldersShowsAnEmptyList();
    void deletingAFolderRemovesEverythingInside();
    void aLinkedFolderLosesOnlyItsLink();
    void aFolderThatCannotBeDeletedStays();
    void aDeletedFolderGoesToTheTrash();
    void withoutATrashAFolderIsDeletedOnlyAfterYes_data();
    void withoutATrashAFolderIsDeletedOnlyAfterYes();
    void foldersAndVideosInNameOrderWithoutHiddenFoldersOrDebris();
    void openingAFolderAndGoingBackKeepsTheFoldersList();
    void pageShowsTitlesPicturesAndPlayingTimesFromTheTags();
    void pageListsOnlyTheFoldersVideos_data();
    void pageListsOnlyTheFoldersVideos();
    void floatingDeleteButtonFollowsTheSelection();
    void gesturesOnPlaylistRows();
    void markingAndDeletingWhileTheTagsAreRead();
    void aClosedPageDropsItsResults();

private:
    // The preference set in init() names the parent; the screens look in "QUOR" below it. init()
    // does not create this folder: it comes into being with the first place() or mkpath(), and the
    // "no download folder" case depends on that.
    QString downloadFolder() const { return m_save->filePath(QStringLiteral("QUOR")); }
    // Also takes a path further down, such as "Kept/three.mp4", not just a folder's name.
    QString playlist(const QString &name) const { return QDir(downloadFolder()).filePath(name); }
    void place(const QString &relative, const QString &sample);

    // Filled by initTestCase(); afterwards the tests copy from it or read it for comparison, so
    // what one test does to its copies cannot reach another.
    QTemporaryDir m_samples;
    // Held by pointer so that init() can make a new folder and cleanup() can drop it: destroying a
    // QTemporaryDir removes the directory with its content.
    std::unique_ptr<QTemporaryDir> m_save;
    // The paths the launcher was asked to open, oldest first. init() empties it, so a test sees
    // only its own.
    QStringList m_opened;
    // Opens nothing: notes what the screens would have opened.
    FileLauncher launcher() { return testsupport::recordingLauncher(m_opened); }
};

// Makes the samples in order of need: the cover and lecture.mp4 must exist before attachCover()
// joins them. If a check fails here, Qt Test runs none of the tests, as they would have nothing to
// copy.
void TestPlaylistScreens::initTestCase()
{
    QuorApp::configureApplication(*qApp);
    const QString cover = m_samples.filePath(QStringLiteral("cover.jpg"));
    // 320x180 is four times 80x45, the size the page's picture check expects, so scaling leaves no
    // rounding.
    QVERIFY(makeImage(cover, 320, 180));
    // 125 seconds is 2 * 60 + 5, shown as "2:05". The title differs from the name of the file it
    // is later placed under, so a test can tell which of the two a row shows.
    QVERIFY(makeVideo(m_samples.filePath(QStringLiteral("lecture.mp4")), 125,
                      {.title = QStringLiteral("Evening Lecture"), .withAudio = false, .width = 32, .height = 32}));
    QVERIFY(attachCover(m_samples.filePath(QStringLiteral("lecture.mp4")), cover,
                        m_samples.filePath(QStringLiteral("lecture_cover.mp4"))));
    // The title tag is present but holds only a space. The page has to treat it as missing and
    // fall back to the file name.
    QVERIFY(makeVideo(m_samples.filePath(QStringLiteral("blank.mkv")), 2,
                      {.title = QStringLiteral(" "), .width = 64, .height = 48}));
    // 3725 seconds is 62 * 60 + 5: longer than an hour, to show that the minutes run on to "62:05"
    // and no hours are split off.
    QVERIFY(makeLongVideo(m_samples.filePath(QStringLiteral("long.mp4")), 3725));
    QVERIFY(makeVideo(m_samples.filePath(QStringLiteral("short.webm")), 1, {.width = 64, .height = 48}));
    QVERIFY(makeAudio(m_samples.filePath(QStringLiteral("song.mp3")), 1));
    // Plain text, which under a video's name serves as a file whose tags cannot be read.
    QFile text(m_samples.filePath(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("These are notes, not a video.\n");
}

void TestPlaylistScreens::init()
{
    m_save = std::make_unique<QTemporaryDir>();
    // QTemporaryDir gives access to its owner alone. Group and others must be able to read and
    // enter it, or OrdinaryUserFiles would already be stopped here and not at the folder whose
    // permissions the test has set.
    QVERIFY(QFile::setPermissions(m_save->path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther));
    // The preferences are shared by the whole process, so they have to point at the new folder
    // before a test builds a screen.
    Preferences::instance().setText(QStringLiteral("downloadPath"), m_save->path());
    m_opened.clear();
}

void TestPlaylistScreens::cleanup()
{
    // Makes sure the owner can change the folder before it is removed below. In a test that made
    // no download folder the call fails, and its result is ignored on purpose.
    QFile::setPermissions(downloadFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Reads still running for a closed page finish before the next test.
    QThreadPool::globalInstance()->waitForDone();
    // Finished reads may have left events queued for this thread. They are delivered here, so that
    // none turns up during the next test.
    QCoreApplication::processEvents();
    // Comes last, because it deletes the files that the reads waited for above may still have been
    // using.
    m_save.reset();
}

// Copies a sample to a path below the download folder, creating the folders on the way. The
// sample's type need not match the new name: short.webm is often placed as an ".mp4".
// QFile::copy() does not overwrite, so a path can be placed only once in a test.
void TestPlaylistScreens::place(const QString &relative, const QString &sample)
{
    const QString target = QDir(downloadFolder()).filePath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    QVERIFY2(QFile::copy(m_samples.filePath(sample), target), qPrintable(target));
}

void TestPlaylistScreens::foldersScreenListsTheSubFolders()
{
    place(QStringLiteral("Road Trip/one.mp4"), QStringLiteral("short.webm"));
    place(QStringLiteral("Lectures/two.mp4"), QStringLiteral("short.webm"));
    QVERIFY(QDir().mkpath(playlist(QStringLiteral("Empty one"))));
    place(QStringLiteral("loose.mp4"), QStringLiteral("short.webm"));
    PlaylistFoldersScreen screen(launcher());
    QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Playlist Folders"));
    QStringList names = rowNames(screen.rowView());
    // Compared before sorting, as row n must stand for folders()[n]: other tests take a row number
    // from folders() and click that row's button.
    QCOMPARE(names, [&] {
        QStringList expected;
        for (const QString &path : screen.folders())
            expected << QFileInfo(path).fileName();
        return expected;
    }());
    // Sorted only from here on, so this comparison checks which folders are listed and not their
    // order. "Empty one" counts although it holds no video; loose.mp4 does not, being a file.
    names.sort();
    QCOMPARE(names,
             (QStringList{QStringLiteral("Empty one"), QStringLiteral("Lectures"), QStringLiteral("Road Trip")}));
    // The screen shows the scanner's list as it comes, with no order or filter of its own.
    QCOMPARE(screen.folders(), MediaScanner::listFolders(downloadFolder()));
}

void TestPlaylistScreens::noSubFoldersShowsAnEmptyList_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("no download folder") << false;
    QTest::newRow("only files") << true;
}

// A missing download folder and one without sub-folders must look the same: an empty list with its
// note, no message, and nothing in the log.
void TestPlaylistScreens::noSubFoldersShowsAnEmptyList()
{
    QFETCH(bool, folderExists);
    if (folderExists)
        place(QStringLiteral("loose.mp4"), QStringLiteral("short.webm"));
    // Starts before the screen exists, so that lines logged while the constructor reads the folder
    // are caught too.
    ConsoleCapture console;
    PlaylistFoldersScreen screen(launcher());
    screen.resize(800, 600);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QCOMPARE(screen.rowView()->model()->rowCount(), 0);
    // isVisible() is true only when the window around the label is shown as well, hence the wait
    // for exposure above.
    QVERIFY(screen.findChild<QLabel *>(QStringLiteral("title"))->isVisible());
    auto *note = screen.findChild<QLabel *>(QStringLiteral("emptyListNote"));
    QVERIFY(note && note->isVisible());
    QVERIFY2(note->text().startsWith(QStringLiteral("No playlists in ")), qPrintable(note->text()));
    QCOMPARE(visibleMessage(&screen), QString());
    QVERIFY(console.lines(QStringLiteral("quor")).isEmpty());
}

// The folder holds a hidden file and nested folders, which a deletion covering only the listed
// videos would leave behind. "Kept" shows that the neighbour is not touched.
void TestPlaylistScreens::deletingAFolderRemovesEverythingInside()
{
    place(QStringLiteral("Doomed/one.mp4"), QStringLiteral("short.webm"));
    place(QStringLiteral("Doomed/.hidden"), QStringLiteral("notes.txt"));
    place(QStringLiteral("Doomed/Inner/deeper/two.mp4"), QStringLiteral("short.webm"));
    place(QStringLiteral("Kept/three.mp4"), QStringLiteral("short.webm"));
    PlaylistFoldersScreen screen(launcher());
    screen.resize(800, 600);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // The row is looked up and not assumed; indexOf() gives -1 for a folder that is not listed.
    const int row = int(screen.folders().indexOf(playlist(QStringLiteral("Doomed"))));
    QVERIFY(row >= 0);
    // Taken once the screen is up, so the screen itself is in the list and only a further window,
    // such as a question, would make the later comparison fail.
    const QList<QWidget *> windowsBefore = QApplication::topLevelWidgets();

    RowTable *view = screen.rowView();
    // buttonRect() is in the viewport's coordinates, so the click goes to the viewport and not to
    // the table. Deletion happens within the click, which is why the checks follow without
    // waiting.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->buttonRect(row, 0).center());

    QVERIFY(!QFileInfo::exists(playlist(QStringLiteral("Doomed"))));
    QVERIFY(QFileInfo::exists(playlist(QStringLiteral("Kept/three.mp4"))));
    QCOMPARE(screen.folders(), QStringList{playlist(QStringLiteral("Kept"))});
    QCOMPARE(rowNames(view), QStringList{QStringLiteral("Kept")});
    QCOMPARE(QApplication::topLevelWidgets(), windowsBefore); // no question was asked
    QVERIFY(m_opened.isEmpty());
}

// The link leads to a folder outside the download folder. Deleting through it, instead of deleting
// the link, would take keep.webm along.
void TestPlaylistScreens::aLinkedFolderLosesOnlyItsLink()
{
    place(QStringLiteral("Real/one.mp4"), QStringLiteral("short.webm"));
    QTemporaryDir elsewhere;
    QVERIFY(
        QFile::copy(m_samples.filePath(QStringLiteral("short.webm")), elsewhere.filePath(QStringLiteral("keep.webm"))));
    QVERIFY(QFile::link(elsewhere.path(), playlist(QStringLiteral("Linked"))));
    PlaylistFoldersScreen screen(launcher());
    QCOMPARE(screen.folders().size(), 2);
    screen._deleteFolder(playlist(QStringLiteral("Linked")));
    // isSymLink() looks at the link itself. QFileInfo::exists() follows it, and would also say no
    // for a link left behind with its target gone.
    QVERIFY(!QFileInfo(playlist(QStringLiteral("Linked"))).isSymLink());
    QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("keep.webm"))));
    QCOMPARE(screen.folders(), QStringList{playlist(QStringLiteral("Real"))});
}

void TestPlaylistScreens::aFolderThatCannotBeDeletedStays()
{
    place(QStringLiteral("Stuck/one.mp4"), QStringLiteral("short.webm"));
    place(QStringLiteral("Stuck/two.mp4"), QStringLiteral("short.webm"));
    // Removing a file needs write permission on the folder that holds it. Without that on "Stuck",
    // neither video inside can be removed, although the download folder around it could be
    // changed.
    QVERIFY(QFile::setPermissions(playlist(QStringLiteral("Stuck")),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                      | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    PlaylistFoldersScreen screen(launcher());
    screen.resize(800, 600);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // No trash here: deleting for good is asked for, and agreed to.
    TrashHome noTrash(false);
    MessageBoxAnswer yes(QMessageBox::Yes);
    ConsoleCapture console;
    {
        // Covers the key press alone: changing the permissions back further down needs the owner's
        // or root's identity again.
        OrdinaryUserFiles asUser;
        QTest::keyClick(screen.rowView(), Qt::Key_Delete); // the first row is the current one
    }
    QCOMPARE(yes.questions().size(), 1);
    // Given back before the remaining checks, since a failing check leaves the function at once
    // and the temporary folder must still be removable.
    QVERIFY(QFile::setPermissions(playlist(QStringLiteral("Stuck")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(QFileInfo::exists(playlist(QStringLiteral("Stuck/one.mp4"))));
    QCOMPARE(screen.folders(), QStringList{playlist(QStringLiteral("Stuck"))});
    QCOMPARE(visibleMessage(&screen), QStringLiteral("Could not delete Stuck"));
    QVERIFY(console.contains(QStringLiteral("Error deleting folder: ")));
}

void TestPlaylistScreens::aDeletedFolderGoesToTheTrash()
{
    TrashHome trash;
    QVERIFY(trash.isValid());
    place(QStringLiteral("My Mix/one.mp4"), QStringLiteral("short.webm"));
    place(QStringLiteral("My Mix/Inner/two.mp4"), QStringLiteral("short.webm"));
    place(QStringLiteral("Kept/three.mp4"), QStringLiteral("short.webm"));
    PlaylistFoldersScreen screen(launcher());
    screen.resize(800, 600);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const int row = int(screen.folders().indexOf(playlist(QStringLiteral("My Mix"))));
    QVERIFY(row >= 0);
    // Set to No although no question is expected: if one came up, the folder would stay and
    // questions() would hold one entry, so the test would fail instead of hanging on an open box.
    MessageBoxAnswer answer(QMessageBox::No);

    RowTable *view = screen.rowView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->buttonRect(row, 0).center());

    QCOMPARE(answer.questions().size(), 0);
    QCOMPARE(visibleMessage(&screen), QStringLiteral("Moved the folder My Mix to the trash"));
    QVERIFY(!QFileInfo::exists(playlist(QStringLiteral("My Mix"))));
    QCOMPARE(trash.trashedNames(), QStringList{QStringLiteral("My Mix")});
    // Compares the bytes of a file two levels down, to show that the folder was moved whole and
    // with its inner paths unchanged.
    QCOMPARE(readFile(trash.trashed(QStringLiteral("My Mix/Inner/two.mp4"))),
             readFile(m_samples.filePath(QStringLiteral("short.webm"))));
    QVERIFY(QFileInfo::exists(trash.trashed(QStringLiteral("My Mix/one.mp4"))));
    QCOMPARE(screen.folders(), QStringList{playlist(QStringLiteral("Kept"))});
    QCOMPARE(rowNames(view), QStringList{QStringLiteral("Kept")});
    // A new screen reads the disk again, so this shows that the folder is really gone and not
    // merely taken out of the first screen's list.
    QCOMPARE(PlaylistFoldersScreen().folders(), QStringList{playlist(QStringLiteral("Kept"))});
}

void TestPlaylistScreens::withoutATrashAFolderIsDeletedOnlyAfterYes_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("No keeps it") << int(QMessageBox::No);
    QTest::newRow("Yes deletes it for good") << int(QMessageBox::Yes);
}

void TestPlaylistScreens::withoutATrashAFolderIsDeletedOnlyAfterYes()
{
    QFETCH(int, answer);
    TrashHome noTrash(false);
    QVERIFY(noTrash.isValid());
    place(QStringLiteral("My Mix/one.mp4"), QStringLiteral("short.webm"));
    place(QStringLiteral("Kept/three.mp4"), QStringLiteral("short.webm"));
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    // The current directory becomes an empty folder, so that a file written by mistake to a
    // relative path lands there. The listing of `work` further down must find nothing, hidden
    // files included.
    QVERIFY(QDir::setCurrent(work.path()));
    // Declared after `work`, so it runs first on the way out: the process has left the folder
    // before that is deleted, even when a check ends the test early.
    const auto restore = qScopeGuard([&before] { QDir::setCurrent(before); });
    PlaylistFoldersScreen screen(launcher());
    screen.resize(800, 600);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const QStringList listed = screen.folders();
    MessageBoxAnswer answers{QMessageBox::StandardButton(answer)};
    ConsoleCapture console;

    screen._deleteFolder(playlist(QStringLiteral("My Mix")));

    QCOMPARE(answers.questions().size(), 1);
    QCOMPARE(answers.questions().first().text,
             QStringLiteral("The folder My Mix cannot be moved to the trash. Delete it and everything in it for "
                            "good? This cannot be undone."));
    QVERIFY(answers.questions().first().hasYesAndNo);
    QVERIFY(answers.questions().first().defaultIsNo);
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // After No, the disk, the list and the rows are all as before; after Yes, all three have lost
    // the folder.
    if (answer == QMessageBox::No) {
        QVERIFY(QFileInfo::exists(playlist(QStringLiteral("My Mix/one.mp4"))));
        QCOMPARE(screen.folders(), listed);
        QCOMPARE(rowNames(screen.rowView()).size(), listed.size());
    } else {
        QVERIFY(!QFileInfo::exists(playlist(QStringLiteral("My Mix"))));
        QCOMPARE(screen.folders(), QStringList{playlist(QStringLiteral("Kept"))});
        QCOMPARE(rowNames(screen.rowView()), QStringList{QStringLiteral("Kept")});
    }
    // Neither answer brings up a message, unlike a move to the trash, which reports itself in the
    // message bar.
    QCOMPARE(visibleMessage(&screen), QString());
    QVERIFY(console.lines(QStringLiteral("quor")).isEmpty());
}

// Folders and a folder's videos in name order (letter case ignored, numbers by value); hidden
// folders (a download's work folder ".quor-<id>") and download debris never shown.
void TestPlaylistScreens::foldersAndVideosInNameOrderWithoutHiddenFoldersOrDebris()
{
    // Created out of order, so that a listing in order of creation would fail.
    for (const char *name : {"Mix 10", "mix 2", "Alpha", "Mix 1", ".quor-1700000000000", ".hidden", "beta"})
        QVERIFY(QDir().mkpath(playlist(QString::fromUtf8(name))));
    for (const char *name : {"Part 10.webm", "part 2.webm", "Part 1.mkv", "Next.f137.mp4.ytdl", "Next.temp.mp4",
                             "Next.mp4.part", "Next.webm.part-Frag4"})
        place(QStringLiteral("Mix 10/") + QString::fromUtf8(name), QStringLiteral("short.webm"));
    PlaylistFoldersScreen screen(launcher());
    // Numbers count by value, so 1, 2, 10. Compared letter by letter, "Mix 10" would come before
    // "mix 2". Of the seven folders made, the two that begin with a dot are left out.
    QCOMPARE(rowNames(screen.rowView()),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Mix 1"),
                          QStringLiteral("mix 2"), QStringLiteral("Mix 10")}));
    QCOMPARE(screen.folders().size(), 5);
    PlaylistFilesScreen page(playlist(QStringLiteral("Mix 10")), launcher());
    QStringList names;
    for (const QString &path : page.files())
        names << QFileInfo(path).fileName();
    QCOMPARE(
        names,
        (QStringList{QStringLiteral("Part 1.mkv"), QStringLiteral("part 2.webm"), QStringLiteral("Part 10.webm")}));
    QTRY_VERIFY_WITH_TIMEOUT(!page.isLoadingMetadata(), 60000);
}

void TestPlaylistScreens::openingAFolderAndGoingBackKeepsTheFoldersList()
{
    place(QStringLiteral("Road Trip/one.webm"), QStringLiteral("short.webm"));
    place(QStringLiteral("Lectures/two.webm"), QStringLiteral("short.webm"));
    QWidget window;
    window.resize(1000, 700);
    auto *navigator = new Navigator;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    // Screens find the navigator through this key, which belongs to the application and not to the
    // window. It must be set before a folder is opened.
    QuorApp::navigatorKey().install(navigator);
    // The dashboard: a sidebar stand-in beside the folders screen.
    auto *dashboard = new QWidget;
    auto *row = new QHBoxLayout(dashboard);
    row->addWidget(new QLabel(QStringLiteral("sidebar")));
    auto *folders = new PlaylistFoldersScreen;
    row->addWidget(folders, 1);
    navigator->push(dashboard);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // QApplication::focusWidget() is null while no window is active, so the focus checks below
    // depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QStringList listed = folders->folders();
    const int tapped = int(listed.indexOf(playlist(QStringLiteral("Lectures"))));

    RowTable *view = folders->rowView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowPoint(view, tapped));
    auto *page = qobject_cast<PlaylistFilesScreen *>(navigator->currentScreen());
    QVERIFY(page);
    QCOMPARE(page->folder(), playlist(QStringLiteral("Lectures")));
    QCOMPARE(page->geometry(), navigator->rect()); // over the whole window, sidebar included
    QVERIFY(!dashboard->isVisible());
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Lectures"));
    QTRY_VERIFY(!page->isLoadingMetadata());
    QCOMPARE(column(*page, FileListModel::FilesColumn), QStringList{QStringLiteral("two")});

    // A playlist that finishes meanwhile shows up at the next visit, not on return.
    place(QStringLiteral("New One/three.webm"), QStringLiteral("short.webm"));
    // Turns null when the page is deleted, which lets the test check that going back really
    // destroys it. That is waited for, as it need not happen within the click.
    QPointer<PlaylistFilesScreen> guard(page);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QCOMPARE(navigator->currentScreen(), dashboard);
    QVERIFY(folders->isVisible());
    // Still the two folders listed at the start: "New One" is on the disk by now, but returning
    // does not read the folder again.
    QCOMPARE(folders->folders(), listed);
    QCOMPARE(view->model()->rowCount(), listed.size());
    QTRY_VERIFY(guard.isNull());
    QTRY_COMPARE(QApplication::focusWidget(), view);

    // The keyboard way: Enter opens the current folder, Escape returns.
    view->setFocus();
    // Makes the first row current, whichever row was tapped before, so the page opened must be
    // that of listed.first().
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClick(view, Qt::Key_Return);
    page = qobject_cast<PlaylistFilesScreen *>(navigator->currentScreen());
    QVERIFY(page);
    QCOMPARE(page->folder(), listed.first());
    QCOMPARE(QApplication::focusWidget(), page->rowView()); // the keyboard lands on the rows
    // Moves the focus off the rows, to show that Escape also goes back from another control of the
    // page.
    page->backButton()->setFocus();
    QTest::keyClick(page->backButton(), Qt::Key_Escape);
    QCOMPARE(navigator->currentScreen(), dashboard);
    QCOMPARE(folders->folders(), listed);
    // The key outlives this function, while the navigator is deleted along with `window`.
    QuorApp::navigatorKey().install(nullptr);
}

void TestPlaylistScreens::pageShowsTitlesPicturesAndPlayingTimesFromTheTags()
{
    place(QStringLiteral("Mix/Evening_Lecture_File.mp4"), QStringLiteral("lecture_cover.mp4"));
    place(QStringLiteral("Mix/Blank_Title.mkv"), QStringLiteral("blank.mkv"));
    place(QStringLiteral("Mix/Long_Video.mp4"), QStringLiteral("long.mp4"));
    place(QStringLiteral("Mix/Broken_File.mp4"), QStringLiteral("notes.txt"));
    place(QStringLiteral("Mix/Plain.webm"), QStringLiteral("short.webm"));
    PlaylistFilesScreen page(playlist(QStringLiteral("Mix")), launcher());
    FileListModel *model = qobject_cast<FileListModel *>(page.rowView()->model());
    // Both spies are attached before the test lets an event loop run, and the check below confirms
    // that loading is still under way, so no signal has been missed.
    QSignalSpy redraws(model, &QAbstractItemModel::dataChanged);
    QSignalSpy loaded(&page, &FileListScreen::metadataLoaded);
    const int rows = 5;
    QCOMPARE(page.files().size(), rows);

    // The rows are there from the start, with their placeholders while the tags are read.
    QVERIFY(page.isLoadingMetadata());
    QCOMPARE(column(page, FileListModel::FilesColumn), QStringList(rows, QStringLiteral("Unknown")));
    QCOMPARE(column(page, FileListModel::DurationColumn), QStringList(rows, QStringLiteral("--:--")));

    // Records are read in list order; one that is in while the loop still runs is not shown yet.
    QVERIFY(QTest::qWaitFor([&] { return page.record(page.files().first()).has_value() || !page.isLoadingMetadata(); },
                            60000));
    // The wait above also ends when loading is complete, which may happen on a fast machine. The
    // half-loaded state can be checked only if it is still there; otherwise this part is passed
    // over.
    if (page.isLoadingMetadata()) {
        QVERIFY(!page.record(page.files().last()));
        QCOMPARE(column(page, FileListModel::FilesColumn), QStringList(rows, QStringLiteral("Unknown")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 60000);
    // The model announces the change once for the whole list and not once per record, so rows do
    // not change one after another under the user's eyes.
    QCOMPARE(redraws.size(), 1); // one redraw, after the last file
    QVERIFY(!page.isLoadingMetadata());

    struct Expected
    {
        QString title;
        QString duration;
        bool picture;
    };
    // Keyed by file name, so the table does not depend on the order of the rows. Where no usable
    // title was read, the name without its extension is shown with underscores as spaces:
    // "Blank_Title.mkv" gives "Blank Title". The unreadable file also keeps "--:--" as its time.
    const QHash<QString, Expected> expected{
        {QStringLiteral("Evening_Lecture_File.mp4"), {QStringLiteral("Evening Lecture"), QStringLiteral("2:05"), true}},
        {QStringLiteral("Blank_Title.mkv"), {QStringLiteral("Blank Title"), QStringLiteral("0:02"), false}},
        {QStringLiteral("Long_Video.mp4"), {QStringLiteral("Long Video"), QStringLiteral("62:05"), false}},
        {QStringLiteral("Broken_File.mp4"), {QStringLiteral("Broken File"), QStringLiteral("--:--"), false}},
        {QStringLiteral("Plain.webm"), {QStringLiteral("Plain"), QStringLiteral("0:01"), false}},
    };
    for (int row = 0; row < rows; ++row) {
        const QString path = page.files().at(row);
        const Expected want = expected.value(QFileInfo(path).fileName());
        QCOMPARE(model->index(row, FileListModel::FilesColumn).data().toString(), want.title);
        QCOMPARE(model->index(row, FileListModel::DurationColumn).data().toString(), want.duration);
        QCOMPARE(page.record(path)->picture.has_value(), want.picture);
        QCOMPARE(!model->picture(path).isNull(), want.picture);
        const QPixmap shown = model->index(row, 0).data(Qt::DecorationRole).value<QPixmap>();
        if (want.picture) {
            // The cover itself, scaled to the row's picture box.
            QCOMPARE(shown.cacheKey(), model->picture(path).cacheKey());
            // The 320x180 cover shrunk by four. The size is taken in logical pixels, so the
            // screen's pixel ratio does not matter.
            QCOMPARE(shown.deviceIndependentSize().toSize(), QSize(80, 45));
        } else {
            QCOMPARE(shown.deviceIndependentSize().toSize(), QSize(30, 30)); // the grey video icon
        }
    }
    // The placeholder stays grey on a marked row.
    const int plainRow = int(page.files().indexOf(playlist(QStringLiteral("Mix/Plain.webm"))));
    // Equal cache keys before and after marking mean that the very same pixmap is served, and not
    // one tinted anew for the marked row.
    const QPixmap before = model->index(plainRow, 0).data(Qt::DecorationRole).value<QPixmap>();
    page._toggleFileSelection(page.files().at(plainRow));
    QCOMPARE(model->index(plainRow, 0).data(Qt::DecorationRole).value<QPixmap>().cacheKey(), before.cacheKey());
}

// The names in "listed" must be in plain sorted order, where capitals come first, because the test
// sorts what the page gives before comparing.
void TestPlaylistScreens::pageListsOnlyTheFoldersVideos_data()
{
    QTest::addColumn<QStringList>("content");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("only audio") << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.MP3")} << QStringList{};
    QTest::newRow("videos beside audio, a sub-folder and a partial download")
        << QStringList{QStringLiteral("a.mp3"), QStringLiteral("Clip.MKV"), QStringLiteral("Inner/inner.mp4"),
                       QStringLiteral("part.mp4.part"), QStringLiteral("movie.webm")}
        << QStringList{QStringLiteral("Clip.MKV"), QStringLiteral("movie.webm")};
    QTest::newRow("folder gone") << QStringList{} << QStringList{};
}

void TestPlaylistScreens::pageListsOnlyTheFoldersVideos()
{
    QFETCH(QStringList, content);
    QFETCH(QStringList, listed);
    // Everything that is not named as an mp3 gets a real video. So "part.mp4.part" is left out for
    // its name and not for unreadable content, while "Clip.MKV" shows that an extension in
    // capitals counts. With no content the folder is never made.
    for (const QString &name : content)
        place(QStringLiteral("List/") + name,
              name.endsWith(QLatin1String("mp3"), Qt::CaseInsensitive) ? QStringLiteral("song.mp3")
                                                                       : QStringLiteral("short.webm"));
    ConsoleCapture console;
    PlaylistFilesScreen page(playlist(QStringLiteral("List")), launcher());
    page.resize(800, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QStringList names;
    for (const QString &path : page.files())
        names << QFileInfo(path).fileName();
    names.sort();
    QCOMPARE(names, listed);
    QTRY_VERIFY(!page.isLoadingMetadata());
    QCOMPARE(visibleMessage(&page), QString());
    QVERIFY(console.lines(QStringLiteral("quor")).isEmpty());
}

void TestPlaylistScreens::floatingDeleteButtonFollowsTheSelection()
{
    for (const char *name : {"a.webm", "b.webm", "c.webm", "d.webm"})
        place(QStringLiteral("Trip/") + QLatin1String(name), QStringLiteral("short.webm"));
    PlaylistFilesScreen page(playlist(QStringLiteral("Trip")), launcher());
    page.resize(800, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QStringList files = page.files();
    RowTable *view = page.rowView();
    QToolButton *button = page.deleteButton();
    // Clicks the mark button of a row. The same click marks and unmarks, and the place is looked
    // up each time because rows move once files are deleted.
    auto bin = [&](int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->buttonRect(row, FileListScreen::MarkButton).center());
    };

    QVERIFY(!button->isVisible());
    bin(1);
    QVERIFY(button->isVisible());
    // In the lower right corner, above the rows.
    QCOMPARE(button->geometry().right(), page.width() - 16 - 1);
    // QRect::bottom() is the last pixel inside, hence the extra 1: in a page 600 high with a
    // margin of 16 it is 583.
    QCOMPARE(button->geometry().bottom(), page.height() - 16 - 1);
    // Rows 1 and 3 are now marked. Unmarking row 1 leaves one mark and the button stays; unmarking
    // row 3 as well hides it.
    bin(3);
    bin(1);
    QVERIFY(button->isVisible());
    bin(3);
    QVERIFY(!button->isVisible());

    bin(0);
    bin(2);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!button->isVisible());
    // `files` is the list from before the deletion, so its indexes still name the old rows: 0 and
    // 2 are gone, 1 and 3 remain in their order.
    QCOMPARE(page.files(), (QStringList{files.at(1), files.at(3)}));
    QVERIFY(!QFileInfo::exists(files.at(0)) && !QFileInfo::exists(files.at(2)));
    QVERIFY(QFileInfo::exists(files.at(1)) && QFileInfo::exists(files.at(3)));
}

void TestPlaylistScreens::gesturesOnPlaylistRows()
{
    for (const char *name : {"a.webm", "b.webm", "c.webm"})
        place(QStringLiteral("Trip/") + QLatin1String(name), QStringLiteral("short.webm"));
    PlaylistFilesScreen page(playlist(QStringLiteral("Trip")), launcher());
    page.resize(800, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QStringList files = page.files();
    RowTable *view = page.rowView();
    QVERIFY(view->buttonRect(0, FileListScreen::PlayButton).isEmpty()); // no play button here
    QVERIFY(!view->horizontalHeader()->isVisible());

    // With nothing marked, a short tap opens the video.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowPoint(view, 2));
    QCOMPARE(m_opened, QStringList{files.at(2)});
    // The button stays down until the row is marked: holding is what marks it, and QTRY_COMPARE
    // keeps events running until the hold has lasted long enough.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rowPoint(view, 0));
    QTRY_COMPARE(page.selection(), QStringList{files.at(0)});
    // The release that ends the hold must not count as a tap, which would unmark the row or open
    // the file.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowPoint(view, 0));
    // As long as something is marked, a short tap marks a further row instead of opening it, so
    // m_opened still has its one entry.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowPoint(view, 1));
    QCOMPARE(page.selection(), (QStringList{files.at(0), files.at(1)}));
    QCOMPARE(m_opened, QStringList{files.at(2)});
    QVERIFY(page.deleteButton()->isVisible());
    // Every control of the page says what it does.
    QCOMPARE(page.backButton()->accessibleName(), QStringLiteral("Back"));
    QCOMPARE(page.deleteButton()->accessibleName(), QStringLiteral("Delete selected files"));
    // The text follows the state of the row: row 0 was marked by the hold, row 2 was only opened.
    QCOMPARE(view->model()->index(0, 2).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Unmark"));
    QCOMPARE(view->model()->index(2, 2).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Mark for deletion"));
}

void TestPlaylistScreens::markingAndDeletingWhileTheTagsAreRead()
{
    for (const char *name : {"a.mp4", "b.mkv", "c.mp4", "d.webm"})
        place(QStringLiteral("Busy/") + QLatin1String(name),
              QLatin1String(name).endsWith(QLatin1String("mkv"))        ? QStringLiteral("blank.mkv")
                  : QLatin1String(name).endsWith(QLatin1String("webm")) ? QStringLiteral("short.webm")
                                                                        : QStringLiteral("lecture_cover.mp4"));
    PlaylistFilesScreen page(playlist(QStringLiteral("Busy")), launcher());
    QSignalSpy loaded(&page, &FileListScreen::metadataLoaded);
    const QStringList files = page.files();
    QVERIFY(page.isLoadingMetadata());
    // Before any record has arrived: mark the first and the third, and delete them.
    page._toggleFileSelection(files.at(0));
    page._toggleFileSelection(files.at(2));
    // No events have run since the page was built, so no record has reached it and the deletion
    // meets a list that is still being read.
    page._deleteSelectedFiles();
    QCOMPARE(page.files(), (QStringList{files.at(1), files.at(3)}));

    // Loading must still come to its end, and report it once, although two of the files it started
    // with are gone.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 60000);
    QVERIFY(page.record(files.at(1)) && page.record(files.at(3)));
    // Deleted files have no record, even if one of them was already being read when it was
    // removed.
    QVERIFY(!page.record(files.at(0)) && !page.record(files.at(2)));
    QCOMPARE(column(page, FileListModel::FilesColumn).contains(QStringLiteral("Unknown")), false);
}

void TestPlaylistScreens::aClosedPageDropsItsResults()
{
    for (int i = 0; i < 6; ++i)
        place(QStringLiteral("Gone/%1.mp4").arg(i), QStringLiteral("lecture_cover.mp4"));
    // Made on the heap so that it can be deleted in the middle of its reads, as happens when a
    // page is closed early.
    auto *page = new PlaylistFilesScreen(playlist(QStringLiteral("Gone")), launcher());
    // The spy keeps its count after the page is gone, so it can still be asked at the end.
    QSignalSpy loaded(page, &FileListScreen::metadataLoaded);
    QVERIFY(page->isLoadingMetadata());
    delete page;
    // The read in flight ends on its pool thread; its result reaches no screen.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // A second round, for events that were posted only while the first was being handled.
    QCoreApplication::processEvents();
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

QUOR_TEST_MAIN_GUI(TestPlaylistScreens)
#include "test_playlistscreens.moc"
