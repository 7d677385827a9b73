#include "download/HistoryStore.h"

#include "base/Console.h"
#include "base/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

namespace {

QString historyPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(folder).filePath(QStringLiteral("downloadHistory.json"));
}

} // namespace

HistoryStore &HistoryStore::instance()
{
    static HistoryStore store;
    return store;
}

HistoryStore::HistoryStore()
    : m_path(historyPath())
{
    // A run killed while it wrote the history left the temporary file of that write: the history
    // itself is whole (the old or the new one), the temporary file would only pile up.
    removeInterruptedSaves(m_path);
}

HistoryStore::~HistoryStore()
{
    waitForWrites();
}

std::optional<QString> HistoryStore::read()
{
    if (!m_loaded) {
        m_loaded = true;
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly))
            m_value = QString::fromUtf8(file.readAll());
    }
    return m_value;
}

void HistoryStore::takeRead(const QString &text)
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_value = text;
}

void HistoryStore::forget()
{
    waitForWrites();
    m_loaded = false;
    m_value.reset();
}

void HistoryStore::write(const QString &text)
{
    m_loaded = true;
    m_value = text;
    QMutexLocker locker(&m_mutex);
    m_pending = text.toUtf8();
    if (m_writing)
        return; // the running writer takes the new value when it is done
    m_writing = true;
    QThreadPool::globalInstance()->start([this] { writeLoop(); });
}

void HistoryStore::writeLoop()
{
    QMutexLocker locker(&m_mutex);
    while (m_pending) {
        const QByteArray bytes = std::move(*m_pending);
        m_pending.reset();
        locker.unlock();
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QSaveFile file(m_path);
        const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        if (!written)
            consoleLine(QStringLiteral("Error saving download history: ") + file.errorString());
        locker.relock();
    }
    m_writing = false;
    m_idle.wakeAll();
}

void HistoryStore::waitForWrites()
{
    QMutexLocker locker(&m_mutex);
    while (m_writing)
        m_idle.wait(&m_mutex);
}

void HistoryStore::clear()
{
    waitForWrites();
    m_loaded = true;
    m_value.reset();
    QFile::remove(m_path);
}
