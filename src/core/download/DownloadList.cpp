/*
 * Holds the downloads and a lazily built hash from id to position, which appends extend and
 * removals invalidate; signals go out after an append and on both sides of a removal.
 */
#include "download/DownloadList.h"

int DownloadList::indexOf(const QString &id) const
{
    if (!m_idIndexValid) {
        m_idIndex.clear();
        m_idIndex.reserve(m_entries.size());
        // Walking backwards, the first entry with an id is written last and wins.
        for (int i = static_cast<int>(m_entries.size()) - 1; i >= 0; --i)
            m_idIndex[m_entries.at(i).id()] = i;
        m_idIndexValid = true;
    }
    return m_idIndex.value(id, -1);
}

void DownloadList::append(const QList<DownloadEntry> &entries)
{
    if (entries.isEmpty())
        return;
    const int first = static_cast<int>(m_entries.size());
    m_entries.append(entries);
    // With no valid hash the loop is skipped, since the next indexOf() builds it whole.
    for (int i = first; m_idIndexValid && i < m_entries.size(); ++i) {
        const QString id = m_entries.at(i).id();
        if (!m_idIndex.contains(id))
            m_idIndex.insert(id, i);
    }
    Q_EMIT entriesAppended(first, static_cast<int>(entries.size()));
}

void DownloadList::removeAt(int index)
{
    Q_EMIT entryAboutToBeRemoved(index);
    m_entries.removeAt(index);
    // Later entries have moved down: removing index 1 of 4 turns 2 and 3 into 1 and 2.
    m_idIndexValid = false;
    Q_EMIT entryRemoved(index);
}

bool DownloadList::isListed(const QString &url, const QString &type, const QString &format) const
{
    for (const DownloadEntry &entry : m_entries) {
        if (entry.url() != url)
            continue;
        // The requested type is the fallback, so an entry without one passes the comparison below.
        const QString listedType = entry.text(EntryKey::downloadType, type);
        const QString listedFormat = entry.text(EntryKey::format, format);
        if (listedType == type && listedFormat == format)
            return true;
    }
    return false;
}
