#pragma once

#include "desktop/FileLauncher.h"

#include "library/MediaFileInfo.h"

#include <QImage>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FileListModel;
class RowTable;

// What the metadata loop stores for one file: its record and, when the record has a picture,
// that picture decoded and scaled for its row.
struct MediaRecord
{
    MediaFileInfo info;
    QImage picture;
};

// The row behaviour that every media library file screen shares: the file list scanned once at
// creation, the records filled by the metadata loop, marking (tap, long press, the row's red bin)
// and deleting the marked files, and opening a file with the system's default application.
// Subclasses lay the rows out and show the delete control of the selection.
class FileListScreen : public QWidget
{
    Q_OBJECT

public:
    // Opens a file with the desktop's program for it (through the screen's FileLauncher).
    void openFile(const QString &path) const;

    enum ButtonId { PlayButton, MarkButton };

    ~FileListScreen() override;

    const QStringList &files() const;
    const QStringList &selection() const;
    std::optional<MediaFileInfo> record(const QString &path) const;
    bool isLoadingMetadata() const { return m_loadingMetadata; }
    RowTable *rowView() const { return m_view; }

    // Marks the file, or unmarks it when it is marked.
    void _toggleFileSelection(const QString &path);
    // Moves every marked file to the desktop's trash and says so ("Moved 3 files to the trash").
    // Files the trash does not take (there is none) are deleted for good only after a question
    // (default No); refused, they stay listed and marked. A file that cannot be deleted stays
    // listed and marked, and a message names it.
    void _deleteSelectedFiles();

Q_SIGNALS:
    void selectionChanged();
    // The metadata loop has stored a record for every listed file and redrawn the rows.
    void metadataLoaded();

protected:
    enum class RecordSource {
        FileName, // title from the file name, no picture, "--:--"
        Tags,     // read from the file by the media metadata reader, off the window's thread
    };

    struct Setup
    {
        QString folder;
        bool folderMustExist = true;
        QStringList extensions; // empty: every file
        RecordSource records = RecordSource::FileName;
        QString placeholderAsset;
        bool placeholderFollowsMark = true;
        bool withPlayButton = true;
        QSize pictureBox{28, 28};
        QSize placeholderSize{28, 28};
        int rowHeight = 56;
        // What an empty list says ("No audio files in ~/Downloads/QUOR"); nothing when empty.
        QString emptyText;
    };

    // `files` opens the listed files.
    FileListScreen(const Setup &setup, const FileLauncher &files, QWidget *parent = nullptr);

    // Scans the folder, shows the rows, then fills the records. Subclasses call it once, at the end
    // of their constructor.
    QCoro::Task<> _loadFiles();
    QCoro::Task<> _loadMetadata();
    // One file's record (MediaFileInfo::fromFileName() when its tags cannot be read).
    QCoro::Task<MediaRecord> getMediaMetadata(const QString &path);

    // Called whenever the selection changes: show the delete control that fits.
    virtual void selectionShown() = 0;

    FileListModel *model() const { return m_model; }

private:
    void onRowTapped(int row);
    void onRowLongPressed(int row);
    void onButtonClicked(int row, int id);
    void announceSelection();

    Setup m_setup;
    FileLauncher m_files;
    FileListModel *m_model;
    RowTable *m_view;
    bool m_loadingMetadata = false;
};
