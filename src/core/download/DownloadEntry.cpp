/*
 * Reads and changes one download's record, held as an ordered list of keys and JSON values. The
 * typed accessors go through value() and insert(), so lookups are linear searches and a changed
 * field keeps its place. The status is stored as a word, which for a running download is made from
 * its progress, so a new progress must be set before the status.
 */
#include "download/DownloadEntry.h"

#include "download/DownloadHistory.h"

QJsonValue DownloadEntry::value(QStringView key) const
{
    for (const Field &field : m_fields) {
        if (field.first == key)
            return field.second;
    }
    // Undefined means that the key is absent; a key stored with null gives Null instead.
    return QJsonValue(QJsonValue::Undefined);
}

bool DownloadEntry::contains(QStringView key) const
{
    for (const Field &field : m_fields) {
        if (field.first == key)
            return true;
    }
    return false;
}

void DownloadEntry::insert(const QString &key, const QJsonValue &value)
{
    for (Field &field : m_fields) {
        if (field.first == key) {
            field.second = value;
            return;
        }
    }
    // Appending only after the search has failed keeps the keys distinct, as value() stops at the
    // first match.
    m_fields.append({key, value});
}

void DownloadEntry::remove(QStringView key)
{
    m_fields.removeIf([key](const Field &field) { return field.first == key; });
}

QString DownloadEntry::text(QStringView key, const QString &fallback) const
{
    const QJsonValue v = value(key);
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        // This format keeps six significant digits: 42.5 gives "42.5", but 1234567 gives
        // "1.23457e+06".
        return QString::number(v.toDouble());
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Absent and null values end here, and so do arrays and objects.
    default:
        return fallback;
    }
}

std::optional<QString> DownloadEntry::playlistTitle() const
{
    const QJsonValue title = value(EntryKey::playlistTitle);
    // Only a string counts: unlike text(), this does not turn a number or a bool into a title.
    return title.isString() ? std::optional<QString>(title.toString()) : std::nullopt;
}

DownloadStatus DownloadEntry::status() const
{
    return DownloadHistory::statusOf(value(EntryKey::status));
}

std::optional<double> DownloadEntry::progress() const
{
    const QJsonValue v = value(EntryKey::progress);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

void DownloadEntry::setStatus(DownloadStatus status)
{
    // Pending has no word and is stored as null, which status() reads back as Pending.
    insert(EntryKey::status, DownloadHistory::statusWord(status, progress()));
}

void DownloadEntry::setProgress(std::optional<double> progress)
{
    // Unknown progress is written as null, not removed, so the field keeps its place in the
    // record.
    insert(EntryKey::progress, progress ? QJsonValue(*progress) : QJsonValue(QJsonValue::Null));
}

std::optional<DownloadPrefs> DownloadEntry::choices() const
{
    // Entries of earlier versions kept the type and format only, from their first run.
    const QString type = text(EntryKey::downloadType);
    if (type.isEmpty() || !contains(EntryKey::downloadQuality))
        return std::nullopt;
    DownloadPrefs choices;
    choices.downloadType = DownloadPrefs::validType(type);
    // The type is settled first, because quality and format are checked against the valid type,
    // not the stored one.
    choices.downloadQuality = DownloadPrefs::validQuality(choices.downloadType, text(EntryKey::downloadQuality));
    choices.downloadFormat = DownloadPrefs::validFormat(choices.downloadType, text(EntryKey::format));
    choices.downloadPath = text(EntryKey::downloadPath);
    if (choices.downloadPath.isEmpty())
        choices.downloadPath = DownloadPrefs::defaultDownloadPath();
    return choices;
}

void DownloadEntry::setChoices(const DownloadPrefs &choices)
{
    insert(EntryKey::downloadType, choices.downloadType);
    insert(EntryKey::downloadQuality, choices.downloadQuality);
    insert(EntryKey::format, choices.downloadFormat);
    insert(EntryKey::downloadPath, choices.downloadPath);
}
