// Reading the release lookup's answer: its assets, their addresses and digests.

#include "tools/ReleaseAnswer.h"

#include "base/Json.h"
#include "base/QuorError.h"
#include "net/DigestText.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// The body as UTF-8, re-encoded from the content type's character set where it names another.
QByteArray asUtf8(const QByteArray &body, const QByteArray &contentType)
{
    // Captures up to a quote, semicolon or space: application/json; charset="utf-16" gives utf-16.
    // Being static, the pattern is built once.
    static const QRegularExpression charsetPattern(QStringLiteral(R"(charset\s*=\s*"?([^";\s]+))"),
                                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = charsetPattern.match(QString::fromLatin1(contentType));
    if (!match.hasMatch())
        return body;
    const QByteArray charset = match.captured(1).toLatin1();
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForName(charset.constData());
    // An unknown character set is treated like UTF-8: the bytes go on unchanged and the JSON
    // parser judges them.
    if (!encoding || *encoding == QStringConverter::Utf8)
        return body;
    QStringDecoder decoder(*encoding);
    const QString text = decoder.decode(body);
    return text.toUtf8();
}

} // namespace

ReleaseAnswer ReleaseAnswer::parse(const QByteArray &body, const QByteArray &contentType)
{
    const QJsonObject release = Json::parseObject(asUtf8(body, contentType), QStringLiteral("The release answer"));
    const QJsonValue assets = release.value(QLatin1String("assets"));
    // A missing member is an undefined value, not an array, so it fails here too. An empty array
    // passes, and asset() then finds nothing.
    if (!assets.isArray())
        throw QuorError(QStringLiteral("The release answer has no \"assets\" array."));
    ReleaseAnswer answer;
    answer.m_assets = assets.toArray();
    // A missing or non-string tag becomes an empty string, not an error.
    answer.m_tag = release.value(QLatin1String("tag_name")).toString();
    return answer;
}

std::optional<ReleaseAsset> ReleaseAnswer::asset(const QString &name) const
{
    // The first asset with exactly this name wins. An element that is not an object converts to an
    // empty one and is skipped for having no name.
    for (const QJsonValue &value : m_assets) {
        const QJsonObject object = value.toObject();
        const QJsonValue assetName = object.value(QLatin1String("name"));
        if (!assetName.isString() || assetName.toString() != name)
            continue;
        // A matching asset without an address throws, which keeps a malformed answer apart from an
        // asset that is not there.
        const QJsonValue url = object.value(QLatin1String("browser_download_url"));
        if (!url.isString())
            throw QuorError(QStringLiteral("The release asset %1 has no \"browser_download_url\" string.").arg(name));
        ReleaseAsset asset;
        asset.name = name;
        asset.downloadUrl = url.toString();
        // A missing digest is passed on as an empty string, so its absence does not fail the
        // lookup at this line.
        asset.sha256 = DigestText::fromDigestMember(object.value(QLatin1String("digest")).toString());
        asset.tag = m_tag;
        return asset;
    }
    return std::nullopt;
}
