#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppContext;
class DownloadBar;
class DownloadManager;
#include "screens/RecentDownloadPage.h"
class SidebarEntry;
class AboutDialog;
class SettingsDialog;
class ToolUpdates;
class QUrl;
class QMessageBox;

// One sidebar entry: its label (also the key of its screen) and its icon.
struct SidebarItem
{
    QString title;
    QString iconPath;
};

// The main window: the sidebar on the left; on the right the download bar above the screen of the
// selected entry. It shows the context's one download engine, which gets the stored history once
// when the window is made; screens are views made afresh on each visit.
class DashboardScreen : public QWidget
{
    Q_OBJECT

public:
    // The window of the context's engine and services.
    explicit DashboardScreen(AppContext &context, QWidget *parent = nullptr);

    DownloadManager *downloadManager() const { return m_manager; }
    DownloadBar *downloadBar() const { return m_bar; }

    // The live recent downloads page, while "Recents" is shown.
    RecentDownloadPage *recentDownloadKey() const { return m_recentPage.data(); }
    QString selectedItem() const { return _selectedItem; }
    std::optional<QString> selectedDownloadId() const { return _selectedDownloadId; }
    QWidget *currentScreen() const { return m_current.data(); }
    SidebarEntry *sidebarEntry(const QString &title) const;
    const QList<SidebarItem> &sidebarItems() const { return _sidebarItems; }
    ToolUpdates *toolUpdates() const;

    // The settings window (the bar's gear) and the about box (the bar's "Profile"), each modal to
    // this window and never waited for; a second request brings the open one forward. After OK in
    // the settings the bar shows the stored values again.
    void openSettings();
    void openAbout();
    // The open ones, null otherwise.
    SettingsDialog *settingsDialog() const;
    AboutDialog *aboutDialog() const;
    // "Buy Me Quors": the support page (AppSettings::supportUrl()) when it is an http or https
    // address, the about box otherwise.
    void openSupportPage();

    // Shows the screen of a sidebar entry, made afresh.
    void selectItem(const QString &title);
    void updateSelectedDownload(const std::optional<QString> &id);
    // Hands an address from the bar (pasted or dropped) to the engine; one that is listed already
    // as the same type and format is added only after "Already in the list. Download again?".
    void addAddress(const QString &url);
    // That question while it is open.
    QMessageBox *duplicateQuestion() const;

    // The screens by sidebar title. Replaceable in tests.
    QHash<QString, std::function<QWidget *()>> _screens;

protected:
    // Tab goes through the bar, the screen shown, then the sidebar.
    bool focusNextPrevChild(bool next) override;
    // A link dragged onto the window (as a URL or as text) is added like a pasted one.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *_buildSidebar();
    void showSelectedScreen();

    AppContext &m_context;
    QList<SidebarItem> _sidebarItems;
    QString _selectedItem = QStringLiteral("Recents");
    std::optional<QString> _selectedDownloadId;
    DownloadManager *m_manager;
    DownloadBar *m_bar = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_sidebar = nullptr;
    QPointer<QWidget> m_current;
    QPointer<RecentDownloadPage> m_recentPage;
    QList<SidebarEntry *> m_entries;
    QPointer<SettingsDialog> m_settings;
    QPointer<AboutDialog> m_about;
    QPointer<QMessageBox> m_duplicateQuestion;
};
