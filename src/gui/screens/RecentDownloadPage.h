#pragma once

#include "widgets/RowActions.h"
#include "widgets/RowTable.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ThumbnailCache;
class DownloadFilter;
class DownloadListModel;
class DownloadManager;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

// The "Recents" screen: every download of the application's engine, newest first, with its
// thumbnail, title, playing time, quality and status or progress. A tap selects a download; the
// tool buttons pause, resume, stop or delete the selected one. The screen is a view: it is made
// afresh on each visit and shows the engine that the main window owns.
//
// The search field and the filter button's status menu narrow the rows shown (DownloadFilter). A
// row's menu (its "more" button, a right-click or the menu key) opens, shows, copies, retries or
// removes its download (RowActions); a double-click or Enter on a completed row opens its file,
// Space pauses or resumes the selected download, and Delete removes it like the bin. The list is a
// RowTable, which moves and frames the keyboard's row.
class RecentDownloadPage : public QWidget
{
    Q_OBJECT

public:
    // `files` opens a download's file and shows it in its folder; the rows' pictures come from
    // `thumbnails`.
    RecentDownloadPage(DownloadManager *manager, const FileLauncher &files, ThumbnailCache &thumbnails,
                       std::function<void(const std::optional<QString> &)> onDownloadSelected,
                       QWidget *parent = nullptr);

    DownloadManager *downloadManager() const { return m_manager; }
    std::optional<QString> selectedId() const { return _selectedId; }

    void downloadVideo(const QString &url);
    void selectDownload(const std::optional<QString> &id);
    void pauseDownload(const QString &id);
    void resumeDownload(const QString &id);
    void cancelDownload(const QString &id);
    void deleteDownload(const QString &id);
    // The row menu of a download, opened at a point of the screen; it is also rowMenu() until it
    // closes.
    void openRowMenu(const QString &id, const QPoint &globalPos);
    QMenu *rowMenu() const;
    // The filter button's menu of statuses.
    QMenu *filterMenu() const { return m_filterMenu; }

    RowTable *table() const { return m_table; }
    DownloadListModel *model() const { return m_model; }
    // What the table shows of model().
    DownloadFilter *filter() const { return m_filter; }
    // Over the table while it shows no row: "No downloads yet. ..." when the list is empty, "No
    // downloads match" while a search or filter hides every row.
    QLabel *noMatchLabel() const { return m_noMatch; }
    static constexpr char emptyListText[] = "No downloads yet. Copy a link and press Paste Link.";
    static constexpr char noMatchText[] = "No downloads match";
    QLineEdit *searchField() const { return m_search; }
    // The download whose row the keyboard is on (framed), while the keyboard moved last in the
    // table and the table has the focus; empty otherwise.
    QString keyboardRowId() const;
    // The tool buttons by accessible name: "Pause", "Resume", "Stop", "Delete", "Filter".
    QToolButton *toolButton(const QString &name) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildSecondBar();
    QToolButton *_buildToolIcon(const QString &name, const QString &iconPath,
                                std::function<void(const QString &)> action);
    QToolButton *_buildToolFilterIcon(std::function<void()> action);
    void refreshToolButtons();
    // Repaints the squares of the rows on screen that show the picture at `url`.
    void showThumbnail(const QString &url);
    // The id of a row of the table (which shows filter()).
    QString idOfRow(const QModelIndex &index) const;
    void refreshNoMatch();
    void filterChanged();
    // The table's row of the selected download, or -1 (none, or hidden by the filter).
    int selectedRow() const;
    // A double-click on a row, or Enter: selects it, and opens a completed download's file.
    void activateRow(int row, int column);
    // Space: pauses the selected download while it runs, resumes it when it does not.
    void pauseOrResumeSelected();

    DownloadManager *m_manager;
    std::function<void(const std::optional<QString> &)> m_onDownloadSelected;
    std::optional<QString> _selectedId;
    DownloadListModel *m_model;
    DownloadFilter *m_filter;
    RowActions m_actions;
    RowTable *m_table;
    QLabel *m_noMatch = nullptr;
    QMenu *m_filterMenu = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_card = nullptr;
    QList<QToolButton *> m_tools;
    QPointer<QMenu> m_rowMenu;
};
