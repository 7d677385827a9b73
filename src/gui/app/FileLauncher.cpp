#include "app/FileLauncher.h"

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

std::function<bool(const QUrl &)> FileLauncher::openUrl = &FileLauncher::desktopOpenUrl;
std::function<void(const QString &)> FileLauncher::showInFolder = &FileLauncher::desktopShowInFolder;

bool FileLauncher::desktopOpenUrl(const QUrl &url)
{
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        consoleLine(QStringLiteral("No program opened %1").arg(url.toDisplayString()));
    return opened;
}

namespace {

// The folder opened the ordinary way, when no file manager selects the file.
void openFolder(const QString &folder)
{
    if (FileLauncher::openUrl)
        FileLauncher::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

void FileLauncher::desktopShowInFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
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
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
        watcher->deleteLater();
        if (QDBusPendingReply<> reply = *watcher; reply.isError())
            openFolder(folder);
    });
#endif
}
