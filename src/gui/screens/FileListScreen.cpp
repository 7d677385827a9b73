/*
 * Lists the files of one folder as rows, gives each a record, and opens, marks or deletes them.
 * `_loadFiles()` fills the `FileListModel` and then awaits `_loadMetadata()`, which stores the
 * records one after another. Row signals arrive with a row number, which the handlers turn into a
 * path before they open or mark the file. List, records and marks live in the model, and each
 * change of the marks here ends in `announceSelection()`. The screen can be destroyed while a
 * record is read or the deletion question is open, so both places test a `QPointer` before they
 * touch members again.
 */
#include "screens/FileListScreen.h"

#include "base/BackgroundTask.h"
#include "base/Console.h"
#include "library/LibraryTrash.h"
#include "library/MediaMetadata.h"
#include "library/MediaScanner.h"
#include "style/Theme.h"
#include "widgets/EmptyListNote.h"
#include "widgets/FileListModel.h"
#include "widgets/MediaRowDelegate.h"
#include "widgets/RowTable.h"
#include "widgets/utils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorofuture.h>

namespace {

// The cover picture, decoded and scaled down for its row (twice the box, for sharp screens).
QImage rowPicture(const QByteArray &bytes, QSize box)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize limit = box * 2;
    const QSize natural = reader.size();
    // Scaling inside the reader spares decoding a large cover at full size. With a 28x28 box the
    // limit is 56x56, so a 1000x500 cover comes out as 56x28; a smaller one keeps its size.
    if (natural.isValid() && (natural.width() > limit.width() || natural.height() > limit.height()))
        reader.setScaledSize(natural.scaled(limit, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Catches formats that cannot tell their size before decoding, where the step above was
    // skipped. Bytes that are no picture give a null image, which is returned as it is.
    if (!image.isNull() && (image.width() > limit.width() || image.height() > limit.height()))
        image = image.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Runs on a background thread, so it works on its arguments alone and yields a `QImage`, which,
// unlike a `QPixmap`, may be made outside the GUI thread.
MediaRecord readRecord(const QString &path, QSize box)
{
    MediaRecord record;
    record.info = MediaMetadata::fileInfo(path);
    if (record.info.picture)
        record.picture = rowPicture(*record.info.picture, box);
    return record;
}

// The question asked before files that the trash did not take are deleted for good.
QString permanentDeletionQuestion(const QStringList &paths)
{
    // One file is named, several are counted: "song.mp3 cannot be moved to the trash. Delete it
    // for good?" against "3 files cannot be moved to the trash. Delete them for good?".
    const QString what = paths.size() == 1
        ? QFileInfo(paths.first()).fileName() + QStringLiteral(" cannot be moved to the trash. Delete it")
        : QStringLiteral("%1 files cannot be moved to the trash. Delete them").arg(paths.size());
    return what + QStringLiteral(" for good? This cannot be undone.");
}

} // namespace

void FileListScreen::openFile(const QString &path) const
{
    m_files.openFile(path);
}

// Builds the model and the view but does not load: `_loadFiles()` reaches the pure virtual
// `selectionShown()` at once, which has no body to run until the subclass is under construction.
FileListScreen::FileListScreen(const Setup &setup, const FileLauncher &files, QWidget *parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_files(files)
{
    QList<RowTable::RowButton> buttons;
    FileListModel::Look look;
    look.placeholderAsset = setup.placeholderAsset;
    look.placeholderSize = setup.placeholderSize;
    look.placeholderFollowsMark = setup.placeholderFollowsMark;
    look.pictureSize = setup.pictureBox;
    if (setup.withPlayButton) {
        buttons << RowTable::RowButton{PlayButton,     QStringLiteral("assets/icons/library_play.svg"),
                                       Theme::inkSoft, QStringLiteral("Play"),
                                       QString(),      QKeySequence(Qt::CTRL | Qt::Key_Return)};
        look.buttonNames << QStringLiteral("Play");
        look.markedButtonNames << QStringLiteral("Play");
    }
    buttons << RowTable::RowButton{MarkButton,
                                   QStringLiteral("assets/icons/delete.svg"),
                                   Theme::danger,
                                   QStringLiteral("Mark for deletion"),
                                   QStringLiteral("Unmark"),
                                   QKeySequence(Qt::Key_Delete)};
    look.buttonNames << QStringLiteral("Mark for deletion");
    look.markedButtonNames << QStringLiteral("Unmark");

    m_model = new FileListModel(look, this);
    // Made without a parent; the subclass puts it into a layout, which gives it one.
    m_view = new RowTable;
    m_view->setModel(m_model);
    m_view->setItemDelegate(new MediaRowDelegate(m_view));
    m_view->setPictureBox(setup.pictureBox);
    m_view->setRowHeight(setup.rowHeight);
    if (!setup.emptyText.isEmpty())
        new EmptyListNote(m_view, setup.emptyText);
    m_view->setRowButtons(buttons);
    m_view->setColumnParts({4, 1, 1});
    m_view->setAccessibleDescription(
        QStringLiteral("Enter opens the file, or marks it while files are marked. Space or Delete marks it. "
                       "Ctrl+Enter plays it."));
    // Enter and a double-click are taps too, Space a long press.
    for (auto tap : {&RowTable::rowTapped, &RowTable::rowActivated})
        connect(m_view, tap, this, &FileListScreen::onRowTapped);
    connect(m_view, &RowTable::rowLongPressed, this, &FileListScreen::onRowLongPressed);
    connect(m_view, &RowTable::spacePressed, this, &FileListScreen::onRowLongPressed);
    connect(m_view, &RowTable::buttonClicked, this, &FileListScreen::onButtonClicked);
}

FileListScreen::~FileListScreen() = default;

const QStringList &FileListScreen::files() const
{
    return m_model->files();
}

const QStringList &FileListScreen::selection() const
{
    return m_model->selection();
}

std::optional<MediaFileInfo> FileListScreen::record(const QString &path) const
{
    return m_model->record(path);
}

QCoro::Task<> FileListScreen::_loadFiles()
{
    // Stays empty when the folder is required but missing, so the screen shows an empty list
    // instead of scanning.
    QStringList files;
    if (!m_setup.folderMustExist || QFileInfo(m_setup.folder).isDir())
        files = MediaScanner::listFiles(m_setup.folder, m_setup.extensions);
    m_model->setFiles(files);
    announceSelection();
    // Nothing follows this wait, so no member is touched if the screen went away meanwhile.
    co_await _loadMetadata();
}

QCoro::Task<> FileListScreen::_loadMetadata()
{
    // Lives in the coroutine's frame, so it can still be asked after the screen is destroyed.
    QPointer<FileListScreen> self(this);
    m_loadingMetadata = true;
    // The list as it is now; files deleted while the loop runs are skipped, and a record that
    // arrives for one is dropped.
    const QStringList files = m_model->files();
    for (const QString &path : files) {
        if (!m_model->contains(path) || m_model->hasRecord(path))
            continue;
        // This branch does not wait, so with `FileName` records the whole loop finishes before
        // `_loadFiles()` returns to its caller.
        if (m_setup.records == RecordSource::FileName) {
            m_model->storeRecord(path, MediaFileInfo::fromFileName(path));
            continue;
        }
        // `path` refers into the local `files`, which outlives the wait, so the reference handed
        // over stays valid even if the model's list changes.
        MediaRecord record = co_await getMediaMetadata(path);
        if (!self)
            co_return; // the screen was closed: the rest is dropped
        if (m_model->contains(path))
            m_model->storeRecord(path, record.info, record.picture);
    }
    // Cleared before the signal, so a slot that asks `isLoadingMetadata()` gets false. With
    // `FileName` records the signal comes during `_loadFiles()` itself; whoever connects later has
    // to ask that method instead.
    m_loadingMetadata = false;
    m_model->announceRecords();
    Q_EMIT metadataLoaded();
}

QCoro::Task<MediaRecord> FileListScreen::getMediaMetadata(const QString &path)
{
    if (m_setup.records == RecordSource::FileName)
        co_return MediaRecord{MediaFileInfo::fromFileName(path), QImage()};
    // Copied before the wait. The task captures copies and not `this`, because the read may still
    // be running when the screen is destroyed.
    const QSize box = m_setup.pictureBox;
    auto read = [path, box] { return readRecord(path, box); };
    QFuture<MediaRecord> future = runInBackground(std::move(read));
    // An exception thrown by the read comes out of this wait. It ends in the record made from the
    // file name, so one unreadable file does not stop the loop.
    try {
        MediaRecord record = co_await future;
        co_return record;
    } catch (const std::exception &) {
    }
    co_return MediaRecord{MediaFileInfo::fromFileName(path), QImage()};
}

void FileListScreen::_toggleFileSelection(const QString &path)
{
    m_model->toggleSelection(path);
    announceSelection();
}

// Sorts the marked files first and changes the model last, so the selection being looped over
// stays put. Say a goes to the trash, b has vanished and c is refused: `gone` is a and b,
// `untrashed` is c, `trashed` is 1. After No, c stays listed and marked; after Yes and a
// successful deletion it joins `gone`. Both ways the message is "Moved 1 file to the trash".
void FileListScreen::_deleteSelectedFiles()
{
    QStringList gone;      // out of the list: in the trash, deleted, or already gone
    QStringList untrashed; // still there: the trash did not take them
    int trashed = 0;
    for (const QString &path : m_model->selection()) {
        if (LibraryTrash::moveToTrash(path)) {
            ++trashed;
            gone << path;
        } else if (!LibraryTrash::exists(path)) {
            gone << path;
        } else {
            untrashed << path;
        }
    }
    QStringList kept = untrashed; // listed and marked still: refused, or not deletable
    QStringList failed;
    QPointer<FileListScreen> self(this);
    // With nothing refused by the trash, the left side is false and no question appears.
    const bool agreed = !untrashed.isEmpty() && confirmPermanentDeletion(this, permanentDeletionQuestion(untrashed));
    if (!self)
        return; // closed while the question was open
    if (agreed) {
        // From here a file is kept only if its own deletion fails.
        kept.clear();
        for (const QString &path : std::as_const(untrashed)) {
            QString error;
            if (LibraryTrash::deleteForGood(path, &error)) {
                gone << path;
                continue;
            }
            kept << path;
            failed << QFileInfo(path).fileName();
            consoleLine(QStringLiteral("Error deleting file: ") + QDir::toNativeSeparators(path) + QStringLiteral(": ")
                        + error);
        }
    }
    for (const QString &path : std::as_const(gone))
        m_model->removeRecord(path);
    m_model->removeFiles(gone);
    // Replaces the old marks; an empty `kept` clears them all.
    m_model->setSelection(kept);
    announceSelection();
    // A failure takes precedence over the trash count. When files were only deleted for good or
    // were gone already, no message appears.
    if (!failed.isEmpty())
        showMessage(this, QStringLiteral("Could not delete ") + failed.join(QStringLiteral(", ")));
    else if (trashed > 0)
        showMessage(this,
                    trashed == 1 ? QStringLiteral("Moved 1 file to the trash")
                                 : QStringLiteral("Moved %1 files to the trash").arg(trashed));
}

void FileListScreen::onRowTapped(int row)
{
    const QString path = m_model->pathAt(row);
    if (path.isEmpty())
        return;
    // While anything is marked a tap marks or unmarks, and once the last mark is taken away it
    // opens files again.
    if (m_model->selection().isEmpty())
        openFile(path);
    else
        _toggleFileSelection(path);
}

void FileListScreen::onRowLongPressed(int row)
{
    const QString path = m_model->pathAt(row);
    if (!path.isEmpty())
        _toggleFileSelection(path);
}

void FileListScreen::onButtonClicked(int row, int id)
{
    const QString path = m_model->pathAt(row);
    if (path.isEmpty())
        return;
    // Play opens the file even while others are marked, unlike a tap on the row.
    if (id == PlayButton)
        openFile(path);
    else if (id == MarkButton)
        _toggleFileSelection(path);
}

void FileListScreen::announceSelection()
{
    // The subclass updates its delete control first, so slots of the signal find it matching the
    // marks.
    selectionShown();
    Q_EMIT selectionChanged();
}
