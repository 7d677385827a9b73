#include "download/DownloadHistory.h"

#include "base/Json.h"
#include "base/QuorError.h"
#include "download/Progress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <QtNumeric>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// The keys a stored entry is read back in, in entry order; the others follow by name.
const std::array<QString, 10> &knownKeys()
{
    // Shared key texts: restoring thousands of entries allocates no key of its own.
    static const std::array<QString, 10> keys = {
        EntryKey::id,       EntryKey::title,     EntryKey::duration,      EntryKey::quality, EntryKey::status,
        EntryKey::progress, EntryKey::thumbnail, EntryKey::playlistTitle, EntryKey::videoId, EntryKey::url};
    return keys;
}

constexpr size_t progressIndex = 5; // "progress" in knownKeys()

// The stored array; throws QuorError when the text is not a JSON array of objects.
QJsonArray parseHistory(const QString &text)
{
    const QJsonArray array = Json::parseArray(text.toUtf8(), QStringLiteral("The stored history"));
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            throw QuorError(QStringLiteral("The stored history holds an element that is not an object"));
    }
    return array;
}

// The whole number a JSON number holds exactly, when it holds one that fits in qint64. Qt keeps a
// stored integer as an integer, so this is exact beyond 2^53 too.
std::optional<qint64> exactInteger(const QJsonValue &value)
{
    const qint64 integer = value.toInteger(0);
    if (!value.isDouble() || integer != value.toInteger(1))
        return std::nullopt;
    return integer;
}

// How old a stored element is at `now`, in milliseconds, by its "timestamp" value; nothing when
// that is not a whole number. A timestamp that no qint64 holds, or whose age overflows either way, is older
// than any window.
std::optional<qint64> storedAge(const QJsonValue &value, qint64 now)
{
    constexpr qint64 oldest = std::numeric_limits<qint64>::max();
    if (!value.isDouble())
        return std::nullopt;
    if (const std::optional<qint64> timestamp = exactInteger(value)) {
        qint64 age = 0;
        if (qSubOverflow(now, *timestamp, &age))
            return oldest;
        return age;
    }
    const double number = value.toDouble();
    if (std::trunc(number) != number)
        return std::nullopt;
    return oldest;
}

void appendString(QString &out, const QString &text)
{
    out.append(QLatin1Char('"'));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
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
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out.append(c);
                out.append(text.at(++i));
            } else if (c.unicode() < 0x20 || c.isSurrogate()) {
                // A lone surrogate has no UTF-8 form: as an escape it is read back as it was.
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            } else {
                out.append(c);
            }
        }
    }
    out.append(QLatin1Char('"'));
}

} // namespace

namespace DownloadHistory {

namespace {

struct StatusWord
{
    DownloadStatus status;
    QLatin1String word;
};

const std::array<StatusWord, 7> statusWords = {{
    {DownloadStatus::Starting, QLatin1String("Starting...")},
    {DownloadStatus::Queued, QLatin1String("Queued")},
    {DownloadStatus::Resuming, QLatin1String("Resuming...")},
    {DownloadStatus::Paused, QLatin1String("Paused")},
    {DownloadStatus::Cancelled, QLatin1String("Cancelled")},
    {DownloadStatus::Completed, QLatin1String("Completed")},
    {DownloadStatus::Failed, QLatin1String("Failed")},
}};

} // namespace

QJsonValue statusWord(DownloadStatus status, std::optional<double> progress)
{
    if (status == DownloadStatus::Downloading)
        return Progress::statusText(progress.value_or(0.0));
    for (const StatusWord &known : statusWords) {
        if (known.status == status)
            return QString(known.word);
    }
    return QJsonValue(QJsonValue::Null);
}

DownloadStatus statusOf(const QJsonValue &stored)
{
    if (!stored.isString())
        return DownloadStatus::Pending;
    const QString word = stored.toString();
    for (const StatusWord &known : statusWords) {
        if (word == known.word)
            return known.status;
    }
    // A percentage: a download that was in progress when it was stored.
    if (word.endsWith(QLatin1Char('%'))) {
        bool number = false;
        const double percent = QStringView(word).chopped(1).toDouble(&number);
        if (number && percent >= 0)
            return DownloadStatus::Downloading;
    }
    return DownloadStatus::Pending;
}

void appendJson(QString &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Double: {
        // Integers exactly as read (all 64 bits); other numbers in the shortest text that reads
        // back as the same double.
        const double number = value.toDouble();
        if (const std::optional<qint64> integer = exactInteger(value))
            out.append(QString::number(*integer));
        else if (std::isfinite(number))
            out.append(QString::number(number, 'g', QLocale::FloatingPointShortest));
        else
            out.append(QLatin1String("null"));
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
        out.append(QLatin1String("null"));
    }
}

QString encode(const QList<DownloadEntry> &entries, std::optional<qint64> stamp)
{
    QString out;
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
            if (field.first == EntryKey::timestamp)
                continue;
            if (!firstField)
                out.append(QLatin1Char(','));
            firstField = false;
            appendString(out, field.first);
            out.append(QLatin1Char(':'));
            appendJson(out, field.second);
        }
        // The stamp as an integer: a double would round a time beyond 2^53 (up to 2^63, which no
        // qint64 holds, so the next load would drop the entry).
        const QJsonValue timestamp = stamp ? QJsonValue(*stamp) : entry.value(EntryKey::timestamp);
        if (!timestamp.isUndefined()) {
            if (!firstField)
                out.append(QLatin1Char(','));
            appendString(out, EntryKey::timestamp);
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
    const std::array<QString, 10> &keys = knownKeys();
    const QString &timestamp = EntryKey::timestamp;

    // Known keys are put in entry order, the others follow by name, "timestamp" last. The others
    // are sorted here: the order QJsonObject keeps depends on how each key was written (escaped
    // or not), so a key beyond U+FFFF could change places between a load and the next.
    std::array<QJsonValue, 10> known;
    known.fill(QJsonValue(QJsonValue::Undefined));
    QList<DownloadEntry::Field> others;
    QJsonValue stamp(QJsonValue::Undefined);
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        const auto found = std::find(keys.begin(), keys.end(), key);
        if (found != keys.end())
            known[static_cast<size_t>(found - keys.begin())] = it.value();
        else if (key == timestamp)
            stamp = it.value();
        else
            others.append({key, it.value()});
    }
    std::stable_sort(others.begin(), others.end(),
                     [](const DownloadEntry::Field &a, const DownloadEntry::Field &b) { return a.first < b.first; });
    // A stored progress is a percentage: held to 0..100 like one read from yt-dlp, so no display
    // rounds a value out of range. Any other stored value is kept as it was.
    QJsonValue &progress = known[progressIndex];
    if (progress.isDouble()) {
        const std::optional<double> percent = Progress::bounded(progress.toDouble());
        if (percent != progress.toDouble())
            progress = percent ? QJsonValue(*percent) : QJsonValue(QJsonValue::Null);
    }
    // The keys of a JSON object are distinct, so the fields are put in place without a search.
    QList<DownloadEntry::Field> fields;
    fields.reserve(object.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!known[i].isUndefined())
            fields.append({keys[i], std::move(known[i])});
    }
    for (DownloadEntry::Field &field : others)
        fields.append(std::move(field));
    if (!stamp.isUndefined())
        fields.append({timestamp, std::move(stamp)});
    return DownloadEntry(std::move(fields));
}

Restored restore(const QString &stored, qint64 now)
{
    Restored restored;
    try {
        const QJsonArray array = parseHistory(stored);
        restored.entries.reserve(array.size());
        for (const QJsonValue &element : array) {
            const QJsonObject object = element.toObject();
            const std::optional<qint64> age = storedAge(object.value(EntryKey::timestamp), now);
            if (!age)
                throw QuorError(QStringLiteral("A stored download has no whole-number timestamp"));
            if (*age < retentionMilliseconds)
                restored.entries.append(entryFromJson(object));
        }
    } catch (const std::exception &error) {
        restored.error = errorText(error);
    }
    return restored;
}

Restored restoredLater(Restored restored, qint64 now)
{
    restored.entries.removeIf([now](const DownloadEntry &entry) {
        const std::optional<qint64> age = storedAge(entry.value(EntryKey::timestamp), now);
        return !age || *age >= retentionMilliseconds;
    });
    return restored;
}

QString withoutEntry(const QString &stored, const QString &id)
{
    const QJsonArray array = parseHistory(stored);
    QList<DownloadEntry> kept;
    kept.reserve(array.size());
    for (const QJsonValue &element : array) {
        const QJsonValue elementId = element.toObject().value(QStringLiteral("id"));
        if (!elementId.isString() || elementId.toString() != id)
            kept.append(entryFromJson(element.toObject()));
    }
    return encode(kept, std::nullopt);
}

} // namespace DownloadHistory
