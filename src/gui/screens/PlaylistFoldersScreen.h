#pragma once

#include "screens/FileListScreen.h"

#include <QStringList>
#include <QWidget>

class RowTable;
class QStandardItemModel;
class QToolButton;

// The playlist folders: one row per sub-folder of the download folder (one per downloaded
// playlist; hidden folders, where downloads keep their unfinished files, are left out), in name
// order. A tap opens the folder's files as a page over the whole window; the row's red bin moves
// the folder with everything inside to the trash.
class PlaylistFoldersScreen : public QWidget
{
    Q_OBJECT

public:
    enum ButtonId { DeleteFolderButton };

    // `files` opens the videos of the folders' pages; the desktop's programs by default.
    explicit PlaylistFoldersScreen(const FileLauncher &files = FileLauncher(), QWidget *parent = nullptr);

    const QStringList &folders() const { return m_folders; }
    RowTable *rowView() const { return m_view; }

    void _loadFolders();
    // Opens a PlaylistFilesScreen for the folder on top of the window, through the navigator.
    void _openFolder(const QString &folder);
    // Moves the folder and everything in it to the desktop's trash and says so ("Moved the folder
    // My Mix to the trash"). Where the trash does not take it, deletes it for good only after a
    // question (default No). One that cannot be deleted stays listed, and a message names it.
    void _deleteFolder(const QString &folder);

private:
    void redraw();
    void removeRow(const QString &folder);

    FileLauncher m_files;
    QStringList m_folders;
    QStandardItemModel *m_model;
    RowTable *m_view;
};

// One playlist folder's videos, as a page of its own over the whole window: a title bar with the
// folder's name and a back control, one row per video with the picture, title and playing time
// read from its tags, and a floating delete button while files are marked.
class PlaylistFilesScreen : public FileListScreen
{
    Q_OBJECT

public:
    PlaylistFilesScreen(const QString &folder, const FileLauncher &files = FileLauncher(), QWidget *parent = nullptr);

    QString folder() const { return m_folder; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *deleteButton() const { return m_delete; }

    // Closes the page and returns to the one below it.
    void goBack();

protected:
    void selectionShown() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeDeleteButton();

    QString m_folder;
    QToolButton *m_back = nullptr;
    QToolButton *m_delete = nullptr;
};
