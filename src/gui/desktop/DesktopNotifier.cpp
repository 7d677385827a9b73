// Desktop notifications: the freedesktop notification service on D-Bus, or the tray icon's balloon on Windows.

#include "desktop/DesktopNotifier.h"

#include "base/Console.h"

#ifdef Q_OS_WIN
#include <QApplication>
#include <QSystemTrayIcon>
#else
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>
#endif

#ifdef Q_OS_WIN

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
    , m_trayIcon(new QSystemTrayIcon(QApplication::windowIcon(), this))
{
    connect(m_trayIcon, &QSystemTrayIcon::messageClicked, this, &DesktopNotifier::activated);
}

void DesktopNotifier::notify(const QString &title, const QString &text)
{
    // A balloon needs its icon in the notification area; it stays there from the first one on.
    if (!m_trayIcon->isVisible())
        m_trayIcon->show();
    m_trayIcon->showMessage(title, text);
}

#else

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
// The action of a click on the notification itself.
const QString defaultAction = QStringLiteral("default");

// The body is plain text, but services that understand markup in it would read '<' as the start of
// a tag and '&' as the start of an entity.
QString escapeBody(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

// The name of the application's desktop entry (without ".desktop"), by which the service finds its icon.
QString desktopEntry()
{
    const QString name = QGuiApplication::desktopFileName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), parent)
{
}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    // Without a bus there is nothing to listen to; notify() says so.
    if (!m_bus.isConnected())
        return;
    m_bus.connect(service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifier::notify(const QString &title, const QString &text)
{
    if (!m_bus.isConnected()) {
        reportFailure(QStringLiteral("not connected to D-Bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interfaceName, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry()}};
    call << QStringLiteral("Video Downloader")                 // app_name
         << 0u                                                 // replaces_id: a new notification
         << QString()                                          // app_icon: the desktop entry's
         << title                                              // summary
         << escapeBody(text)                                   // body
         << QStringList{defaultAction, QStringLiteral("Open")} // actions: key, label
         << hints                                              // a{sv}
         << -1;                                                // expire_timeout: the service's default
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            reportFailure(reply.error().message());
            return;
        }
        m_ids.insert(reply.value());
        m_failureReported = false;
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    if (actionKey == defaultAction && m_ids.contains(id))
        Q_EMIT activated();
}

void DesktopNotifier::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    m_ids.remove(id);
}

void DesktopNotifier::reportFailure(const QString &reason)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    consoleLine(QStringLiteral("Desktop notification not shown: ") + reason);
}

#endif
