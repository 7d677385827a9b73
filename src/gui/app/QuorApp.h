#pragma once

#include "screens/LoaderScreen.h"
#include "services/AppContext.h"
#include "widgets/NavigatorKey.h"

#include <QColor>
#include <QWidget>

#include <chrono>

class QApplication;

// The application frame: the window "Video Downloader", whose navigator starts with the start-up
// screen and later holds the main window's pages. It owns the application-wide handle to that
// navigator.
class QuorApp : public QWidget
{
    Q_OBJECT

public:
    // The brand colour (Theme::accent).
    static QColor accentColor();

    // Application name, folders, font and colours; call once, before the frame is created.
    static void configureApplication(QApplication &application);

    // The application-wide handle to the navigator: code without a screen of its own (the update
    // check, pages that push pages) reaches the window through it. Installed by the frame.
    static NavigatorKey &navigatorKey();

    struct Options
    {
        // The start-up screen's: how the tools are fetched, where installed ones are looked for.
        LoaderScreen::Options loader{};
        // The engine's and the services' (and the hooks of every test double).
        AppContext::Options context{};
        // Web addresses from the command line: added like pasted links once the main window is
        // there.
        QStringList addresses;
    };

    explicit QuorApp(QWidget *parent = nullptr);
    explicit QuorApp(Options options, QWidget *parent = nullptr);
    // The screens go before the context whose engine and services they show.
    ~QuorApp() override;

    Navigator *navigator() const { return m_navigator; }

    // A later start's request: the window comes to the front (shown, not minimised, active) and the
    // addresses are added like pasted links, once the main window is there.
    void takeRequest(const QStringList &addresses);

    // The window's icon, the one the desktop entry names; set a moment after start.
    static constexpr char windowIconPath[] = ":/assets/desktop/io.quor.VideoDownloader.svg";
    static constexpr std::chrono::milliseconds iconDelay{300};

protected:
    // Keeps the window's size, position and maximised state for the next start.
    void closeEvent(QCloseEvent *event) override;

private:
    void addWaitingAddresses();
    void restoreWindowGeometry();
    void saveWindowGeometry() const;

    AppContext *m_context;
    Navigator *m_navigator;
    QStringList m_addresses;
};
