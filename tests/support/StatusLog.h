#pragma once

#include "download/DownloadManager.h"

#include <QHash>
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
        connect(&manager, &DownloadManager::entriesAppended, this, [this](int first, int count) {
            for (int i = first; i < first + count; ++i)
                record(i);
        });
        connect(&manager, &DownloadManager::entryChanged, this, [this](int index) { record(index); });
    }

    QStringList of(const QString &id) const { return m_statuses.value(id); }

private:
    void record(int index)
    {
        const DownloadEntry &entry = m_manager.downloads().at(index);
        QStringList &seen = m_statuses[entry.id()];
        if (seen.isEmpty() || seen.last() != entry.status())
            seen.append(entry.status());
    }

    DownloadManager &m_manager;
    QHash<QString, QStringList> m_statuses;
};

} // namespace testsupport
