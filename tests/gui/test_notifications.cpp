// Desktop notifications: DesktopNotifier against a notification service of the test's own, on a D-Bus daemon
// that the test starts in a temporary folder. The calls and signals are real D-Bus messages through that
// daemon; the user's session bus is never used.

#include "DownloadSandbox.h"
#include "FakeYtDlp.h"
#include "PrivateBus.h"
#include "TestMainGui.h"
#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "desktop/DesktopNotifier.h"
#include "download/DownloadManager.h"
#include "services/DownloadNotices.h"

#include <QtTest>

#ifndef Q_OS_WIN

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <memory>
#include <sys/prctl.h>

using testsupport::ConsoleCapture;
using testsupport::PrivateBus;

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString servicePath = QStringLiteral("/org/freedesktop/Notifications");
const QString notShownLine = QStringLiteral("Desktop notification not shown");
// How long a wait for the daemon may take before the test gives up (a busy machine is slow, a lost
// message never comes).
constexpr int waitLimit = 30000;

// One Notify call as the service received it.
struct NotifyCall
{
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    uint id = 0; // what the service answered
};

// A desktop's notification service as a sender sees it: it takes notifications and numbers them, and
// tells every client when one is clicked or closed.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit FakeNotificationService(const QDBusConnection &bus)
        : m_bus(bus)
    {
    }

    QList<NotifyCall> calls;

    bool invokeAction(uint id, const QString &actionKey)
    {
        return sendSignal(QStringLiteral("ActionInvoked"), {id, actionKey});
    }
    // 2: dismissed by the person.
    bool close(uint id, uint reason = 2) { return sendSignal(QStringLiteral("NotificationClosed"), {id, reason}); }

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        // Numbered from a value no sender would guess.
        const uint id = 100 + uint(calls.size()) * 7;
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
        return id;
    }

private:
    bool sendSignal(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(servicePath, serviceName, name);
        signal.setArguments(arguments);
        return m_bus.send(signal);
    }

    QDBusConnection m_bus;
};

// Sends `message` from `bus` and waits for the answer. What `bus` received before the answer has been
// handed to its receivers by the time this returns: messages from one sender arrive in order.
bool roundTrip(const QDBusConnection &bus, const QDBusMessage &message)
{
    QDBusPendingCallWatcher watcher(bus.asyncCall(message));
    QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
    return (finished.count() > 0 || finished.wait(waitLimit)) && !watcher.isError();
}

// Everything `from` sent to `to` before has reached `to`'s receivers.
bool delivered(const QDBusConnection &from, const QDBusConnection &to)
{
    return roundTrip(from,
                     QDBusMessage::createMethodCall(to.baseService(), QStringLiteral("/"),
                                                    QStringLiteral("org.freedesktop.DBus.Peer"),
                                                    QStringLiteral("Ping")));
}

// Everything the bus daemon answered `bus` before has reached `bus`'s receivers.
bool answeredByDaemon(const QDBusConnection &bus)
{
    return roundTrip(bus,
                     QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
}

} // namespace

class TestNotifications : public QObject
{
    Q_OBJECT

public:
    // Before the application exists: nothing in it may reach the user's session bus.
    static void initMain();

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void callCarriesTheNotification_data();
    void callCarriesTheNotification();
    void eachNotificationIsOneCall();
    void clicks_data();
    void clicks();
    void sessionBusByDefault();
    void unreachableService_data();
    void unreachableService();
    void downloadsThatEndInTheBackground_data();
    void downloadsThatEndInTheBackground();
    void clickBringsTheWindowForward();
    void noticesTurnedOffInTheSettings();

private:
    PrivateBus m_daemon;
    QString m_address;
    QDBusConnection m_serviceBus{QString()};
    QDBusConnection m_senderBus{QString()};
    QDBusConnection m_otherSenderBus{QString()};
    std::unique_ptr<FakeNotificationService> m_service;
    int m_round = 0;
};

void TestNotifications::initMain()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quor-test-session-bus");
}

void TestNotifications::initTestCase()
{
    QString error;
    m_address = m_daemon.start(&error);
    QVERIFY2(!m_address.isEmpty(), qPrintable(error));
    // The application's session bus is the private one from here on (sessionBusByDefault).
    QVERIFY2(!QDBusConnection(QStringLiteral("qt_default_session_bus")).isConnected(),
             "the session bus was opened before the test could point it at its own daemon");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());

    m_serviceBus = QDBusConnection::connectToBus(m_address, QStringLiteral("notification-service"));
    QVERIFY2(m_serviceBus.isConnected(), qPrintable(m_serviceBus.lastError().message()));
}

void TestNotifications::init()
{
    // Each test function's senders get connections of their own, so nothing of one test reaches the next.
    ++m_round;
    m_senderBus = QDBusConnection::connectToBus(m_address, QStringLiteral("sender-%1").arg(m_round));
    QVERIFY(m_senderBus.isConnected());
    m_otherSenderBus = QDBusConnection::connectToBus(m_address, QStringLiteral("other-sender-%1").arg(m_round));
    QVERIFY(m_otherSenderBus.isConnected());

    m_service = std::make_unique<FakeNotificationService>(m_serviceBus);
    QVERIFY(m_serviceBus.registerObject(servicePath, m_service.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(m_serviceBus.registerService(serviceName));
}

void TestNotifications::cleanup()
{
    m_serviceBus.unregisterService(serviceName);
    m_serviceBus.unregisterObject(servicePath);
    m_service.reset();
    QDBusConnection::disconnectFromBus(m_senderBus.name());
    QDBusConnection::disconnectFromBus(m_otherSenderBus.name());
    m_senderBus = QDBusConnection(QString());
    m_otherSenderBus = QDBusConnection(QString());
}

void TestNotifications::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(m_serviceBus.name());
    m_serviceBus = QDBusConnection(QString());
    m_daemon.stop();
}

void TestNotifications::callCarriesTheNotification_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");
    QTest::newRow("plain") << QStringLiteral("Cat video") << QStringLiteral("Download complete")
                           << QStringLiteral("Download complete");
    // The summary is never markup; the body may be read as markup, so its '&', '<' and '>' go as entities.
    QTest::newRow("markup characters") << QStringLiteral("Tom & Jerry <1940>")
                                       << QStringLiteral("Failed: <b>AT&T</b> > 2 GB")
                                       << QStringLiteral("Failed: &lt;b&gt;AT&amp;T&lt;/b&gt; &gt; 2 GB");
    QTest::newRow("an entity in the text stays text")
        << QStringLiteral("a") << QStringLiteral("&amp; &#60;") << QStringLiteral("&amp;amp; &amp;#60;");
    QTest::newRow("quotes and other characters pass")
        << QStringLiteral("Mélodie — 東京") << QStringLiteral("\"It's\" 100% done\nnext line")
        << QStringLiteral("\"It's\" 100% done\nnext line");
    QTest::newRow("empty text") << QStringLiteral("Title only") << QString() << QString();
}

// One notify() is one Notify call with the application's name, the title, the text, the click action and
// the service's own display time; the call does not wait for the answer.
void TestNotifications::callCarriesTheNotification()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, body);
    DesktopNotifier notifier(m_senderBus);

    notifier.notify(title, text);
    // The service runs on this thread: a call that waited for its answer would not be back yet.
    QVERIFY(m_service->calls.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls.size(), qsizetype(1), waitLimit);

    const NotifyCall &call = m_service->calls.first();
    QCOMPARE(call.appName, QStringLiteral("Video Downloader"));
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.summary, title);
    QCOMPARE(call.body, body);
    // Pairs of key and label; "default" is the click on the notification itself.
    QCOMPARE(call.actions.size() % 2, 0);
    QCOMPARE(call.actions.value(0), QStringLiteral("default"));
    QVERIFY(!call.actions.value(1).isEmpty());
    QCOMPARE(call.expireTimeout, -1);
    QVERIFY(call.hints.value(QStringLiteral("desktop-entry")).canConvert<QString>());
    QVERIFY(!call.hints.value(QStringLiteral("desktop-entry")).toString().isEmpty());
}

// Two notifications are two calls, in order, each clickable on its own; a second sender's calls do not
// mix with the first one's.
void TestNotifications::eachNotificationIsOneCall()
{
    DesktopNotifier notifier(m_senderBus);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);

    notifier.notify(QStringLiteral("First video"), QStringLiteral("Download complete"));
    notifier.notify(QStringLiteral("Second video"), QStringLiteral("Download failed"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls.size(), qsizetype(2), waitLimit);
    QCOMPARE(m_service->calls.at(0).summary, QStringLiteral("First video"));
    QCOMPARE(m_service->calls.at(1).summary, QStringLiteral("Second video"));
    QCOMPARE(m_service->calls.at(1).body, QStringLiteral("Download failed"));
    QVERIFY(m_service->calls.at(0).id != m_service->calls.at(1).id);

    QVERIFY(m_service->invokeAction(m_service->calls.at(1).id, QStringLiteral("default")));
    QVERIFY(delivered(m_serviceBus, m_senderBus));
    QCOMPARE(activated.count(), 1);
    QVERIFY(m_service->invokeAction(m_service->calls.at(0).id, QStringLiteral("default")));
    QVERIFY(delivered(m_serviceBus, m_senderBus));
    QCOMPARE(activated.count(), 2);
}

void TestNotifications::clicks_data()
{
    // Which notification the service reports on: "own" (this sender's), "closed" (this sender's, after
    // the service said it was closed), "other" (another sender's, from the same service), "unknown" (an
    // id the service never gave).
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("actionKey");
    QTest::addColumn<int>("activations");
    QTest::newRow("click on its notification") << QStringLiteral("own") << QStringLiteral("default") << 1;
    QTest::newRow("an action that is not the click") << QStringLiteral("own") << QStringLiteral("reply") << 0;
    QTest::newRow("click on another sender's notification")
        << QStringLiteral("other") << QStringLiteral("default") << 0;
    QTest::newRow("click after the notification closed") << QStringLiteral("closed") << QStringLiteral("default") << 0;
    QTest::newRow("click on an id the service never gave")
        << QStringLiteral("unknown") << QStringLiteral("default") << 0;
}

// activated() comes once for a click on one of this sender's open notifications, and for nothing else that
// the service tells all its clients.
void TestNotifications::clicks()
{
    QFETCH(QString, target);
    QFETCH(QString, actionKey);
    QFETCH(int, activations);
    DesktopNotifier notifier(m_senderBus);
    DesktopNotifier otherNotifier(m_otherSenderBus);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    QSignalSpy otherActivated(&otherNotifier, &DesktopNotifier::activated);

    notifier.notify(QStringLiteral("Mine"), QStringLiteral("Download complete"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls.size(), qsizetype(1), waitLimit);
    otherNotifier.notify(QStringLiteral("Theirs"), QStringLiteral("Download complete"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls.size(), qsizetype(2), waitLimit);
    const uint ownId = m_service->calls.at(0).id;
    const uint otherId = m_service->calls.at(1).id;
    // Both senders have the service's answer before it reports anything.
    QVERIFY(delivered(m_serviceBus, m_senderBus));
    QVERIFY(delivered(m_serviceBus, m_otherSenderBus));

    uint id = ownId;
    if (target == QLatin1String("closed"))
        QVERIFY(m_service->close(ownId));
    else if (target == QLatin1String("other"))
        id = otherId;
    else if (target == QLatin1String("unknown"))
        id = 4242;
    QVERIFY(m_service->invokeAction(id, actionKey));
    QVERIFY(delivered(m_serviceBus, m_senderBus));
    QVERIFY(delivered(m_serviceBus, m_otherSenderBus));

    QCOMPARE(activated.count(), activations);
    QCOMPARE(otherActivated.count(), target == QLatin1String("other") ? 1 : 0);
}

// Without a bus given, the notifier uses the session bus (here the test's own daemon).
void TestNotifications::sessionBusByDefault()
{
    DesktopNotifier notifier;
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);

    notifier.notify(QStringLiteral("Cat video"), QStringLiteral("Download complete"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls.size(), qsizetype(1), waitLimit);
    QCOMPARE(m_service->calls.first().summary, QStringLiteral("Cat video"));
    QVERIFY(m_service->invokeAction(m_service->calls.first().id, QStringLiteral("default")));
    QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, waitLimit);
}

void TestNotifications::unreachableService_data()
{
    QTest::addColumn<bool>("busConnected");
    QTest::newRow("no notification service on the bus") << true;
    QTest::newRow("no bus at all") << false;
}

// With nobody to show them, notifications are dropped: notify() comes back, one console line says so
// however many there were, no window opens, nothing is activated, and once a service appears the next
// notification reaches it.
void TestNotifications::unreachableService()
{
    QFETCH(bool, busConnected);
    QVERIFY(m_serviceBus.unregisterService(serviceName));
    const QDBusConnection bus = busConnected ? m_senderBus : QDBusConnection(QStringLiteral("never-connected"));
    QVERIFY(bus.isConnected() == busConnected);
    ConsoleCapture console;
    DesktopNotifier notifier(bus);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);

    notifier.notify(QStringLiteral("First video"), QStringLiteral("Download complete"));
    notifier.notify(QStringLiteral("Second video"), QStringLiteral("Download failed"));
    // The daemon's answers to both calls have been handled.
    QVERIFY(answeredByDaemon(m_senderBus));

    QCOMPARE(console.lines(QStringLiteral("quor")).filter(notShownLine).size(), 1);
    QCOMPARE(activated.count(), 0);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    for (const QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(!widget->isVisible(), widget->metaObject()->className());
    QVERIFY(m_service->calls.isEmpty());

    if (!busConnected)
        return;
    QVERIFY(m_serviceBus.registerService(serviceName));
    notifier.notify(QStringLiteral("Third video"), QStringLiteral("Download complete"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls.size(), qsizetype(1), waitLimit);
    QCOMPARE(m_service->calls.first().summary, QStringLiteral("Third video"));
    QVERIFY(m_service->invokeAction(m_service->calls.first().id, QStringLiteral("default")));
    QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, waitLimit);
}

void TestNotifications::downloadsThatEndInTheBackground_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<QStringList>("notices"); // summary and body of each call, in order

    using testsupport::fakeAddress;
    QTest::newRow("completed") << QStringList{fakeAddress(QStringLiteral("ok"), QStringLiteral("Song"))} << false
                               << QStringList{QStringLiteral("Song"), QStringLiteral("Download completed")};
    QTest::newRow("failed, with the reason")
        << QStringList{fakeAddress(QStringLiteral("fail"), QStringLiteral("Broken"), QStringLiteral("after=1"))}
        << false << QStringList{QStringLiteral("Broken"), QStringLiteral("Download failed: ")};
    QTest::newRow("each download its own")
        << QStringList{fakeAddress(QStringLiteral("ok"), QStringLiteral("First")),
                       fakeAddress(QStringLiteral("ok"), QStringLiteral("Second"))}
        << false
        << QStringList{QStringLiteral("First"), QStringLiteral("Download completed"), QStringLiteral("Second"),
                       QStringLiteral("Download completed")};
    // One notice when the playlist's last video has ended, not one per video.
    QTest::newRow("a playlist") << QStringList{QStringLiteral("https://www.youtube.com/playlist?list=PLfake")} << false
                                << QStringList{QStringLiteral("Fake Playlist"),
                                               QStringLiteral("All 2 videos downloaded")};
    QTest::newRow("the window is active")
        << QStringList{fakeAddress(QStringLiteral("ok"), QStringLiteral("Song"))} << true << QStringList{};
}

// The engine's downloads, run by the fake yt-dlp, end while the window is (or is not) the active one;
// the notices reach the notification service on the test's bus.
void TestNotifications::downloadsThatEndInTheBackground()
{
    QFETCH(QStringList, addresses);
    QFETCH(bool, windowActive);
    QFETCH(QStringList, notices);
    testsupport::DownloadSandbox sandbox(testsupport::Tools::Fake);
    QVERIFY(sandbox.isReady());
    const std::unique_ptr<DownloadManager> manager = sandbox.makeManager({.pause = std::chrono::milliseconds(50)});
    QWidget window;
    if (windowActive) {
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    DownloadNotices tell(manager.get(), &window,
                         [this](QObject *parent) { return new DesktopNotifier(m_senderBus, parent); });

    for (const QString &address : addresses)
        QCoro::waitFor(manager->addDownload(address));
    QTRY_VERIFY_WITH_TIMEOUT(manager->isIdle(), waitLimit);
    // Whatever was sent has reached the service.
    QVERIFY(delivered(m_senderBus, m_serviceBus));
    QStringList received;
    for (const NotifyCall &call : std::as_const(m_service->calls))
        received << call.summary << call.body;
    QCOMPARE(received.size(), notices.size());
    for (qsizetype i = 0; i < notices.size(); ++i)
        QVERIFY2(received.at(i).startsWith(notices.at(i)), qPrintable(received.join(QLatin1String(" | "))));
    if (notices.size() == 2 && notices.at(1).startsWith(QLatin1String("Download failed: ")))
        QVERIFY2(received.at(1).size() > notices.at(1).size(), qPrintable(received.at(1))); // the reason follows
}

// A click on a notice shows the window that was hidden, and makes it the active one.
void TestNotifications::clickBringsTheWindowForward()
{
    testsupport::DownloadSandbox sandbox(testsupport::Tools::Fake);
    QVERIFY(sandbox.isReady());
    const std::unique_ptr<DownloadManager> manager = sandbox.makeManager({.pause = std::chrono::milliseconds(50)});
    QWidget window;
    DownloadNotices tell(manager.get(), &window,
                         [this](QObject *parent) { return new DesktopNotifier(m_senderBus, parent); });
    QCoro::waitFor(manager->addDownload(testsupport::fakeAddress(QStringLiteral("ok"), QStringLiteral("Song"))));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls.size(), qsizetype(1), waitLimit);
    QVERIFY(delivered(m_serviceBus, m_senderBus)); // the sender knows the notice's id
    QVERIFY(!window.isVisible());

    QVERIFY(m_service->invokeAction(m_service->calls.first().id, QStringLiteral("default")));
    QVERIFY(delivered(m_serviceBus, m_senderBus));
    QVERIFY(window.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY_WITH_TIMEOUT(manager->isIdle(), waitLimit);
}

// With the preference "notifications" at "false" no notice is sent; it is read at each notice, so
// turning it on again counts from the next download.
void TestNotifications::noticesTurnedOffInTheSettings()
{
    const auto restore = qScopeGuard([] { Preferences::instance().remove(PreferenceKeys::notifications); });
    testsupport::DownloadSandbox sandbox(testsupport::Tools::Fake);
    QVERIFY(sandbox.isReady());
    const std::unique_ptr<DownloadManager> manager = sandbox.makeManager({.pause = std::chrono::milliseconds(50)});
    QWidget window;
    DownloadNotices tell(manager.get(), &window,
                         [this](QObject *parent) { return new DesktopNotifier(m_senderBus, parent); });

    Preferences::instance().setText(PreferenceKeys::notifications, QStringLiteral("false"));
    QCoro::waitFor(manager->addDownload(testsupport::fakeAddress(QStringLiteral("ok"), QStringLiteral("Quiet"))));
    QCoro::waitFor(manager->addDownload(
        testsupport::fakeAddress(QStringLiteral("fail"), QStringLiteral("Quiet failure"), QStringLiteral("after=1"))));
    QTRY_VERIFY_WITH_TIMEOUT(manager->isIdle(), waitLimit);
    QVERIFY(delivered(m_senderBus, m_serviceBus));
    QVERIFY(m_service->calls.isEmpty());

    Preferences::instance().setText(PreferenceKeys::notifications, QStringLiteral("true"));
    QCoro::waitFor(manager->addDownload(testsupport::fakeAddress(QStringLiteral("ok"), QStringLiteral("Heard"))));
    QTRY_VERIFY_WITH_TIMEOUT(manager->isIdle(), waitLimit);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls.size(), qsizetype(1), waitLimit);
    QCOMPARE(m_service->calls.first().summary, QStringLiteral("Heard"));
}

QUOR_TEST_MAIN_GUI(TestNotifications)

#else // Q_OS_WIN

// On Windows the notifier shows the tray icon's balloon, which needs a desktop session to be seen.
class TestNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trayBalloon() { QSKIP("the tray icon's balloon cannot be observed from a test"); }
};

QUOR_TEST_MAIN_GUI(TestNotifications)

#endif

#include "test_notifications.moc"
