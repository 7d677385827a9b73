#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class DownloadListModel;
class DownloadManager;
class QLineEdit;
class QTableView;
class QToolButton;

// The "Recents" screen: every download of the application's engine, newest first, with its
// thumbnail, title, playing time, quality and status or progress. A tap selects a download; the
// tool buttons pause, resume, stop or delete the selected one. The screen is a view: it is made
// afresh on each visit and shows the engine that the main window owns.
class RecentDownloadPage : public QWidget
{
    Q_OBJECT

public:
    RecentDownloadPage(DownloadManager *manager, std::function<void(const std::optional<QString> &)> onDownloadSelected,
                       QWidget *parent = nullptr);

    DownloadManager *downloadManager() const { return m_manager; }
    std::optional<QString> selectedId() const { return _selectedId; }

    void downloadVideo(const QString &url);
    void selectDownload(const std::optional<QString> &id);
    void pauseDownload(const QString &id);
    void resumeDownload(const QString &id);
    void cancelDownload(const QString &id);
    void deleteDownload(const QString &id);

    QTableView *table() const { return m_table; }
    DownloadListModel *model() const { return m_model; }
    QLineEdit *searchField() const { return m_search; }
    // The tool buttons by accessible name: "Pause", "Resume", "Stop", "Delete", "Filter".
    QToolButton *toolButton(const QString &name) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_buildSecondBar();
    QToolButton *_buildToolIcon(const QString &name, const QString &iconPath,
                                std::function<void(const QString &)> action);
    QToolButton *_buildToolFilterIcon(std::function<void()> action);
    void refreshToolButtons();
    void layoutColumns();

    DownloadManager *m_manager;
    std::function<void(const std::optional<QString> &)> m_onDownloadSelected;
    std::optional<QString> _selectedId;
    DownloadListModel *m_model;
    QTableView *m_table;
    QLineEdit *m_search = nullptr;
    QWidget *m_card = nullptr;
    QList<QToolButton *> m_tools;
};
