#pragma once

#include "download/DownloadPrefs.h"
#include "download/DownloadStatus.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The keys of a download's record, named once. The history stores each entry under these keys.
namespace EntryKey {
inline const QString id = QStringLiteral("id");
inline const QString title = QStringLiteral("file"); // the title shown
inline const QString duration = QStringLiteral("duration");
inline const QString quality = QStringLiteral("quality"); // what the Quality cell shows
inline const QString status = QStringLiteral("status");
inline const QString progress = QStringLiteral("progress"); // a number 0..100, or null
inline const QString thumbnail = QStringLiteral("thumbnail");
inline const QString url = QStringLiteral("url"); // the address it was added with
inline const QString playlistTitle = QStringLiteral("playlistTitle");
inline const QString videoId = QStringLiteral("videoId");
inline const QString timestamp = QStringLiteral("timestamp"); // in stored copies
// The choices it was added with (see DownloadEntry::choices()).
inline const QString downloadType = QStringLiteral("downloadType");
inline const QString downloadQuality = QStringLiteral("downloadQuality");
inline const QString format = QStringLiteral("format");
inline const QString downloadPath = QStringLiteral("downloadPath");
// Set by its runs.
inline const QString outputFolder = QStringLiteral("outputFolder"); // where its files go
inline const QString filePath = QStringLiteral("filePath");         // the finished file
inline const QString failureReason = QStringLiteral("failureReason");
} // namespace EntryKey

// One download as the downloads list shows it and the history keeps it: a record of named values
// in a fixed order (the keys are EntryKey's). Any other key read from the history is kept, in
// place, and written back unchanged.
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

    QString id() const { return text(EntryKey::id); }
    QString title() const { return text(EntryKey::title); }
    QString url() const { return text(EntryKey::url); }
    QString videoId() const { return text(EntryKey::videoId); }
    // The playlist's title; nothing for a single address or a playlist without a title.
    std::optional<QString> playlistTitle() const;
    QString outputFolder() const { return text(EntryKey::outputFolder); }
    QString filePath() const { return text(EntryKey::filePath); }
    QString failureReason() const { return text(EntryKey::failureReason); }

    DownloadStatus status() const;
    std::optional<double> progress() const;
    // The status and the progress together; a download's stored word depends on both.
    void setStatus(DownloadStatus status);
    void setProgress(std::optional<double> progress);

    // The type, quality, format and save folder the download was added with; nothing for an
    // entry stored before downloads kept them (it takes the preferences of the moment it runs).
    std::optional<DownloadPrefs> choices() const;
    void setChoices(const DownloadPrefs &choices);

    const QList<Field> &fields() const { return m_fields; }

    // Whether the entry belongs to a playlist (it carries a "videoId").
    bool isPlaylistVideo() const { return contains(EntryKey::videoId); }

    friend bool operator==(const DownloadEntry &, const DownloadEntry &) = default;

private:
    QList<Field> m_fields;
};
