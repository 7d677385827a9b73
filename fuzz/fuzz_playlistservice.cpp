// The playlist service's answer as PlaylistListing::readServiceAnswer reads it: an object with the
// playlist's "title" and a "contents" list whose elements each hold a "video" object ("videoId",
// "title", "lengthText", "thumbnails" or "thumbnail").
//
// The first byte chooses the input: even, the rest is the answer as it came; odd, the rest builds
// an answer element by element (each member a text, number, boolean, null, list, object or absent,
// mostly of the kind the service sends), which is written out as JSON text and read.
//
// Properties: the reader either throws QuorError (exactly when the text is not a JSON object, has
// no "contents" list, or an element of it has no "video" object) or yields one video per element,
// in order; a video's id is the "videoId" string exactly, or empty when there is none; its title
// and its playing time are the answer's "title" and "lengthText" values as given (the service's
// own display text); its picture is the first "thumbnails" entry's address, or the "thumbnail"
// string when that list is empty or absent; it has no address of its own; the playlist's title is
// the answer's "title" value as given.

#include "FuzzCheck.h"
#include "FuzzJson.h"
#include "base/QuorError.h"
#include "download/PlaylistListing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// One element of "contents" as the service sends it, now and then malformed.
QJsonValue makeElement(JsonMaker &maker)
{
    using Kind = JsonMaker::Kind;
    if (maker.byte() >= 240)
        return maker.value(Kind(1 + maker.byte() % 6), 0);
    QJsonObject video;
    video.insert(QStringLiteral("videoId"), maker.member(Kind::Text));
    video.insert(QStringLiteral("title"), maker.member(Kind::Text));
    video.insert(QStringLiteral("lengthText"), maker.member(Kind::Text));
    const uint8_t pictures = maker.byte();
    if (pictures % 4 != 0) {
        QJsonArray thumbnails;
        const int count = pictures % 3;
        for (int i = 0; i < count; ++i) {
            QJsonObject thumbnail;
            thumbnail.insert(QStringLiteral("url"), maker.member(Kind::Text));
            thumbnail.insert(QStringLiteral("width"), maker.member(Kind::Number));
            thumbnails.append(maker.byte() < 230 ? QJsonValue(thumbnail) : maker.value(Kind::Text, 1));
        }
        video.insert(QStringLiteral("thumbnails"), thumbnails);
    }
    if (pictures / 4 % 2 == 1)
        video.insert(QStringLiteral("thumbnail"), maker.member(Kind::Text));
    const QString key = maker.byte() < 240 ? QStringLiteral("video") : QStringLiteral("channel");
    const QJsonValue value = maker.byte() < 240 ? QJsonValue(video) : maker.member(Kind::Null);
    return QJsonObject{{key, value}};
}

// Reads `text`, which holds `answer` when that is set, and checks what comes back.
void checkRead(const QByteArray &text, const std::optional<QJsonObject> &answer)
{
    bool shaped = answer && answer->value(QStringLiteral("contents")).isArray();
    const QJsonArray contents = answer ? answer->value(QStringLiteral("contents")).toArray() : QJsonArray();
    for (const QJsonValue &element : contents)
        shaped = shaped && element.isObject() && element.toObject().value(QStringLiteral("video")).isObject();

    PlaylistDetails details;
    try {
        details = PlaylistListing::readServiceAnswer(text);
    } catch (const QuorError &error) {
        FUZZ_CHECK(!shaped, QStringLiteral("a well-formed answer refused: ") + error.message());
        return;
    }
    FUZZ_CHECK(shaped, QStringLiteral("an answer without the service's shape was read"));
    FUZZ_CHECK(sameJson(details.title, answer->value(QStringLiteral("title"))),
               shown(details.title) + QStringLiteral(" != ") + shown(answer->value(QStringLiteral("title"))));
    FUZZ_CHECK(details.videos.size() == contents.size(),
               QStringLiteral("%1 videos from %2 elements").arg(details.videos.size()).arg(contents.size()));
    for (qsizetype i = 0; i < details.videos.size(); ++i) {
        const PlaylistVideo &video = details.videos.at(i);
        const QJsonObject given = contents.at(i).toObject().value(QStringLiteral("video")).toObject();
        const QJsonValue id = given.value(QStringLiteral("videoId"));
        FUZZ_CHECK(video.videoId == (id.isString() ? id.toString() : QString()),
                   QStringLiteral("id \"%1\" from %2").arg(video.videoId, shown(id)));
        FUZZ_CHECK(sameJson(video.title, given.value(QStringLiteral("title"))),
                   shown(video.title) + QStringLiteral(" != ") + shown(given.value(QStringLiteral("title"))));
        FUZZ_CHECK(sameJson(video.duration, given.value(QStringLiteral("lengthText"))),
                   shown(video.duration) + QStringLiteral(" != ") + shown(given.value(QStringLiteral("lengthText"))));
        FUZZ_CHECK(video.thumbnail == thumbnailOf(given), QStringLiteral("picture \"%1\"").arg(video.thumbnail));
        FUZZ_CHECK(video.url.isEmpty(), QStringLiteral("an address from the service: ") + video.url);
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
    JsonMaker maker(input);
    QJsonObject answer;
    answer.insert(QStringLiteral("title"), maker.member(Kind::Text));
    if (maker.byte() < 240) {
        QJsonArray contents;
        const int count = maker.byte() % 8;
        for (int i = 0; i < count; ++i)
            contents.append(makeElement(maker));
        answer.insert(QStringLiteral("contents"), contents);
    } else {
        answer.insert(QStringLiteral("contents"), maker.member(Kind::Object));
    }
    const QByteArray text = QJsonDocument(answer).toJson(mode & 2 ? QJsonDocument::Indented : QJsonDocument::Compact);
    checkRead(text, answer);
    return 0;
}
