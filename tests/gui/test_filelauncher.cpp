// Showing a finished file in its folder: the freedesktop file manager service, played by the test on
// a D-Bus daemon of its own, selects the file; without it the folder opens the ordinary way.

#include "PrivateBus.h"
#include "TestMainGui.h"
#include "desktop/FileLauncher.h"

#include <QtTest>

#ifndef Q_OS_WIN

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");

// A file manager as a caller sees it: it is asked to show items, by their file addresses.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;
    QStringList startupIds;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        shown << uris;
        startupIds << startupId;
    }
};

} // namespace

class TestFileLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void theFileManagerSelectsTheFile_data();
    void theFileManagerSelectsTheFile();
    void withoutAFileManagerTheFolderOpens();

private:
    FileLauncher launcher();

    testsupport::PrivateBus m_daemon;
    QString m_address;
    FakeFileManager m_manager;
    QList<QUrl> m_opened;
};

void TestFileLauncher::initTestCase()
{
    QString error;
    m_address = m_daemon.start(&error);
    QVERIFY2(!m_address.isEmpty(), qPrintable(error));
    // The application's session bus is made at its first use, from this variable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestFileLauncher::init()
{
    m_opened.clear();
    m_manager.shown.clear();
    m_manager.startupIds.clear();
}

FileLauncher TestFileLauncher::launcher()
{
    // The desktop's own file manager call, with what it would open recorded instead.
    return FileLauncher({.openUrl =
                             [this](const QUrl &url) {
                                 m_opened << url;
                                 return true;
                             },
                         .showInFolder = {}});
}

void TestFileLauncher::cleanup()
{
    QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("fileManager"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    service.unregisterService(serviceName);
}

void TestFileLauncher::theFileManagerSelectsTheFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("address");
    QTest::newRow("plain") << QStringLiteral("/home/ann/Downloads/QUOR/Song.mp3")
                           << QStringLiteral("file:///home/ann/Downloads/QUOR/Song.mp3");
    QTest::newRow("blanks, signs and letters of other scripts")
        << QStringLiteral("/home/ann/Music/Live #2 (50% off) \u00E9t\u00E9 \u6771\u4EAC.opus")
        << QStringLiteral(
               "file:///home/ann/Music/Live%20%232%20(50%25%20off)%20%C3%A9t%C3%A9%20%E6%9D%B1%E4%BA%AC.opus");
}

void TestFileLauncher::theFileManagerSelectsTheFile()
{
    QFETCH(QString, path);
    QFETCH(QString, address);
    QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("fileManager"));
    QVERIFY(service.isConnected());
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_manager,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(serviceName));

    launcher().showInFolder(path);
    QTRY_COMPARE_WITH_TIMEOUT(m_manager.shown.size(), qsizetype(1), 30000);
    QCOMPARE(m_manager.shown.first(), QStringList{address});
    QCOMPARE(m_manager.startupIds.first(), QString());
    // The file manager did it: nothing else opens.
    QTest::qWait(100);
    QVERIFY(m_opened.isEmpty());
}

void TestFileLauncher::withoutAFileManagerTheFolderOpens()
{
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName).value());
    launcher().showInFolder(QStringLiteral("/home/ann/Downloads/QUOR/Song.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), qsizetype(1), 30000);
    QCOMPARE(m_opened.first(), QUrl::fromLocalFile(QStringLiteral("/home/ann/Downloads/QUOR")));
}

QUOR_TEST_MAIN_GUI(TestFileLauncher)

#else // Q_OS_WIN

// On Windows Explorer shows the file, which needs a desktop session to be seen.
class TestFileLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void explorer() { QSKIP("Explorer's window cannot be observed from a test"); }
};

QUOR_TEST_MAIN_GUI(TestFileLauncher)

#endif
#include "test_filelauncher.moc"
