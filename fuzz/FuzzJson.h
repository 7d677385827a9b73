// What the fuzz targets of JSON readers share: comparing JSON values and reading back what a
// reader is expected to have made of an answer.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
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
