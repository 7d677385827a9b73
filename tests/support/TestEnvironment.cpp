#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace testsupport {

namespace {

// Kept for the whole process; its destructor (at exit) removes the folder.
std::unique_ptr<QTemporaryDir> &isolationRoot()
{
    static std::unique_ptr<QTemporaryDir> root;
    return root;
}

QString &homePath()
{
    static QString path;
    return path;
}

bool makeFolder(const QString &path, QFileDevice::Permissions permissions = {})
{
    if (!QDir().mkpath(path))
        return false;
    return permissions ? QFile::setPermissions(path, permissions) : true;
}

// The chain of active captures (innermost first) and its guard.
QMutex &chainMutex()
{
    static QMutex mutex;
    return mutex;
}

ConsoleCapture *&innermostCapture()
{
    static ConsoleCapture *capture = nullptr;
    return capture;
}

} // namespace

void isolateEnvironment()
{
    if (isolationRoot())
        return;
    auto root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quor-test-XXXXXX"));
    if (!root->isValid()) {
        std::fprintf(stderr, "testsupport: cannot make a temporary folder: %s\n", qPrintable(root->errorString()));
        std::abort();
    }
    const QString base = root->path();
    const QString home = base + QStringLiteral("/home");
    const QString data = home + QStringLiteral("/.local/share");
    const QString config = home + QStringLiteral("/.config");
    const QString cache = home + QStringLiteral("/.cache");
    const QString runtime = base + QStringLiteral("/runtime");
    const bool ok = makeFolder(home) && makeFolder(data) && makeFolder(config) && makeFolder(cache)
        && makeFolder(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!ok) {
        std::fprintf(stderr, "testsupport: cannot make the isolated folders in %s\n", qPrintable(base));
        std::abort();
    }
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // The main window checks for a newer yt-dlp on its own: never on the real release lookup. A test
    // that plays the lookup points it at its own server (ReleaseHost::applyEnvironment).
    if (qEnvironmentVariableIsEmpty("QUOR_RELEASE_API_URL"))
        qputenv("QUOR_RELEASE_API_URL", "http://127.0.0.1:1");
    // Nor does a download that ends in a test reach the desktop's notifications: the session bus is
    // one that does not exist. A test that plays the service starts a bus of its own.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QFile::encodeName(QStringLiteral("unix:path=") + runtime + QStringLiteral("/no-bus")));
    // Relative paths (the "Downloads" default of the download folder) land in the isolated home too.
    QDir::setCurrent(home);
    homePath() = home;
    isolationRoot() = std::move(root);
}

QString isolatedHome()
{
    return homePath();
}

bool linkSystemTools(const QString &toolsFolder)
{
    if (!QDir().mkpath(toolsFolder))
        return false;
    bool ok = true;
    for (const QString &tool : {QStringLiteral("yt-dlp"), QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")}) {
        const QString target = QStringLiteral("/usr/bin/") + tool;
        const QString link = QDir(toolsFolder).filePath(tool);
        if (!QFileInfo(target).isExecutable()) {
            ok = false;
            continue;
        }
        const QFileInfo existing(link);
        if (existing.exists() || existing.isSymLink())
            QFile::remove(link);
        ok = QFile::link(target, link) && ok;
    }
    return ok;
}

ConsoleCapture::ConsoleCapture()
{
    QMutexLocker lock(&chainMutex());
    m_outer = innermostCapture();
    const QtMessageHandler previous = qInstallMessageHandler(&ConsoleCapture::handle);
    // With an outer capture active, `previous` is our own handler; the real one is below.
    m_previous = m_outer ? m_outer->m_previous : previous;
    innermostCapture() = this;
}

ConsoleCapture::~ConsoleCapture()
{
    QMutexLocker lock(&chainMutex());
    if (innermostCapture() == this) {
        innermostCapture() = m_outer;
        if (!m_outer)
            qInstallMessageHandler(m_previous);
        return;
    }
    // Destroyed out of order: unlink from the middle of the chain.
    for (ConsoleCapture *c = innermostCapture(); c; c = c->m_outer) {
        if (c->m_outer == this) {
            c->m_outer = m_outer;
            break;
        }
    }
}

void ConsoleCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    QtMessageHandler forward = nullptr;
    {
        QMutexLocker lock(&chainMutex());
        const Message message{type, QString::fromUtf8(context.category ? context.category : ""), text};
        for (ConsoleCapture *c = innermostCapture(); c; c = c->m_outer) {
            c->record(message);
            forward = c->m_previous;
        }
    }
    if (forward) {
        forward(type, context, text);
    } else {
        const QString line = qFormatLogMessage(type, context, text);
        std::fprintf(stderr, "%s\n", qPrintable(line));
    }
}

void ConsoleCapture::record(const Message &message)
{
    if (message.type == QtFatalMsg)
        return;
    QMutexLocker lock(&m_mutex);
    m_messages.append(message);
}

QStringList ConsoleCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    QStringList texts;
    texts.reserve(m_messages.size());
    for (const Message &message : m_messages)
        texts.append(message.text);
    return texts;
}

QStringList ConsoleCapture::lines(const QString &category) const
{
    QMutexLocker lock(&m_mutex);
    QStringList texts;
    for (const Message &message : m_messages) {
        if (message.category == category)
            texts.append(message.text);
    }
    return texts;
}

QList<ConsoleCapture::Message> ConsoleCapture::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

bool ConsoleCapture::contains(const QString &substring) const
{
    QMutexLocker lock(&m_mutex);
    for (const Message &message : m_messages) {
        if (message.text.contains(substring))
            return true;
    }
    return false;
}

void ConsoleCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}

} // namespace testsupport
