#include "download/HistoryStore.h"

#include "base/Console.h"
#include "base/ReplaceFile.h"
#include "base/SideThread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <future>
#include <system_error>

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

// A restore started ahead: the text it read and when, its result once done, and its thread.
struct HistoryStore::Ahead
{
    struct Read
    {
        bool read = false; // the file was there and read
        QString stored;
        qint64 now = 0;
        DownloadHistory::Restored restored;
    };
    std::future<Read> result;
    std::unique_ptr<SideThread> thread;
};

HistoryStore::~HistoryStore()
{
    waitForWrites();
}

void HistoryStore::restoreAhead()
{
    const QString path = m_path;
    const qint64 time = QDateTime::currentMSecsSinceEpoch();
    auto restore = std::make_shared<std::packaged_task<Ahead::Read()>>([path, time] {
        Ahead::Read ahead;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            ahead.read = true;
            ahead.stored = QString::fromUtf8(file.readAll());
            ahead.now = time;
            ahead.restored = DownloadHistory::restore(ahead.stored, time);
        }
        return ahead;
    });
    auto started = std::make_shared<Ahead>();
    started->result = restore->get_future();
    try {
        started->thread = std::make_unique<SideThread>([restore] { (*restore)(); });
    } catch (const std::system_error &) {
        return; // no thread to be had: the history is read when it is restored
    }
    m_ahead = std::move(started);
}

std::optional<DownloadHistory::Restored> HistoryStore::restore(qint64 now)
{
    std::optional<Ahead::Read> ahead;
    if (const std::shared_ptr<Ahead> pending = std::exchange(m_ahead, nullptr); pending && pending->result.valid())
        ahead = pending->result.get();
    // The text read ahead is the stored text, unless this run has read or written the history
    // since (then it is compared below): the file is not read a second time.
    if (ahead && ahead->read)
        takeRead(ahead->stored);
    const std::optional<QString> stored = read();
    if (!stored)
        return std::nullopt;
    // The entries restored ahead, held against the retention time again, are exactly what
    // restore() gives now, when they were restored from this text at or before now.
    if (ahead && ahead->read && ahead->stored == *stored && now >= ahead->now)
        return DownloadHistory::restoredLater(std::move(ahead->restored), now);
    return DownloadHistory::restore(*stored, now);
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
