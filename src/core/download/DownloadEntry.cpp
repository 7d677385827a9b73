/*
 * Stores a record as a list of key and value pairs searched from the front, which keeps the order
 * of insertion. insert() keeps each key unique, and the typed accessors build on value() and
 * insert().
 */
#include "download/DownloadEntry.h"

QJsonValue DownloadEntry::value(QStringView key) const
{
    for (const Field &field : m_fields) {
        if (field.first == key)
            return field.second;
    }
    // Undefined marks an absent key, as distinct from a stored null.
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
            // Overwriting in place keeps the field's position, which also counts in operator==.
            field.second = value;
            return;
        }
    }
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
        // Gives six significant digits at most: 45.678912 becomes "45.6789".
        return QString::number(v.toDouble());
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Arrays and objects end here too, not only null and absent values.
    default:
        return fallback;
    }
}

std::optional<double> DownloadEntry::progress() const
{
    const QJsonValue v = value(u"progress");
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

void DownloadEntry::setProgress(std::optional<double> progress)
{
    // Without a progress the key is set to null rather than removed, so it keeps its place.
    insert(QStringLiteral("progress"), progress ? QJsonValue(*progress) : QJsonValue(QJsonValue::Null));
}
