// One window per user: a later start of the real program hands its addresses to the running
// window and ends; the channel hears its own user only and shrugs off callers that misbehave.

#include "FakeYtDlp.h"
#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "base/Platform.h"
#include "base/Preferences.h"
#include "base/SingleInstance.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"
#include "screens/DashboardScreen.h"
#include "widgets/Navigator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// A request as a later start sends it.
QByteArray requestFor(const QStringList &addresses)
{
    const QJsonObject request{{QStringLiteral("addresses"), QJsonArray::fromStringList(addresses)}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void laterStartsHandOverToTheRunningWindow();
    void unansweredChannelIsLeftToItsOwner();
    void channelIsForItsUserOnly();
    void callsOfOtherUsersAreRefused();
    void channelLeftByAKilledInstanceIsTakenOver();
    void badCallersAreDropped_data();
    void badCallersAreDropped();
    void channelEndsWithItsInstance();
    void channelThatCannotBeMadeLeavesTheStartAlone();

private:
    // A channel in this test's own folder, not the one the program uses.
    QString channelName(const QString &name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
};

void TestSingleInstance::init()
{
    QVERIFY(m_folder.isValid());
}

// The window is started the way main() starts it; the real program started again with two
// addresses hands them over and ends, and the window comes to the front with the two rows.
void TestSingleInstance::laterStartsHandOverToTheRunningWindow()
{
    QuorApp::configureApplication(*qApp);
    Preferences::instance().clear();
    HistoryStore::instance().clear();
    QVERIFY(testsupport::makeFakeTools(Platform::toolsFolder()));
    const auto noTools = qScopeGuard([] { QDir(Platform::toolsFolder()).removeRecursively(); });

    SingleInstance instance; // the program's own channel in this test's runtime folder
    QCOMPARE(instance.start({}), SingleInstance::Role::First);
    QVERIFY(instance.isListening());
    QuorApp app;
    connect(&instance, &SingleInstance::requested, &app, &QuorApp::takeRequest);
    app.show();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<DashboardScreen *>(app.navigator()->currentScreen()), 30000);
    DownloadManager *engine = qobject_cast<DashboardScreen *>(app.navigator()->currentScreen())->downloadManager();
    app.showMinimized();
    QTRY_VERIFY(app.isMinimized());

    const QStringList addresses{testsupport::fakeAddress(QStringLiteral("ok"), QStringLiteral("One")),
                                testsupport::fakeAddress(QStringLiteral("ok"), QStringLiteral("Two"))};
    // The program is started in another process while this one's event loop answers it.
    QProcess later;
    later.setProcessChannelMode(QProcess::ForwardedChannels);
    later.start(QStringLiteral(QUOR_APP_BINARY), addresses);
    QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 30000);
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), 0);

    QTRY_VERIFY(!app.isMinimized());
    QTRY_VERIFY(app.isActiveWindow());
    QTRY_COMPARE_WITH_TIMEOUT(engine->downloads().size(), 2, 30000);
    QStringList added;
    for (const DownloadEntry &entry : engine->downloads())
        added << entry.text(u"url");
    added.sort();
    QCOMPARE(added, addresses);

    // A start without addresses only brings the window up.
    app.showMinimized();
    QTRY_VERIFY(app.isMinimized());
    later.start(QStringLiteral(QUOR_APP_BINARY), QStringList{});
    QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 30000);
    QCOMPARE(later.exitCode(), 0);
    QTRY_VERIFY(!app.isMinimized());
    QCOMPARE(engine->downloads().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(engine->isIdle(), 60000);
}

// An instance that does not answer (here: its loop is busy with the second start) keeps its
// channel; the second start runs alone, and the first answers later callers as before.
void TestSingleInstance::unansweredChannelIsLeftToItsOwner()
{
    SingleInstance::Options options;
    options.name = channelName(QStringLiteral("busy"));
    options.answerTimeout = std::chrono::milliseconds(200);
    SingleInstance first(options);
    QCOMPARE(first.start({}), SingleInstance::Role::First);
    QSignalSpy requested(&first, &SingleInstance::requested);

    SingleInstance second(options);
    testsupport::ConsoleCapture console;
    QCOMPARE(second.start({QStringLiteral("https://example.test/a")}), SingleInstance::Role::First);
    QVERIFY(!second.isListening());
    QVERIFY(first.isListening());
    QVERIFY(console.contains(QStringLiteral("does not answer")));

    QLocalSocket caller;
    caller.connectToServer(options.name);
    QVERIFY(caller.waitForConnected(1000));
    caller.write(requestFor({QStringLiteral("https://example.test/b")}));
    // The second start's words may still be read once the loop runs; the caller's are read too.
    const auto heard = [&requested] {
        for (const QList<QVariant> &call : requested) {
            if (call.at(0).toStringList() == QStringList{QStringLiteral("https://example.test/b")})
                return true;
        }
        return false;
    };
    QTRY_VERIFY(heard());
    QTRY_COMPARE(caller.bytesAvailable(), 3);
    QCOMPARE(caller.readAll(), QByteArrayLiteral("ok\n"));
}

// The socket file lets no one but its user in.
void TestSingleInstance::channelIsForItsUserOnly()
{
#if defined(Q_OS_UNIX)
    SingleInstance::Options options;
    options.name = channelName(QStringLiteral("private"));
    SingleInstance instance(options);
    QCOMPARE(instance.start({}), SingleInstance::Role::First);
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QVERIFY(QFileInfo::exists(options.name));
    QCOMPARE(QFile::permissions(options.name) & others, QFile::Permissions());
    // The program's own channel lies in the user's runtime folder, which is the user's alone.
    QCOMPARE(QFileInfo(Platform::instanceChannelName()).absolutePath(),
             QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
#else
    QSKIP("The named pipe's access list is the system's business");
#endif
}

// A caller whose user is not the channel's is cut off before its words are read.
void TestSingleInstance::callsOfOtherUsersAreRefused()
{
#if defined(Q_OS_LINUX)
    SingleInstance::Options options;
    options.name = channelName(QStringLiteral("others"));
    options.allowedUser = Platform::currentUserId() + 1; // this process is the stranger
    SingleInstance instance(options);
    QCOMPARE(instance.start({}), SingleInstance::Role::First);
    QSignalSpy requested(&instance, &SingleInstance::requested);
    testsupport::ConsoleCapture console;

    QLocalSocket caller;
    caller.connectToServer(options.name);
    QVERIFY(caller.waitForConnected(1000));
    caller.write(requestFor({QStringLiteral("https://example.test/a")}));
    QTRY_COMPARE(caller.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(caller.bytesAvailable(), 0);
    QCOMPARE(requested.count(), 0);
    QVERIFY(console.contains(QStringLiteral("Refused a call from user %1").arg(Platform::currentUserId())));
#else
    QSKIP("Callers' user ids are read on Linux");
#endif
}

// SIGKILL leaves the socket file behind; the next start takes the channel over instead of
// failing or handing over to no one.
void TestSingleInstance::channelLeftByAKilledInstanceIsTakenOver()
{
#if defined(Q_OS_UNIX)
    const QString name = channelName(QStringLiteral("stale"));
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(name);
        QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        QCOMPARE(::listen(fd, 1), 0);
        ::close(fd); // gone without removing its file, as a killed program does
    }
    QVERIFY(QFileInfo::exists(name));
    SingleInstance::Options options;
    options.name = name;
    SingleInstance instance(options);
    QSignalSpy requested(&instance, &SingleInstance::requested);
    QCOMPARE(instance.start({}), SingleInstance::Role::First);
    QVERIFY(instance.isListening());

    QLocalSocket caller;
    caller.connectToServer(name);
    QVERIFY(caller.waitForConnected(1000));
    caller.write(requestFor({}));
    QTRY_COMPARE(requested.count(), 1);
#else
    QSKIP("A pipe ends with its last handle");
#endif
}

void TestSingleInstance::badCallersAreDropped_data()
{
    QTest::addColumn<QByteArray>("words");
    QTest::newRow("silent") << QByteArray();
    QTest::newRow("no line end") << requestFor({QStringLiteral("https://example.test/a")}).chopped(1);
    QTest::newRow("not JSON") << QByteArrayLiteral("open sesame\n");
    QTest::newRow("not an object") << QByteArrayLiteral("[\"https://example.test/a\"]\n");
    QTest::newRow("no list") << QJsonDocument(QJsonObject{{QStringLiteral("addresses"),
                                                           QStringLiteral("https://example.test/a")}})
                                    .toJson(QJsonDocument::Compact)
            + '\n';
    QTest::newRow("too long") << QByteArray(SingleInstance::maxRequestBytes + 10, 'x');
}

// A caller that says nothing, or nothing readable, or too much, is cut off without a request; the
// channel answers the next caller as before.
void TestSingleInstance::badCallersAreDropped()
{
    QFETCH(QByteArray, words);
    SingleInstance::Options options;
    options.name = channelName(QStringLiteral("bad"));
    options.requestTimeout = std::chrono::milliseconds(300);
    SingleInstance instance(options);
    QCOMPARE(instance.start({}), SingleInstance::Role::First);
    QSignalSpy requested(&instance, &SingleInstance::requested);

    QLocalSocket bad;
    bad.connectToServer(options.name);
    QVERIFY(bad.waitForConnected(1000));
    bad.write(words);
    QTRY_COMPARE_WITH_TIMEOUT(bad.state(), QLocalSocket::UnconnectedState, 10000);
    QCOMPARE(bad.readAll(), QByteArray());
    QCOMPARE(requested.count(), 0);

    QLocalSocket good;
    good.connectToServer(options.name);
    QVERIFY(good.waitForConnected(1000));
    good.write(requestFor({QStringLiteral("https://example.test/b")}));
    QTRY_COMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toStringList(), QStringList{QStringLiteral("https://example.test/b")});
}

// An instance that ends takes its channel with it: the next start listens at once, and nothing is
// left for a caller to reach.
void TestSingleInstance::channelEndsWithItsInstance()
{
    SingleInstance::Options options;
    options.name = channelName(QStringLiteral("ends"));
    {
        SingleInstance first(options);
        QCOMPARE(first.start({}), SingleInstance::Role::First);
        QVERIFY(QFileInfo::exists(options.name));
    }
    QVERIFY(!QFileInfo::exists(options.name));
    SingleInstance next(options);
    QSignalSpy requested(&next, &SingleInstance::requested);
    QCOMPARE(next.start({}), SingleInstance::Role::First);
    QVERIFY(next.isListening());
    QLocalSocket caller;
    caller.connectToServer(options.name);
    QVERIFY(caller.waitForConnected(1000));
    caller.write(requestFor({QStringLiteral("https://example.test/c")}));
    QTRY_COMPARE(requested.count(), 1);
}

// Where no channel can be made (here a socket path longer than the system allows), the start says
// so and runs its window alone.
void TestSingleInstance::channelThatCannotBeMadeLeavesTheStartAlone()
{
#if defined(Q_OS_UNIX)
    SingleInstance::Options options;
    options.name = channelName(QString(120, QLatin1Char('n')));
    testsupport::ConsoleCapture console;
    SingleInstance instance(options);
    QCOMPARE(instance.start({}), SingleInstance::Role::First);
    QVERIFY(!instance.isListening());
    QVERIFY(console.contains(QStringLiteral("Could not listen for later starts")));
#else
    QSKIP("Pipe names have no such limit");
#endif
}

QUOR_TEST_MAIN_GUI(TestSingleInstance)
#include "test_singleinstance.moc"
