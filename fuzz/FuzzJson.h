// What the fuzz targets of JSON readers share: comparing JSON values and reading back what a
// reader is expected to have made of an answer.
#pragma once

#include "FuzzCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

// A playing time read back into whole seconds; nothing when the text has none of the written forms.
inline std::optional<qint64> secondsOf(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(?:([0-9]{2,}):)?([0-5][0-9]):([0-5][0-9])$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    qint64 hours = 0;
    if (match.hasCaptured(1)) {
        const QString digits = match.captured(1);
        if (digits == QLatin1String("00") || (digits.size() > 2 && digits.startsWith(QLatin1Char('0'))))
            return std::nullopt;
        bool ok = false;
        hours = digits.toLongLong(&ok);
        if (!ok || hours < 1)
            return std::nullopt;
    }
    return hours * 3600 + match.captured(2).toInt() * 60 + match.captured(3).toInt();
}

inline QString thumbnailOf(const QJsonObject &video)
{
    const QJsonValue thumbnails = video.value(QStringLiteral("thumbnails"));
    if (thumbnails.isArray() && !thumbnails.toArray().isEmpty()) {
        const QJsonValue first = thumbnails.toArray().first();
        return first.isObject() && first.toObject().value(QStringLiteral("url")).isString()
            ? first.toObject().value(QStringLiteral("url")).toString()
            : QString();
    }
    const QJsonValue thumbnail = video.value(QStringLiteral("thumbnail"));
    return thumbnail.isString() ? thumbnail.toString() : QString();
}

// The same JSON value, whatever order an object's members come in. (QJsonObject orders members
// it parsed and members inserted one by one differently when their names hold characters beyond
// U+FFFF, so == on such objects depends on how they were made.)
inline bool sameJson(const QJsonValue &a, const QJsonValue &b)
{
    if (a.type() != b.type())
        return false;
    if (a.isArray()) {
        const QJsonArray left = a.toArray();
        const QJsonArray right = b.toArray();
        if (left.size() != right.size())
            return false;
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (!sameJson(left.at(i), right.at(i)))
                return false;
        }
        return true;
    }
    if (a.isObject()) {
        using Member = std::pair<QString, QJsonValue>;
        const auto members = [](const QJsonObject &object) {
            QList<Member> list;
            for (auto it = object.begin(); it != object.end(); ++it)
                list.append({it.key(), it.value()});
            std::sort(list.begin(), list.end(), [](const Member &x, const Member &y) { return x.first < y.first; });
            return list;
        };
        const QList<Member> left = members(a.toObject());
        const QList<Member> right = members(b.toObject());
        if (left.size() != right.size())
            return false;
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (left.at(i).first != right.at(i).first || !sameJson(left.at(i).second, right.at(i).second))
                return false;
        }
        return true;
    }
    return a == b;
}

inline QString shown(const QJsonValue &value)
{
    if (value.isUndefined())
        return QStringLiteral("(absent)");
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// JSON values made from fuzz bytes, each kind reachable for every member. How long texts run and
// which numbers come up suits what a target reads (`Shapes`).
class JsonMaker
{
public:
    enum class Kind { Absent, Null, Bool, Number, Text, Array, Object, Count };

    struct Shapes
    {
        // A text's length is a byte modulo `textModulo`; from `longTextFrom` on, longTextFrom plus
        // another byte times `longTextStep`.
        size_t textModulo = 32;
        size_t longTextFrom = 30;
        size_t longTextStep = 4;
        // Numbers as playing times come: whole minutes and seconds, any double, large counts with
        // a fraction, negatives. Otherwise a byte or any double.
        bool playingTimes = false;
    };

    explicit JsonMaker(FuzzInput &input)
        : JsonMaker(input, Shapes())
    {
    }

    JsonMaker(FuzzInput &input, Shapes shapes)
        : m_input(input)
        , m_shapes(shapes)
    {
    }

    uint8_t byte() { return m_input.byte(); }

    // Mostly `likely`, sometimes any other kind.
    QJsonValue member(Kind likely)
    {
        const uint8_t choice = m_input.byte();
        const Kind kind = choice < 160 ? likely : Kind(choice % int(Kind::Count));
        return value(kind, 0);
    }

    QString text()
    {
        size_t length = m_input.byte() % m_shapes.textModulo;
        if (length >= m_shapes.longTextFrom)
            length = m_shapes.longTextFrom + size_t(m_input.byte()) * m_shapes.longTextStep;
        return QString::fromUtf8(m_input.take(length));
    }

    double number() { return m_shapes.playingTimes ? playingTime() : plainNumber(); }

    QJsonValue value(Kind kind, int depth)
    {
        switch (kind) {
        case Kind::Absent:
        case Kind::Count:
            return QJsonValue(QJsonValue::Undefined);
        case Kind::Null:
            return QJsonValue(QJsonValue::Null);
        case Kind::Bool:
            return QJsonValue(m_input.byte() % 2 == 1);
        case Kind::Number:
            return QJsonValue(number());
        case Kind::Text:
            return QJsonValue(text());
        case Kind::Array: {
            QJsonArray array;
            const int count = depth < 2 ? m_input.byte() % 4 : 0;
            for (int i = 0; i < count; ++i)
                array.append(value(Kind(1 + m_input.byte() % 6), depth + 1));
            return array;
        }
        case Kind::Object: {
            QJsonObject object;
            const int count = depth < 2 ? m_input.byte() % 4 : 0;
            for (int i = 0; i < count; ++i)
                object.insert(text(), value(Kind(1 + m_input.byte() % 6), depth + 1));
            return object;
        }
        }
        return QJsonValue(QJsonValue::Undefined);
    }

private:
    double anyDouble(size_t size)
    {
        const QByteArray bytes = m_input.take(size);
        double value = 0;
        if (bytes.size() == sizeof(double))
            std::memcpy(&value, bytes.constData(), sizeof(double));
        else if (!bytes.isEmpty())
            value = uint8_t(bytes.at(0));
        return std::isfinite(value) ? value : 0.0;
    }

    double plainNumber() { return anyDouble(m_input.byte() % 2 == 0 ? 1 : sizeof(double)); }

    double playingTime()
    {
        switch (m_input.byte() % 4) {
        case 0:
            return double(m_input.byte()) * 60 + m_input.byte();
        case 1:
            return anyDouble(sizeof(double));
        case 2:
            return (double(m_input.byte()) * 65536 + double(m_input.byte()) * 256 + m_input.byte())
                + m_input.byte() / 256.0;
        default:
            return -double(m_input.byte()) / 4;
        }
    }

    FuzzInput &m_input;
    Shapes m_shapes;
};
