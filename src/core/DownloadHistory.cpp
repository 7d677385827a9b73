/*
 * Writes download entries as one compact JSON array and turns a parsed JSON object back into an
 * entry. encode builds the text by hand because a QJsonObject sorts its keys, while the fields
 * have to come out in the order the entry holds them. Parsing has already lost that order, so
 * entryFromJson inserts the fields in a fixed one. In both directions "timestamp" is handled apart
 * and comes last.
 */
#include "DownloadHistory.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>

namespace {

// The order in which entryFromJson inserts these fields. "timestamp" is left out because it is
// inserted after the unknown keys.
const std::array<QLatin1String, 10> knownKeys = {
    QLatin1String("id"),        QLatin1String("file"),          QLatin1String("duration"),
    QLatin1String("quality"),   QLatin1String("status"),        QLatin1String("progress"),
    QLatin1String("thumbnail"), QLatin1String("playlistTitle"), QLatin1String("videoId"),
    QLatin1String("url")};

const QLatin1String timestampKey("timestamp");

void appendString(QString &out, const QString &text)
{
    out.append(QLatin1Char('"'));
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out.append(QLatin1String("\\\""));
            break;
        case '\\':
            out.append(QLatin1String("\\\\"));
            break;
        case '\n':
            out.append(QLatin1String("\\n"));
            break;
        case '\r':
            out.append(QLatin1String("\\r"));
            break;
        case '\t':
            out.append(QLatin1String("\\t"));
            break;
        case '\b':
            out.append(QLatin1String("\\b"));
            break;
        case '\f':
            out.append(QLatin1String("\\f"));
            break;
        default:
            if (c.unicode() < 0x20)
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            else
                out.append(c);
        }
    }
    out.append(QLatin1Char('"'));
}

} // namespace

namespace DownloadHistory {

void appendJson(QString &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qint64>(number)) && qAbs(number) < 9.0e15)
            out.append(QString::number(static_cast<qint64>(number)));
        else
            out.append(QString::number(number, 'g', 17));
        break;
    }
    case QJsonValue::Bool:
        out.append(value.toBool() ? QLatin1String("true") : QLatin1String("false"));
        break;
    case QJsonValue::Array:
        out.append(QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)));
        break;
    case QJsonValue::Object:
        out.append(QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)));
        break;
    default:
        // Null and undefined both end here, so a key that is already written still gets a valid
        // value.
        out.append(QLatin1String("null"));
    }
}

QString encode(const QList<DownloadEntry> &entries, std::optional<qint64> stamp)
{
    QString out;
    // Only a capacity hint: the string grows when entries are longer. The 2 is for the brackets,
    // which are the whole result for an empty list.
    out.reserve(entries.size() * 320 + 2);
    out.append(QLatin1Char('['));
    bool firstEntry = true;
    for (const DownloadEntry &entry : entries) {
        if (!firstEntry)
            out.append(QLatin1Char(','));
        firstEntry = false;
        out.append(QLatin1Char('{'));
        bool firstField = true;
        for (const DownloadEntry::Field &field : entry.fields()) {
            // Held back so that it can be written last, and so that a given stamp replaces it
            // instead of adding a second "timestamp" key.
            if (field.first == timestampKey)
                continue;
            if (!firstField)
                out.append(QLatin1Char(','));
            firstField = false;
            appendString(out, field.first);
            out.append(QLatin1Char(':'));
            appendJson(out, field.second);
        }
        // A given stamp overrides the timestamp of each entry; otherwise the entry keeps its own,
        // and an undefined one leaves the key out.
        const QJsonValue timestamp = stamp ? QJsonValue(static_cast<double>(*stamp)) : entry.value(u"timestamp");
        if (!timestamp.isUndefined()) {
            if (!firstField)
                out.append(QLatin1Char(','));
            appendString(out, timestampKey);
            out.append(QLatin1Char(':'));
            appendJson(out, timestamp);
        }
        out.append(QLatin1Char('}'));
    }
    out.append(QLatin1Char(']'));
    return out;
}

DownloadEntry entryFromJson(const QJsonObject &object)
{
    DownloadEntry entry;
    for (const QLatin1String key : knownKeys) {
        const auto it = object.constFind(key);
        if (it != object.constEnd())
            entry.insert(key, it.value());
    }
    // Keys outside knownKeys are kept too, in the object's sorted order, so reading an entry does
    // not drop fields this code does not know.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        if (key == timestampKey || std::find(knownKeys.begin(), knownKeys.end(), key) != knownKeys.end())
            continue;
        entry.insert(key, it.value());
    }
    const auto timestamp = object.constFind(timestampKey);
    if (timestamp != object.constEnd())
        entry.insert(timestampKey, timestamp.value());
    return entry;
}

} // namespace DownloadHistory
