// Handing a finished download to the desktop: its own program, or its folder.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opens files and folders with the desktop's programs. Each way out is a replaceable function, so
// tests see what would have been opened without a program starting.
class FileLauncher
{
public:
    // Opens an address with the desktop's default program; false when none took it.
    static std::function<bool(const QUrl &)> openUrl;
    // Shows the folder of a file with the file selected where the file manager can do that: on
    // Linux the freedesktop file manager service on D-Bus (ShowItems), else the folder itself; on
    // Windows Explorer with /select.
    static std::function<void(const QString &path)> showInFolder;

    // Opens a local file with the program the desktop has for its type.
    static bool openFile(const QString &path) { return openUrl && openUrl(QUrl::fromLocalFile(path)); }

    // The ways out as built: QDesktopServices and the file manager.
    static bool desktopOpenUrl(const QUrl &url);
    static void desktopShowInFolder(const QString &path);
};
