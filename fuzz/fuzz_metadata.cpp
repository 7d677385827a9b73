// yt-dlp's description of an address (`-j`) as MetadataLookup::read reads it, and the playing time
// as MetadataLookup::formatDuration writes it.
//
// The first byte chooses the input: even, the rest is yt-dlp's answer as it came; odd, the rest
// builds a JSON object member by member (texts, numbers, booleans, null, lists, objects, absent),
// which is written out as JSON text and read back.
//
// Properties: read either throws QuorError (exactly when the text is not a JSON object) or yields;
// a member given as a string comes back as exactly that string; a member absent, null, a list or an
// object comes back as its fallback ("Unknown Title", "", "", "Unknown Uploader"); a number or a
// boolean comes back as some text; the playing time is "--:--" unless "duration" is a number of
// seconds from 0 up to 9e15, and then it is "MM:SS" below an hour and "HH:MM:SS" (hours in two or
// more digits, no needless leading zero) from an hour on, and it reads back as the whole seconds
// (the fraction dropped).

#include "FuzzCheck.h"
#include "FuzzJson.h"
#include "base/QuorError.h"
#include "download/MetadataLookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

void checkDuration(const QString &text, const QJsonValue &seconds)
{
    const double value = seconds.toDouble();
    if (seconds.isDouble() && std::isfinite(value) && value >= 0 && value <= 9.0e15) {
        const std::optional<qint64> read = secondsOf(text);
        const qint64 whole = qint64(std::floor(value));
        FUZZ_CHECK(read && *read == whole,
                   QStringLiteral("%1 seconds written as \"%2\"").arg(QString::number(value, 'g', 17), text));
    } else {
        FUZZ_CHECK(text == QLatin1String("--:--"), QStringLiteral("no number of seconds written as \"%1\"").arg(text));
    }
}

void checkMember(const QString &read, const QJsonObject &answer, const QString &key, const QString &fallback)
{
    const QJsonValue value = answer.value(key);
    if (value.isString())
        FUZZ_CHECK(read == value.toString(),
                   key + QStringLiteral(": \"") + read + QStringLiteral("\" != \"") + value.toString()
                       + QLatin1Char('"'));
    else if (value.isDouble() || value.isBool())
        FUZZ_CHECK(!read.isEmpty(), key + QStringLiteral(": a number or boolean read as nothing"));
    else
        FUZZ_CHECK(read == fallback, key + QStringLiteral(": no text read as \"") + read + QLatin1Char('"'));
}

// Reads `text`, which holds `answer` when that is set, and checks what comes back.
void checkRead(const QByteArray &text, const std::optional<QJsonObject> &answer)
{
    LinkMetadata metadata;
    try {
        metadata = MetadataLookup::read(text);
    } catch (const QuorError &error) {
        FUZZ_CHECK(!answer, QStringLiteral("a JSON object refused: ") + error.message());
        return;
    }
    FUZZ_CHECK(answer, QStringLiteral("read a text that is not a JSON object"));
    checkMember(metadata.title, *answer, QStringLiteral("title"), QStringLiteral("Unknown Title"));
    checkMember(metadata.thumbnailUrl, *answer, QStringLiteral("thumbnail"), QString());
    checkMember(metadata.description, *answer, QStringLiteral("description"), QString());
    checkMember(metadata.uploader, *answer, QStringLiteral("uploader"), QStringLiteral("Unknown Uploader"));
    checkDuration(metadata.duration, answer->value(QStringLiteral("duration")));
    FUZZ_CHECK(metadata.duration == MetadataLookup::formatDuration(answer->value(QStringLiteral("duration"))),
               metadata.duration);

    const QJsonObject stored = metadata.toJson();
    FUZZ_CHECK(stored.value(QStringLiteral("title")).toString() == metadata.title
                   && stored.value(QStringLiteral("thumbnail_url")).toString() == metadata.thumbnailUrl
                   && stored.value(QStringLiteral("duration")).toString() == metadata.duration
                   && stored.value(QStringLiteral("description")).toString() == metadata.description
                   && stored.value(QStringLiteral("uploader")).toString() == metadata.uploader,
               QStringLiteral("toJson() differs from what was read"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.byte();
    if (mode % 2 == 0) {
        const QByteArray text = input.rest();
        const QJsonDocument document = QJsonDocument::fromJson(text);
        checkRead(text, document.isObject() ? std::optional<QJsonObject>(document.object()) : std::nullopt);
        return 0;
    }

    JsonMaker maker(input, {64, 60, 8, true});
    using Kind = JsonMaker::Kind;
    QJsonObject answer;
    answer.insert(QStringLiteral("title"), maker.member(Kind::Text));
    answer.insert(QStringLiteral("thumbnail"), maker.member(Kind::Text));
    answer.insert(QStringLiteral("duration"), maker.member(Kind::Number));
    answer.insert(QStringLiteral("description"), maker.member(Kind::Text));
    answer.insert(QStringLiteral("uploader"), maker.member(Kind::Text));
    answer.insert(QStringLiteral("id"), maker.member(Kind::Text));
    const QByteArray text = QJsonDocument(answer).toJson(mode & 2 ? QJsonDocument::Indented : QJsonDocument::Compact);
    checkRead(text, answer);

    // The playing time straight from a number, without the JSON text in between.
    const QJsonValue seconds(maker.number());
    checkDuration(MetadataLookup::formatDuration(seconds), seconds);
    return 0;
}
