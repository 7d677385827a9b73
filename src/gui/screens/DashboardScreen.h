#pragma once

#include <QWidget>

class DownloadManager;
class DownloadListModel;
class QListView;

// The main window's page. Owns the application's one download engine, created with the page and
// given the stored history once.
class DashboardScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DashboardScreen(QWidget *parent = nullptr);

    DownloadManager *downloadManager() const { return m_manager; }

    // Hands the clipboard's address to the engine.
    void pasteLink();

private:
    DownloadManager *m_manager;
    DownloadListModel *m_model;
    QListView *m_list;
};
