#pragma once

#include "download/DownloadEntry.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The stored form of the downloads list: a JSON array of objects, one per entry, oldest first,
// each with every key of its entry in the entry's order and "timestamp" last.
namespace DownloadHistory {

// Encodes entries. With a stamp, every element's "timestamp" is set to it; without one, each keeps
// the "timestamp" it carries.
QString encode(const QList<DownloadEntry> &entries, std::optional<qint64> stamp);

// Makes an entry from a stored element, keys in the entry order: the known keys first, then any
// other keys by name, "timestamp" last.
DownloadEntry entryFromJson(const QJsonObject &object);

// JSON text of one value (strings escaped, numbers in shortest form).
void appendJson(QString &out, const QJsonValue &value);

constexpr qint64 retentionMilliseconds = 86'400'000;

// What a load of the stored text gives back: the entries younger than the retention time, oldest
// first, and the reason the load stopped early when the text is damaged (the entries read before
// the fault are still given).
struct Restored
{
    QList<DownloadEntry> entries;
    std::optional<QString> error;
};
Restored restore(const QString &stored, qint64 now);

// The stored text without the elements whose "id" is the id; the others keep their timestamps.
// Throws QuorError when the stored text is not a list of objects.
QString withoutEntry(const QString &stored, const QString &id);

} // namespace DownloadHistory
