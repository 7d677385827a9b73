#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class DownloadBar;
class DownloadManager;
#include "screens/RecentDownloadScreen.h"
class SidebarEntry;

// One sidebar entry: its label (also the key of its screen) and its icon.
struct SidebarItem
{
    QString title;
    QString iconPath;
};

// The main window: the sidebar on the left; on the right the download bar above the screen of the
// selected entry. It owns the application's one download engine, which gets the stored history
// once; screens are views made afresh on each visit.
class DashboardScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DashboardScreen(QWidget *parent = nullptr);

    DownloadManager *downloadManager() const { return m_manager; }
    DownloadBar *downloadBar() const { return m_bar; }

    // The live recent downloads page, while "Recents" is shown.
    RecentDownloadPage *recentDownloadKey() const { return m_recentPage.data(); }
    QString selectedItem() const { return _selectedItem; }
    std::optional<QString> selectedDownloadId() const { return _selectedDownloadId; }
    QWidget *currentScreen() const { return m_current.data(); }
    SidebarEntry *sidebarEntry(const QString &title) const;
    const QList<SidebarItem> &sidebarItems() const { return _sidebarItems; }

    // Shows the screen of a sidebar entry, made afresh.
    void selectItem(const QString &title);
    void updateSelectedDownload(const std::optional<QString> &id);

    // The screens by sidebar title. Replaceable in tests.
    QHash<QString, std::function<QWidget *()>> _screens;

protected:
    // A link dragged onto the window (as a URL or as text) is added like a pasted one.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *_buildSidebar();
    void showSelectedScreen();

    QList<SidebarItem> _sidebarItems;
    QString _selectedItem = QStringLiteral("Recents");
    std::optional<QString> _selectedDownloadId;
    DownloadManager *m_manager;
    DownloadBar *m_bar = nullptr;
    QWidget *m_content = nullptr;
    QPointer<QWidget> m_current;
    QPointer<RecentDownloadPage> m_recentPage;
    QList<SidebarEntry *> m_entries;
};
