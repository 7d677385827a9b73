#pragma once

#include "download/DownloadEntry.h"

#include <QHash>
#include <QList>
#include <QObject>

// The engine's list of downloads, oldest first, with a lookup by id and a signal for every change,
// so a view can follow it one row at a time.
class DownloadList : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // What of an entry changed, so a view repaints only that.
    enum class Change {
        Status = 0x1,   // its status (and the words made from it)
        Progress = 0x2, // how far it got, and the details of its run
    };
    Q_DECLARE_FLAGS(Changes, Change)

    const QList<DownloadEntry> &entries() const { return m_entries; }
    // Index of the (first) entry with the id, or -1.
    int indexOf(const QString &id) const;
    // The entry at a valid index, to change it; announce the change with changed().
    DownloadEntry &at(int index) { return m_entries[index]; }

    void append(const QList<DownloadEntry> &entries);
    void removeAt(int index);
    void changed(int index, Changes changes = Change::Status) { Q_EMIT entryChanged(index, changes); }

    // Whether the address is listed already as a download of the type ("Audio", "Video") and the
    // format. An entry stored before entries kept their choices, and that has not run since,
    // counts as one of any type and format.
    bool isListed(const QString &url, const QString &type, const QString &format) const;

Q_SIGNALS:
    // Entries [first, first + count) were appended.
    void entriesAppended(int first, int count);
    void entryChanged(int index, DownloadList::Changes changes);
    void entryAboutToBeRemoved(int index);
    void entryRemoved(int index);

private:
    QList<DownloadEntry> m_entries;
    // Position of each id in m_entries (the first entry with it); rebuilt after a removal.
    mutable QHash<QString, int> m_idIndex;
    mutable bool m_idIndexValid = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DownloadList::Changes)
