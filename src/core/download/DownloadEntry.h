#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One download as the downloads list shows it and the history keeps it: a record of named values
// in a fixed order. Known keys:
//   "id", "file", "duration", "quality", "status", "progress" (number or null), "thumbnail",
//   "url" (the address it was added with), for playlist videos "playlistTitle" and "videoId",
//   and in stored copies "timestamp".
// Any other key read from the history is kept, in place, and written back unchanged.
class DownloadEntry
{
public:
    using Field = std::pair<QString, QJsonValue>;

    DownloadEntry() = default;
    // An entry of these fields, in this order; their keys must be distinct.
    explicit DownloadEntry(QList<Field> fields)
        : m_fields(std::move(fields))
    {
    }

    // Values by key; Undefined when absent.
    QJsonValue value(QStringView key) const;
    bool contains(QStringView key) const;
    // Replaces the value in place, or appends the key at the end.
    void insert(const QString &key, const QJsonValue &value);
    void remove(QStringView key);

    // Text of a key; the fallback when it is absent or null. Numbers are written as text.
    QString text(QStringView key, const QString &fallback = QString()) const;

    QString id() const { return text(u"id"); }
    QString status() const { return text(u"status"); }
    std::optional<double> progress() const;

    void setStatus(const QString &status) { insert(QStringLiteral("status"), status); }
    void setProgress(std::optional<double> progress);

    const QList<Field> &fields() const { return m_fields; }

    // Whether the entry belongs to a playlist (it carries a "videoId").
    bool isPlaylistVideo() const { return contains(u"videoId"); }

    friend bool operator==(const DownloadEntry &, const DownloadEntry &) = default;

private:
    QList<Field> m_fields;
};
