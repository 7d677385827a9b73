// yt-dlp's flat playlist listing (`--flat-playlist -J`: one JSON object) as
// PlaylistListing::readYtDlpListing reads it: the playlist's "title" and its "entries", each an
// object ("id", "title", "duration" in seconds, "thumbnails" or "thumbnail", "url") or, for a video
// that is not available, anything else.
//
// The first byte chooses the input: even, the rest is the listing as yt-dlp printed it; odd, the
// rest builds a listing entry by entry (each member a text, number, boolean, null, list, object or
// absent, mostly of the kind yt-dlp prints), which is written out as JSON text and read.
//
// Properties: the reader either throws QuorError (exactly when the text is not a JSON object) or
// yields one video per entry that is an object, in order, and so never more videos than entries
// (none when "entries" is not a list); a video's id is the "id" string exactly, or empty when there
// is none; its title is the entry's "title" value as given; its playing time is always a display
// text: "--:--" unless "duration" is a number of seconds from 0 up to 9e15, and then "MM:SS" or
// "HH:MM:SS" reading back as the whole seconds; its picture is the first "thumbnails" entry's
// address, or the "thumbnail" string when that list is empty or absent; its address is the "url"
// string exactly, or empty; the playlist's title is the listing's "title" value as given.

#include "FuzzCheck.h"
#include "FuzzJson.h"
#include "base/QuorError.h"
#include "download/PlaylistListing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// One entry of "entries" as yt-dlp prints it, now and then a video that is not available.
QJsonValue makeEntry(JsonMaker &maker)
{
    using Kind = JsonMaker::Kind;
    if (maker.byte() >= 224)
        return maker.value(Kind(1 + maker.byte() % 6), 0);
    QJsonObject video;
    video.insert(QStringLiteral("_type"), QStringLiteral("url"));
    video.insert(QStringLiteral("id"), maker.member(Kind::Text));
    video.insert(QStringLiteral("title"), maker.member(Kind::Text));
    video.insert(QStringLiteral("duration"), maker.member(Kind::Number));
    const uint8_t pictures = maker.byte();
    if (pictures % 4 != 0) {
        QJsonArray thumbnails;
        const int count = pictures % 3;
        for (int i = 0; i < count; ++i) {
            QJsonObject thumbnail;
            thumbnail.insert(QStringLiteral("url"), maker.member(Kind::Text));
            thumbnail.insert(QStringLiteral("height"), maker.member(Kind::Number));
            thumbnails.append(maker.byte() < 230 ? QJsonValue(thumbnail) : maker.value(Kind::Text, 1));
        }
        video.insert(QStringLiteral("thumbnails"), thumbnails);
    }
    if (pictures / 4 % 2 == 1)
        video.insert(QStringLiteral("thumbnail"), maker.member(Kind::Text));
    video.insert(QStringLiteral("url"), maker.member(Kind::Text));
    return video;
}

// Reads `text`, which holds `listing` when that is set, and checks what comes back.
void checkRead(const QByteArray &text, const std::optional<QJsonObject> &listing)
{
    PlaylistDetails details;
    try {
        details = PlaylistListing::readYtDlpListing(text);
    } catch (const QuorError &error) {
        FUZZ_CHECK(!listing, QStringLiteral("a JSON object refused: ") + error.message());
        return;
    }
    FUZZ_CHECK(listing, QStringLiteral("a text that is not a JSON object was read"));
    FUZZ_CHECK(sameJson(details.title, listing->value(QStringLiteral("title"))),
               shown(details.title) + QStringLiteral(" != ") + shown(listing->value(QStringLiteral("title"))));
    const QJsonArray entries = listing->value(QStringLiteral("entries")).toArray();
    QList<QJsonObject> available;
    for (const QJsonValue &entry : entries) {
        if (entry.isObject())
            available.append(entry.toObject());
    }
    FUZZ_CHECK(details.videos.size() == available.size() && details.videos.size() <= entries.size(),
               QStringLiteral("%1 videos from %2 entries").arg(details.videos.size()).arg(entries.size()));
    for (qsizetype i = 0; i < details.videos.size(); ++i) {
        const PlaylistVideo &video = details.videos.at(i);
        const QJsonObject &given = available.at(i);
        const QJsonValue id = given.value(QStringLiteral("id"));
        FUZZ_CHECK(video.videoId == (id.isString() ? id.toString() : QString()),
                   QStringLiteral("id \"%1\" from %2").arg(video.videoId, shown(id)));
        FUZZ_CHECK(sameJson(video.title, given.value(QStringLiteral("title"))),
                   shown(video.title) + QStringLiteral(" != ") + shown(given.value(QStringLiteral("title"))));

        const QJsonValue seconds = given.value(QStringLiteral("duration"));
        FUZZ_CHECK(video.duration.isString(), QStringLiteral("playing time ") + shown(video.duration));
        const QString duration = video.duration.toString();
        const double value = seconds.toDouble();
        if (seconds.isDouble() && std::isfinite(value) && value >= 0 && value <= 9.0e15) {
            const std::optional<qint64> read = secondsOf(duration);
            FUZZ_CHECK(read && *read == qint64(std::floor(value)),
                       QStringLiteral("%1 seconds written as \"%2\"").arg(QString::number(value, 'g', 17), duration));
        } else {
            FUZZ_CHECK(duration == QLatin1String("--:--"), shown(seconds) + QStringLiteral(" written as ") + duration);
        }

        FUZZ_CHECK(video.thumbnail == thumbnailOf(given), QStringLiteral("picture \"%1\"").arg(video.thumbnail));
        const QJsonValue url = given.value(QStringLiteral("url"));
        FUZZ_CHECK(video.url == (url.isString() ? url.toString() : QString()),
                   QStringLiteral("address \"%1\" from %2").arg(video.url, shown(url)));
    }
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

    using Kind = JsonMaker::Kind;
    JsonMaker maker(input, {32, 30, 4, true});
    QJsonObject answer;
    answer.insert(QStringLiteral("_type"), QStringLiteral("playlist"));
    answer.insert(QStringLiteral("id"), maker.member(Kind::Text));
    answer.insert(QStringLiteral("title"), maker.member(Kind::Text));
    if (maker.byte() < 240) {
        QJsonArray entries;
        const int count = maker.byte() % 8;
        for (int i = 0; i < count; ++i)
            entries.append(makeEntry(maker));
        answer.insert(QStringLiteral("entries"), entries);
    } else {
        answer.insert(QStringLiteral("entries"), maker.member(Kind::Object));
    }
    const QByteArray text = QJsonDocument(answer).toJson(mode & 2 ? QJsonDocument::Indented : QJsonDocument::Compact);
    checkRead(text, answer);
    return 0;
}
