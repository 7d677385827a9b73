// Handing a finished download to the desktop: its own program, or its folder.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opens files and folders with the desktop's programs. Each way out can be replaced through its
// Hooks, so tests see what would have been opened without a program starting; an empty hook is
// the desktop's own.
class FileLauncher
{
public:
    struct Hooks
    {
        // Opens an address with the desktop's default program; false when none took it.
        std::function<bool(const QUrl &)> openUrl;
        // Shows the folder of a file with the file selected where the file manager can do that: on
        // Linux the freedesktop file manager service on D-Bus (ShowItems), else the folder itself;
        // on Windows Explorer with /select.
        std::function<void(const QString &path)> showInFolder;
    };

    explicit FileLauncher(Hooks hooks = {});

    bool openUrl(const QUrl &url) const { return m_hooks.openUrl(url); }
    // Opens a local file with the program the desktop has for its type.
    bool openFile(const QString &path) const { return openUrl(QUrl::fromLocalFile(path)); }
    void showInFolder(const QString &path) const { m_hooks.showInFolder(path); }

    // The ways out as built: QDesktopServices and the file manager (which opens the folder with
    // `openFolder` where it cannot select the file).
    static bool desktopOpenUrl(const QUrl &url);
    static void desktopShowInFolder(const QString &path, const std::function<bool(const QUrl &)> &openFolder);

private:
    Hooks m_hooks;
};
