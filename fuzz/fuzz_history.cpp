// The stored downloads list as the app reads it back: DownloadHistory::restore on any text, at a
// clock the input picks, then what it yields encoded and restored again.
//
// Input: one control byte picks the clock (a usual time, the extremes of qint64, or eight more
// bytes taken as the time); the rest is the stored text, read as UTF-8.
//
// Properties: restore never crashes or loops; it yields exactly the elements whose whole-number
// timestamp is younger than the retention time, up to the first element without one (a text that
// is not a list of objects yields nothing and an error), so a timestamp whose age does not fit a
// qint64 counts as old; each entry has exactly its element's keys, the known keys first in entry
// order, the others by name, "timestamp" last, with the stored values except a numeric progress,
// which lies within 0..100; encoding the entries without a new stamp and restoring that gives the
// same entries (same keys, order and values, lone surrogates and integers beyond 2^53 included),
// and with a new stamp gives them back with that stamp; appendJson of every value reads back
// through the project's JSON reader as the same value.

#include "FuzzCheck.h"
#include "base/Json.h"
#include "base/QuorError.h"
#include "download/DownloadHistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr qint64 usualNow = 1'750'003'600'000;

// The integer a JSON number holds exactly, when it fits in qint64.
std::optional<qint64> exactInteger(const QJsonValue &value)
{
    if (!value.isDouble() || value.toInteger(0) != value.toInteger(1))
        return std::nullopt;
    return value.toInteger(0);
}

using Members = QList<std::pair<QString, QJsonValue>>;

// An object's keys and values, sorted by key. Taken by walking the object, never by looking a key
// up: Qt 6.4 orders keys by how they were written (escaped or not), and its lookup can then miss
// a key that is there.
Members members(const QJsonObject &object)
{
    Members found;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        found.append({it.key(), it.value()});
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return found;
}

// The values stored under a key (more than one only when Qt kept a key twice).
QList<QJsonValue> valuesOf(const Members &found, const QString &key)
{
    QList<QJsonValue> values;
    for (const auto &[name, value] : found) {
        if (name == key)
            values.append(value);
    }
    return values;
}

// The same JSON value, stricter than QJsonValue's ==, which compares an integer and a double as
// doubles (so 2^53 + 1 would equal 2^53): integers compare as integers.
bool sameJson(const QJsonValue &a, const QJsonValue &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case QJsonValue::Double: {
        const std::optional<qint64> ia = exactInteger(a);
        const std::optional<qint64> ib = exactInteger(b);
        if (ia || ib)
            return ia == ib;
        return a.toDouble() == b.toDouble();
    }
    case QJsonValue::String:
        return a.toString() == b.toString();
    case QJsonValue::Bool:
        return a.toBool() == b.toBool();
    case QJsonValue::Array: {
        const QJsonArray x = a.toArray();
        const QJsonArray y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameJson(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    case QJsonValue::Object: {
        // JSON objects have no order: compared key by key, by name.
        const Members x = members(a.toObject());
        const Members y = members(b.toObject());
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (x.at(i).first != y.at(i).first || !sameJson(x.at(i).second, y.at(i).second))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

QString show(const QJsonValue &value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

QString show(const DownloadEntry &entry)
{
    QString out;
    for (const DownloadEntry::Field &field : entry.fields())
        out += show(QJsonValue(field.first)) + QLatin1Char('=') + show(field.second) + QLatin1Char(' ');
    return out;
}

bool sameEntry(const DownloadEntry &a, const DownloadEntry &b)
{
    if (a.fields().size() != b.fields().size())
        return false;
    for (qsizetype i = 0; i < a.fields().size(); ++i) {
        if (a.fields().at(i).first != b.fields().at(i).first
            || !sameJson(a.fields().at(i).second, b.fields().at(i).second))
            return false;
    }
    return true;
}

void checkSameEntries(const QList<DownloadEntry> &got, const QList<DownloadEntry> &expected, const QString &what)
{
    FUZZ_CHECK(got.size() == expected.size(),
               what + QStringLiteral(": %1 entries, expected %2").arg(got.size()).arg(expected.size()));
    for (qsizetype i = 0; i < got.size(); ++i)
        FUZZ_CHECK(sameEntry(got.at(i), expected.at(i)),
                   what + QStringLiteral(": ") + show(got.at(i)) + QStringLiteral(" != ") + show(expected.at(i)));
}

// appendJson's text of the value reads back as the same value.
void checkAppendJson(const QJsonValue &value)
{
    QString text;
    DownloadHistory::appendJson(text, value);
    QJsonArray back;
    try {
        back = Json::parseArray((QLatin1Char('[') + text + QLatin1Char(']')).toUtf8(), QStringLiteral("appendJson"));
    } catch (const std::exception &error) {
        FUZZ_CHECK(false, text + QStringLiteral(" does not read back: ") + errorText(error));
    }
    FUZZ_CHECK(back.size() == 1, text);
    const bool nonFinite = value.isDouble() && !std::isfinite(value.toDouble());
    FUZZ_CHECK(nonFinite ? back.at(0).isNull() : sameJson(back.at(0), value),
               show(value) + QStringLiteral(" -> ") + text + QStringLiteral(" -> ") + show(back.at(0)));
}

void checkAppendJsonDeep(const QJsonValue &value)
{
    checkAppendJson(value);
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            checkAppendJsonDeep(element);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            checkAppendJsonDeep(it.value());
    }
}

// The keys of the entry made from an element, in entry order.
QStringList expectedKeys(const Members &found)
{
    static const std::array<QString, 10> known = {QStringLiteral("id"),        QStringLiteral("file"),
                                                  QStringLiteral("duration"),  QStringLiteral("quality"),
                                                  QStringLiteral("status"),    QStringLiteral("progress"),
                                                  QStringLiteral("thumbnail"), QStringLiteral("playlistTitle"),
                                                  QStringLiteral("videoId"),   QStringLiteral("url")};
    QStringList names;
    for (const auto &member : found)
        names << member.first;
    names.removeDuplicates();
    QStringList keys;
    for (const QString &key : known) {
        if (names.contains(key))
            keys << key;
    }
    for (const QString &key : std::as_const(names)) {
        if (std::find(known.begin(), known.end(), key) == known.end() && key != QLatin1String("timestamp"))
            keys << key;
    }
    if (names.contains(QLatin1String("timestamp")))
        keys << QStringLiteral("timestamp");
    return keys;
}

// entryFromJson keeps every key, in entry order, and every value but a numeric progress, which is
// held to 0..100.
void checkEntry(const DownloadEntry &entry, const QJsonObject &object)
{
    const Members found = members(object);
    QStringList keys;
    for (const DownloadEntry::Field &field : entry.fields())
        keys << field.first;
    FUZZ_CHECK(keys == expectedKeys(found), show(entry));
    for (const DownloadEntry::Field &field : entry.fields()) {
        const QList<QJsonValue> candidates = valuesOf(found, field.first);
        const QJsonValue stored = candidates.last();
        if (field.first == QLatin1String("progress") && stored.isDouble()) {
            const double percent = stored.toDouble();
            if (!std::isfinite(percent)) {
                FUZZ_CHECK(field.second.isNull(), show(field.second));
                continue;
            }
            FUZZ_CHECK(field.second.isDouble(), show(field.second));
            const double held = field.second.toDouble();
            FUZZ_CHECK(held >= 0.0 && held <= 100.0, show(stored) + QStringLiteral(" -> ") + show(field.second));
            FUZZ_CHECK(held == std::clamp(percent, 0.0, 100.0),
                       show(stored) + QStringLiteral(" -> ") + show(field.second));
            continue;
        }
        FUZZ_CHECK(std::any_of(candidates.begin(), candidates.end(),
                               [&field](const QJsonValue &value) { return sameJson(field.second, value); }),
                   show(QJsonValue(field.first)) + QStringLiteral(": ") + show(stored) + QStringLiteral(" -> ")
                       + show(field.second));
    }
    const std::optional<double> progress = entry.progress();
    FUZZ_CHECK(!progress || (*progress >= 0.0 && *progress <= 100.0), QString::number(*progress));
}

// What restore must yield, worked out with 128-bit ages: the elements younger than the retention
// time, stopping at the first one without a whole-number timestamp.
struct Expected
{
    QList<QJsonObject> kept;
    bool error = false;
};

Expected expectedRestore(const QString &stored, qint64 now)
{
    Expected expected;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        expected.error = true;
        return expected;
    }
    const QJsonArray array = document.array();
    for (const QJsonValue &element : array) {
        if (!element.isObject()) {
            expected.error = true;
            return expected;
        }
    }
    for (const QJsonValue &element : array) {
        const QJsonObject object = element.toObject();
        const QList<QJsonValue> stamps = valuesOf(members(object), QStringLiteral("timestamp"));
        const QJsonValue stamp = stamps.isEmpty() ? QJsonValue(QJsonValue::Undefined) : stamps.last();
        if (!stamp.isDouble()) {
            expected.error = true;
            return expected;
        }
        if (const std::optional<qint64> timestamp = exactInteger(stamp)) {
            const __int128 age = static_cast<__int128>(now) - *timestamp;
            const bool fits = age >= std::numeric_limits<qint64>::min() && age <= std::numeric_limits<qint64>::max();
            if (fits && age < DownloadHistory::retentionMilliseconds)
                expected.kept << object;
            continue;
        }
        const double number = stamp.toDouble();
        if (std::trunc(number) != number) {
            expected.error = true;
            return expected;
        }
        // A whole number no qint64 holds: older than the retention time.
    }
    return expected;
}

qint64 pickNow(FuzzInput &input)
{
    switch (input.byte() % 4) {
    case 1:
        return std::numeric_limits<qint64>::max();
    case 2:
        return std::numeric_limits<qint64>::min();
    case 3: {
        const QByteArray bytes = input.take(8).leftJustified(8, '\0');
        qint64 now = 0;
        std::memcpy(&now, bytes.constData(), sizeof now);
        return now;
    }
    default:
        return usualNow;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const qint64 now = pickNow(input);
    const QString stored = QString::fromUtf8(input.rest());

    const DownloadHistory::Restored restored = DownloadHistory::restore(stored, now);
    const Expected expected = expectedRestore(stored, now);
    FUZZ_CHECK(restored.error.has_value() == expected.error,
               QStringLiteral("error: ") + restored.error.value_or(QStringLiteral("none")));
    FUZZ_CHECK(restored.entries.size() == expected.kept.size(),
               QStringLiteral("%1 entries, expected %2").arg(restored.entries.size()).arg(expected.kept.size()));
    for (qsizetype i = 0; i < restored.entries.size(); ++i) {
        checkEntry(restored.entries.at(i), expected.kept.at(i));
        FUZZ_CHECK(sameEntry(restored.entries.at(i), DownloadHistory::entryFromJson(expected.kept.at(i))),
                   show(restored.entries.at(i)));
        for (const DownloadEntry::Field &field : restored.entries.at(i).fields())
            checkAppendJsonDeep(field.second);
    }

    // Saved as they are (each keeps its timestamp) and read back at the same time: the same entries.
    const QString again = DownloadHistory::encode(restored.entries, std::nullopt);
    const DownloadHistory::Restored second = DownloadHistory::restore(again, now);
    FUZZ_CHECK(!second.error, *second.error + QStringLiteral(" in ") + again);
    checkSameEntries(second.entries, restored.entries, QStringLiteral("round trip"));

    // Saved with a new stamp and read back at that time: the same entries, each with that stamp.
    const DownloadHistory::Restored stamped =
        DownloadHistory::restore(DownloadHistory::encode(restored.entries, now), now);
    FUZZ_CHECK(!stamped.error, *stamped.error);
    QList<DownloadEntry> withStamp = restored.entries;
    for (DownloadEntry &entry : withStamp)
        entry.insert(QStringLiteral("timestamp"), QJsonValue(now));
    checkSameEntries(stamped.entries, withStamp, QStringLiteral("stamped"));
    return 0;
}
