#include "desktop/FileLauncher.h"

#include "base/Console.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QProcess>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

FileLauncher::FileLauncher(Hooks hooks)
    : m_hooks(std::move(hooks))
{
    if (!m_hooks.openUrl)
        m_hooks.openUrl = &FileLauncher::desktopOpenUrl;
    if (!m_hooks.showInFolder)
        m_hooks.showInFolder = [open = m_hooks.openUrl](const QString &path) { desktopShowInFolder(path, open); };
}

bool FileLauncher::desktopOpenUrl(const QUrl &url)
{
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        consoleLine(QStringLiteral("No program opened %1").arg(url.toDisplayString()));
    return opened;
}

void FileLauncher::desktopShowInFolder(const QString &path, const std::function<bool(const QUrl &)> &openFolderUrl)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The folder opened the ordinary way, when no file manager selects the file.
    const auto openFolder = [openFolderUrl](const QString &folder) {
        if (openFolderUrl)
            openFolderUrl(QUrl::fromLocalFile(folder));
    };
#ifdef Q_OS_WIN
    // "/select," and the path are two arguments: Explorer reads them as one selection.
    if (!QProcess::startDetached(QStringLiteral("explorer.exe"),
                                 {QStringLiteral("/select,"), QDir::toNativeSeparators(path)}))
        openFolder(folder);
#else
    // The file manager selects the file when it offers the freedesktop service; otherwise (or when
    // the call fails) the folder opens with whatever the desktop has for folders.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder, openFolder] {
        watcher->deleteLater();
        if (QDBusPendingReply<> reply = *watcher; reply.isError())
            openFolder(folder);
    });
#endif
}
