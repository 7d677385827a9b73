#pragma once

#include "download/DownloadManager.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

namespace testsupport {

// Every status each entry of an engine has shown, in order, as the engine announced them.
class StatusLog : public QObject
{
public:
    explicit StatusLog(DownloadManager &manager)
        : m_manager(manager)
    {
        m_clock.start();
        connect(&manager, &DownloadManager::entriesAppended, this, [this](int first, int count) {
            for (int i = first; i < first + count; ++i)
                record(i);
        });
        connect(&manager, &DownloadManager::entryChanged, this, [this](int index) { record(index); });
    }

    QStringList of(const QString &id) const { return m_statuses.value(id); }
    // When (ms since the log began) the download's status became the index-th of of(id).
    qint64 when(const QString &id, qsizetype index) const { return m_times.value(id).value(index, -1); }

private:
    void record(int index)
    {
        const DownloadEntry &entry = m_manager.downloads().at(index);
        QStringList &seen = m_statuses[entry.id()];
        if (seen.isEmpty() || seen.last() != entry.text(EntryKey::status)) {
            seen.append(entry.text(EntryKey::status));
            m_times[entry.id()].append(m_clock.elapsed());
        }
    }

    DownloadManager &m_manager;
    QElapsedTimer m_clock;
    QHash<QString, QStringList> m_statuses;
    QHash<QString, QList<qint64>> m_times;
};

} // namespace testsupport
