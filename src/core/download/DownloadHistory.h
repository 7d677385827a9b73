#pragma once

#include "download/DownloadEntry.h"
#include "download/DownloadStatus.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The stored form of the downloads list: a JSON array of objects, one per entry, oldest first,
// each with every key of its entry in the entry's order and "timestamp" last.
namespace DownloadHistory {

// The word stored under "status" for a status ("Starting...", "Completed", ...; a download in
// progress stores its percentage with two decimals, "45.30%"; Pending stores null), and the status
// a stored value stands for: Pending for any value of no known kind.
QJsonValue statusWord(DownloadStatus status, std::optional<double> progress);
DownloadStatus statusOf(const QJsonValue &stored);

// Encodes entries. With a stamp, every element's "timestamp" is set to it; without one, each keeps
// the "timestamp" it carries.
QString encode(const QList<DownloadEntry> &entries, std::optional<qint64> stamp);

// Makes an entry from a stored element, keys in the entry order: the known keys first, then any
// other keys by name, "timestamp" last. A numeric "progress" is held to 0..100; every other value
// is kept as it was stored.
DownloadEntry entryFromJson(const QJsonObject &object);

// JSON text of one value that reads back as the same value: strings escaped (a lone surrogate as
// \uXXXX), integers with all their digits, other numbers in the shortest form of their double.
void appendJson(QString &out, const QJsonValue &value);

constexpr qint64 retentionMilliseconds = 86'400'000;

// What a load of the stored text gives back: the entries younger than the retention time, oldest
// first, and the reason the load stopped early when the text is damaged (the entries read before
// the fault are still given). A whole-number timestamp so far from now that its age overflows a
// qint64, or that no qint64 holds, counts as older than the retention time.
struct Restored
{
    QList<DownloadEntry> entries;
    std::optional<QString> error;
};
Restored restore(const QString &stored, qint64 now);
// A restore made at an earlier time, as restore() of the same text gives it at `now`: the entries
// that have since grown older than the retention time are left out.
Restored restoredLater(Restored restored, qint64 now);

// The stored text without the elements whose "id" is the id; the others keep their timestamps.
// Throws QuorError when the stored text is not a list of objects.
QString withoutEntry(const QString &stored, const QString &id);

} // namespace DownloadHistory
