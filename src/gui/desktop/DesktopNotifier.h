// Desktop notifications: "this download finished" while the window is in the background.
#pragma once

#include <QObject>
#include <QString>

#ifdef Q_OS_WIN
class QSystemTrayIcon;
#else
#include <QDBusConnection>
#include <QSet>
#endif

// Shows a notification on the desktop with a title and a text, and tells when the person clicks one of
// the notifications it showed (the window then comes forward). On Linux and other Unix systems it asks
// the desktop's notification service (org.freedesktop.Notifications on D-Bus); on Windows the
// application's icon in the notification area shows a balloon. Nothing here blocks the caller, and
// when the desktop has no notification service nothing is shown: one console line tells, no dialog.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    // On Linux: the service on the session bus.
    explicit DesktopNotifier(QObject *parent = nullptr);
#ifndef Q_OS_WIN
    // The service on the given bus (tests give a bus of their own).
    DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);
#endif

    // Shows one notification: the title as its summary, the text (plain, not markup) as its body.
    // Returns at once; the service answers later, or not at all.
    void notify(const QString &title, const QString &text);

Q_SIGNALS:
    // The person clicked one of this sender's notifications (its default action).
    void activated();

#ifndef Q_OS_WIN
private Q_SLOTS:
    // The service's signals, for every client's notifications: only this sender's count.
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    // Writes one console line for the first failure since the last notification shown.
    void reportFailure(const QString &reason);

    QDBusConnection m_bus;
    // The service's ids of this sender's notifications that are still open.
    QSet<uint> m_ids;
    bool m_failureReported = false;
#else
private:
    QSystemTrayIcon *m_trayIcon;
#endif
};
