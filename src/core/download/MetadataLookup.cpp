/*
 * Turns one yt-dlp run into a LinkMetadata. run() starts the process, awaits its end and hands the
 * output to read(), which picks out the members and has formatDuration() write the playing time.
 * What read() throws is caught in run(), so whoever awaits run() gets an empty optional, while a
 * direct caller of read() has to handle the exception. Nothing is kept between calls.
 */
#include "download/MetadataLookup.h"

#include "base/Console.h"
#include "base/Json.h"
#include "base/ProcessRun.h"
#include "base/QuorError.h"
#include "download/YtDlpCommands.h"

#include <QJsonArray>

#include <cmath>

namespace {

// A member's text, or nothing when it is absent or null.
std::optional<QString> memberText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Numbers and booleans become text too, so a title of 42 gives "42". Arrays and objects count
    // as absent. An empty string is still a string: it is returned as it is and does not trigger
    // the caller's fallback.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

} // namespace

QJsonObject LinkMetadata::toJson() const
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("thumbnail_url"), thumbnailUrl},
            {QStringLiteral("duration"), duration},
            {QStringLiteral("description"), description},
            {QStringLiteral("uploader"), uploader}};
}

namespace MetadataLookup {

// The arguments are taken by value because the coroutine outlives the call expression: references
// to temporaries would dangle once it suspends at co_await.
QCoro::Task<std::optional<LinkMetadata>> run(QString ytDlp, QString url, std::chrono::milliseconds timeLimit)
{
    try {
        const ProcessResult result = co_await runToCompletion(ytDlp, YtDlpCommands::metadata(url), timeLimit);
        if (result.crashed || result.exitCode != 0) {
            consoleLine(QStringLiteral("yt-dlp command failed with exit code %1: %2")
                            .arg(result.exitCode)
                            .arg(QString::fromLocal8Bit(result.standardError).trimmed()));
            co_return std::nullopt;
        }
        // The output is taken as local 8-bit text and re-encoded, because the JSON parser expects
        // UTF-8 and read() may keep these same bytes as the answer.
        co_return read(QString::fromLocal8Bit(result.standardOutput).toUtf8());
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error fetching metadata: ") + errorText(error));
        co_return std::nullopt;
    }
}

LinkMetadata read(const QByteArray &answer)
{
    const QJsonObject json = Json::parseObject(answer, QStringLiteral("yt-dlp's description of the address"));
    LinkMetadata metadata;
    metadata.title = memberText(json, QStringLiteral("title")).value_or(QStringLiteral("Unknown Title"));
    metadata.thumbnailUrl = memberText(json, QStringLiteral("thumbnail")).value_or(QString());
    metadata.duration = formatDuration(json.value(QStringLiteral("duration")));
    metadata.description = memberText(json, QStringLiteral("description")).value_or(QString());
    metadata.uploader = memberText(json, QStringLiteral("uploader")).value_or(QStringLiteral("Unknown Uploader"));
    // Only a description that names its media ("formats", or the one "url") can be downloaded from.
    const QJsonValue formats = json.value(QStringLiteral("formats"));
    if ((formats.isArray() && !formats.toArray().isEmpty()) || json.value(QStringLiteral("url")).isString())
        metadata.answer = answer;
    return metadata;
}

QString formatDuration(const QJsonValue &seconds)
{
    if (!seconds.isDouble())
        return QStringLiteral("--:--");
    const double value = seconds.toDouble();
    // The upper bound keeps the cast below within qint64; converting a larger double, or NaN,
    // would be undefined.
    if (!std::isfinite(value) || value < 0 || value > 9.0e15)
        return QStringLiteral("--:--");
    // The fraction is dropped, not rounded: 3725.9 becomes 3725, which is 1 hour, 2 minutes and 5
    // seconds, "01:02:05".
    const qint64 total = static_cast<qint64>(value);
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString hours = two(total / 3600);
    const QString minutes = two((total % 3600) / 60);
    const QString secs = two(total % 60);
    // Under an hour the hours are left out, so 245 gives "04:05". Two digits are only a minimum:
    // 360000 gives "100:00:00".
    if (hours == QLatin1String("00"))
        return minutes + QLatin1Char(':') + secs;
    return hours + QLatin1Char(':') + minutes + QLatin1Char(':') + secs;
}

} // namespace MetadataLookup
