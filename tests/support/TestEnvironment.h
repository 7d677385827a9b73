#pragma once

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtGlobal>

namespace testsupport {

// Call first thing in main(), before any Q(Core)Application exists. Makes a temporary
// folder (removed when the process exits) and points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_CACHE_HOME and XDG_RUNTIME_DIR (mode 0700) at folders inside it, so settings,
// caches and yt-dlp's own config lookup never touch the real user's files. The release lookup
// (QUOR_RELEASE_API_URL), unless set, points at a closed port on 127.0.0.1, and the session bus
// (DBUS_SESSION_BUS_ADDRESS) at a socket that does not exist.
// Calling it again does nothing.
void isolateEnvironment();

// The isolated HOME; empty before isolateEnvironment().
QString isolatedHome();

// Creates `toolsFolder` and symlinks "yt-dlp", "ffmpeg" and "ffprobe" in it to the ones in
// /usr/bin (replacing what is there). False when a tool is missing or a link fails.
bool linkSystemTools(const QString &toolsFolder);

// Records every Qt message (qDebug, qInfo, qWarning, qCritical) while it exists, from any
// thread, and still passes each message on to the handler that was installed before.
// Captures may nest; each one records everything. The destructor restores the handler.
// Make captures inside test functions (or initTestCase): QTest::qExec installs its own
// handler when it starts, which would replace a capture made before it.
class ConsoleCapture
{
public:
    struct Message
    {
        QtMsgType type;
        QString category;
        QString text;
    };

    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    QStringList lines() const;                        // message texts, oldest first
    QStringList lines(const QString &category) const; // only that category, e.g. "quor"
    QList<Message> messages() const;
    bool contains(const QString &substring) const; // in any recorded text
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);
    void record(const Message &message);

    mutable QMutex m_mutex;
    QList<Message> m_messages;
    QtMessageHandler m_previous = nullptr; // handler before this capture (bottom of the chain)
    ConsoleCapture *m_outer = nullptr;     // the capture that was active before this one
};

} // namespace testsupport

// Like QTEST_GUILESS_MAIN (a QCoreApplication), isolating the environment first.
// The test class may still have a static initMain(), called before the application exists.
#define QUOR_TEST_MAIN_CORE(TestObject)                                                                                \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        ::testsupport::isolateEnvironment();                                                                           \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                             \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
