// The download history ("downloadHistory"): the manager's list as a JSON array, kept for 24 hours.

#include "base/Console.h"
#include "download/DownloadHistory.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"
#include "base/QuorError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The stored array; throws QuorError when the text is not a JSON array of objects.
QJsonArray parseHistory(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that does not parse and JSON of the wrong shape both throw, so a caller gets either a
    // usable array or an exception.
    if (error.error != QJsonParseError::NoError)
        throw QuorError(QStringLiteral("The stored history is not JSON: ") + error.errorString());
    if (!document.isArray())
        throw QuorError(QStringLiteral("The stored history is not a list"));
    const QJsonArray array = document.array();
    // One element of another kind rejects the whole text, which lets callers use toObject() on
    // each element without a check.
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            throw QuorError(QStringLiteral("The stored history holds an element that is not an object"));
    }
    return array;
}

// Yields nothing when the timestamp is missing, is not a number or has a fraction: 12.5 is cut to
// 12, which no longer equals 12.5.
std::optional<qint64> integerTimestamp(const QJsonObject &element)
{
    const QJsonValue value = element.value(QStringLiteral("timestamp"));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != static_cast<double>(static_cast<qint64>(number)))
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace

// Nothing is awaited here; co_return makes this a coroutine, so callers can co_await it like the
// other history operations.
QCoro::Task<> DownloadManager::saveDownloadHistory()
{
    HistoryStore::instance().write(DownloadHistory::encode(_downloads, _now()));
    co_return;
}

QCoro::Task<> DownloadManager::loadDownloadHistory()
{
    const std::optional<QString> stored = HistoryStore::instance().read();
    if (!stored)
        co_return;
    // Declared outside the try block so that the handler can still show the entries read before a
    // fault.
    QList<DownloadEntry> restored;
    try {
        const QJsonArray array = parseHistory(*stored);
        // Read once, so that each element is measured against the same moment.
        const qint64 now = _now();
        restored.reserve(array.size());
        for (const QJsonValue &element : array) {
            const QJsonObject object = element.toObject();
            const std::optional<qint64> timestamp = integerTimestamp(object);
            if (!timestamp)
                throw QuorError(QStringLiteral("A stored download has no whole-number timestamp"));
            // With the 24-hour limit, an entry 23 hours old is kept and one exactly 24 hours old
            // is dropped.
            if (now - *timestamp < DownloadHistory::retentionMilliseconds)
                restored.append(DownloadHistory::entryFromJson(object));
        }
    } catch (const std::exception &error) {
        // What came before the fault is shown; the stored text is left as it is until the next save.
        _appendEntries(restored);
        consoleLine(QStringLiteral("Error loading download history: ") + errorText(error));
        co_return;
    }
    _appendEntries(restored);
    if (onUpdate)
        onUpdate();
}

// Works on the stored text, not on the list in memory, so changes not yet saved stay out of it. A
// text that cannot be parsed throws to the awaiting caller; deleteDownload() catches that.
QCoro::Task<> DownloadManager::_removeFromDownloadHistory(QString id)
{
    const std::optional<QString> stored = HistoryStore::instance().read();
    if (!stored)
        co_return;
    const QJsonArray array = parseHistory(*stored);
    QList<DownloadEntry> kept;
    kept.reserve(array.size());
    for (const QJsonValue &element : array) {
        const QJsonObject object = element.toObject();
        // toString() turns a missing or non-string id into an empty string; the isString() test
        // keeps such elements whatever id is asked for.
        if (object.value(QStringLiteral("id")).toString() != id || !object.value(QStringLiteral("id")).isString())
            kept.append(DownloadHistory::entryFromJson(object));
    }
    HistoryStore::instance().write(DownloadHistory::encode(kept, std::nullopt));
}
