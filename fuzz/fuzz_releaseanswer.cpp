// What the release lookup and the download hosts publish about a download, as this application
// reads it: the release answer (ReleaseAnswer::parse and asset, GitHub's "latest release" JSON in
// the character set its content type names), the checksum list (DigestText::fromChecksumList, the
// SHA2-256SUMS asset), the digest file published beside an archive (DigestText::fromDigestFile),
// the asset's "digest" member (DigestText::fromDigestMember) and a bare digest (DigestText::sha256).
//
// The first byte chooses what is read:
//   0: a release answer as it came: a byte picks the content type, a byte (and maybe more) the
//      asset asked for, the rest is the body;
//   1: a release answer built from the input (tag, assets with names, addresses and digests of
//      every kind), encoded in the character set a byte picks, asked for a name it holds or not;
//   2: a checksum list as it came, then one built from the input (entries in sha256sum's forms,
//      bad digests, lines that name nothing);
//   3: a digest file, a digest member and a bare digest, as they came.
//
// Properties: parse throws QuorError exactly when the decoded body is not a JSON object with an
// "assets" list, and asset throws QuorError only when the asset found has no address string;
// the asset found is the first in the answer's order whose name is exactly the one asked, has
// that name, that address and the release's "tag_name" (empty when it is not a string); every
// digest yielded anywhere is empty or 64 lower-case hexadecimal digits, and it is the digest the
// text gave for that file (any letter case), or empty when the text gave none or a malformed one.

#include "FuzzCheck.h"
#include "base/QuorError.h"
#include "net/DigestText.h"
#include "tools/ReleaseAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>

namespace {

struct ContentType
{
    QByteArray text;
    QStringConverter::Encoding encoding; // how a body with this content type is decoded
};

// Content types as servers send them, with the character set each names (UTF-8 when it names
// none or one that is not known).
const QList<ContentType> &contentTypes()
{
    static const QList<ContentType> types{
        {"application/json; charset=utf-8", QStringConverter::Utf8},
        {"application/json", QStringConverter::Utf8},
        {"", QStringConverter::Utf8},
        {"application/json; charset=ISO-8859-1", QStringConverter::Latin1},
        {"application/json;charset=\"UTF-16LE\"", QStringConverter::Utf16LE},
        {"application/json; Charset = utf-16be", QStringConverter::Utf16BE},
        {"application/json; charset=UTF-32LE; q=1", QStringConverter::Utf32LE},
        {"text/plain; CHARSET=\"utf-32be\"", QStringConverter::Utf32BE},
        {"application/json; charset=latin1", QStringConverter::Latin1},
        {"application/json; charset=utf-16", QStringConverter::Utf16},
        {"application/json; charset=x-unknown", QStringConverter::Utf8},
        {"application/json; charset=", QStringConverter::Utf8},
        {"application/json; charset=\"\"", QStringConverter::Utf8},
    };
    return types;
}

const QStringList &knownNames()
{
    static const QStringList names{QStringLiteral("yt-dlp_linux"), QStringLiteral("yt-dlp"),
                                   QStringLiteral("yt-dlp.exe"), QStringLiteral("SHA2-256SUMS"), QString()};
    return names;
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The digest a text is, lower-cased; empty when it is not 64 hexadecimal digits.
QString digestOf(const QString &text)
{
    if (text.size() != 64 || !std::all_of(text.begin(), text.end(), isHex))
        return QString();
    return text.toLower();
}

void checkDigestForm(const QString &digest, const QString &where)
{
    const bool lowerHex = std::all_of(digest.begin(), digest.end(), [](QChar c) { return isHex(c) && !c.isUpper(); });
    FUZZ_CHECK(digest.isEmpty() || (digest.size() == 64 && lowerHex), where + QStringLiteral(": ") + digest);
}

QString nameFrom(FuzzInput &input)
{
    const uint8_t choice = input.byte();
    if (choice < knownNames().size())
        return knownNames().at(choice);
    return QString::fromUtf8(input.take(choice % 24));
}

QString textFrom(FuzzInput &input)
{
    return QString::fromUtf8(input.take(input.byte() % 40));
}

// A value of any JSON kind, mostly a string made by `likely`.
QJsonValue memberFrom(FuzzInput &input, const QString &likely)
{
    switch (input.byte() % 12) {
    case 0:
        return QJsonValue(QJsonValue::Undefined);
    case 1:
        return QJsonValue(QJsonValue::Null);
    case 2:
        return QJsonValue(double(input.byte()));
    case 3:
        return QJsonValue(true);
    case 4:
        return QJsonArray{likely};
    case 5:
        return QJsonObject{{QStringLiteral("name"), likely}};
    default:
        return likely;
    }
}

QString digestMemberFrom(FuzzInput &input)
{
    const QByteArray bytes = input.take(32).toHex();
    const QString hex = QString::fromLatin1(input.byte() % 2 ? bytes.toUpper() : bytes);
    switch (input.byte() % 6) {
    case 0:
        return QStringLiteral("sha512:") + hex;
    case 1:
        return QStringLiteral("sha256:") + hex.left(63);
    case 2:
        return QStringLiteral("sha256:") + hex + QLatin1Char('0');
    case 3:
        return textFrom(input);
    default:
        return QStringLiteral("sha256:") + hex;
    }
}

// Parses `body`, whose decoded text holds `release` when that is set, and asks it for `asked`
// and for every name its assets have.
void checkRelease(const QByteArray &body, const QByteArray &contentType, const std::optional<QJsonObject> &release,
                  const QString &asked)
{
    const QJsonValue assetsValue = release ? release->value(QStringLiteral("assets")) : QJsonValue();
    std::optional<ReleaseAnswer> answer;
    try {
        answer = ReleaseAnswer::parse(body, contentType);
    } catch (const QuorError &error) {
        FUZZ_CHECK(!assetsValue.isArray(), QStringLiteral("a release answer refused: ") + error.message());
        return;
    }
    FUZZ_CHECK(assetsValue.isArray(), QStringLiteral("an answer without an \"assets\" list was read"));
    const QJsonArray assets = assetsValue.toArray();
    const QJsonValue tag = release->value(QStringLiteral("tag_name"));

    QStringList names{asked};
    for (const QJsonValue &asset : assets) {
        const QJsonValue name = asset.toObject().value(QStringLiteral("name"));
        if (name.isString() && names.size() < 16)
            names.append(name.toString());
    }
    for (const QString &name : names) {
        qsizetype first = -1;
        for (qsizetype i = 0; i < assets.size() && first < 0; ++i) {
            const QJsonValue given = assets.at(i).toObject().value(QStringLiteral("name"));
            if (given.isString() && given.toString() == name)
                first = i;
        }
        const QJsonObject expected = first >= 0 ? assets.at(first).toObject() : QJsonObject();
        const QJsonValue url = expected.value(QStringLiteral("browser_download_url"));
        std::optional<ReleaseAsset> found;
        try {
            found = answer->asset(name);
        } catch (const QuorError &error) {
            FUZZ_CHECK(first >= 0 && !url.isString(), QStringLiteral("asset refused: ") + error.message());
            continue;
        }
        FUZZ_CHECK(
            found.has_value() == (first >= 0),
            QStringLiteral("asset \"%1\" found: %2, in the answer at %3").arg(name).arg(found.has_value()).arg(first));
        if (!found)
            continue;
        FUZZ_CHECK(url.isString(), QStringLiteral("an address that is no string was read: ") + found->downloadUrl);
        FUZZ_CHECK(found->name == name, found->name + QStringLiteral(" for ") + name);
        FUZZ_CHECK(found->downloadUrl == url.toString(), found->downloadUrl);
        FUZZ_CHECK(found->tag == (tag.isString() ? tag.toString() : QString()), found->tag);
        checkDigestForm(found->sha256, QStringLiteral("asset digest"));
        const QString member = expected.value(QStringLiteral("digest")).toString();
        const QString digest = member.startsWith(QLatin1String("sha256:")) ? digestOf(member.mid(7)) : QString();
        FUZZ_CHECK(found->sha256 == digest, found->sha256 + QStringLiteral(" from ") + member);
    }
}

void releaseAsItCame(FuzzInput &input)
{
    const ContentType &type = contentTypes().at(input.byte() % contentTypes().size());
    const QString asked = nameFrom(input);
    const QByteArray body = input.rest();
    // UTF-8 is read as it came, byte for byte; any other character set is decoded first.
    QStringDecoder decoder(type.encoding);
    const QByteArray text = type.encoding == QStringConverter::Utf8 ? body : QString(decoder.decode(body)).toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(text);
    checkRelease(body, type.text, document.isObject() ? std::optional<QJsonObject>(document.object()) : std::nullopt,
                 asked);
}

void releaseBuilt(FuzzInput &input)
{
    ContentType type = contentTypes().at(input.byte() % contentTypes().size());
    QJsonObject release;
    release.insert(QStringLiteral("tag_name"), memberFrom(input, textFrom(input)));
    release.insert(QStringLiteral("name"), textFrom(input));
    QJsonArray assets;
    QStringList names;
    const int count = input.byte() % 8;
    for (int i = 0; i < count; ++i) {
        const QString name = input.byte() % 2 ? nameFrom(input) : knownNames().at(i % 3);
        names.append(name);
        QJsonObject asset;
        asset.insert(QStringLiteral("name"), memberFrom(input, name));
        asset.insert(QStringLiteral("browser_download_url"), memberFrom(input, textFrom(input)));
        asset.insert(QStringLiteral("digest"), memberFrom(input, digestMemberFrom(input)));
        asset.insert(QStringLiteral("size"), double(input.byte()));
        assets.append(input.byte() < 240 ? QJsonValue(asset) : QJsonValue(textFrom(input)));
    }
    if (input.byte() < 240)
        release.insert(QStringLiteral("assets"), assets);
    else
        release.insert(QStringLiteral("assets"), memberFrom(input, textFrom(input)));
    const uint8_t choice = input.byte();
    const QString asked = choice < names.size() ? names.at(choice) : nameFrom(input);

    const QString text = QString::fromUtf8(QJsonDocument(release).toJson(QJsonDocument::Compact));
    QStringEncoder encoder(type.encoding);
    QByteArray body = encoder.encode(text);
    if (encoder.hasError()) { // a character Latin-1 has not: sent as UTF-8 instead
        type = contentTypes().first();
        body = text.toUtf8();
    }
    checkRelease(body, type.text, release, asked);
}

// The digest the checksum list gives for `name`, checked against what was written into it.
void checkList(const QByteArray &list, const QString &name, const std::optional<QString> &expected)
{
    const QString digest = DigestText::fromChecksumList(list, name);
    checkDigestForm(digest, QStringLiteral("checksum list"));
    if (expected) {
        FUZZ_CHECK(digest == *expected, QStringLiteral("\"%1\": %2, written %3").arg(name, digest, *expected));
        return;
    }
    if (digest.isEmpty())
        return;
    // Found: some line starts with that digest, then a blank, and ends with the name.
    bool listed = false;
    for (const QByteArray &line : list.split('\n')) {
        const QString text = QString::fromUtf8(line.trimmed());
        listed = listed
            || (text.size() > 64 && text.left(64).toLower() == digest
                && (text.at(64) == QLatin1Char(' ') || text.at(64) == QLatin1Char('\t')) && text.endsWith(name));
    }
    FUZZ_CHECK(listed, QStringLiteral("digest %1 for \"%2\" is on no line naming it").arg(digest, name));
}

void checksumList(FuzzInput &input)
{
    // The list as it came first: the name asked, then the list.
    const QString asked = nameFrom(input);
    const QByteArray raw = input.take(input.byte() * 4);
    checkList(raw, asked, std::nullopt);

    // Then a list built of entries for a few names, bad digests and lines that name nothing.
    QStringList names{QStringLiteral("yt-dlp_linux"), QStringLiteral("yt-dlp"), QStringLiteral("yt-dlp_linux.zip")};
    QString extra = textFrom(input);
    extra.remove(QLatin1Char('\n'));
    while (!extra.isEmpty() && (extra.front() == QLatin1Char('*') || extra.front().isSpace()))
        extra.remove(0, 1);
    extra = extra.trimmed();
    if (!extra.isEmpty())
        names.append(extra);
    const QStringList separators{QStringLiteral("  "), QStringLiteral(" *"),  QStringLiteral("\t"),
                                 QStringLiteral(" "),  QStringLiteral("\t*"), QStringLiteral(" \t ")};
    QMap<QString, QString> expected; // the first entry for each name
    QByteArray list;
    const int lines = input.byte() % 10;
    for (int i = 0; i < lines; ++i) {
        const uint8_t kind = input.byte();
        if (kind % 8 == 7) {
            // A line that names nothing: no blank in it, so no digest and name either.
            QByteArray noise = input.take(input.byte() % 80);
            for (char &c : noise) {
                if (c == ' ' || c == '\t' || c == '\n')
                    c = '_';
            }
            list += noise + '\n';
            continue;
        }
        const QString name = names.at((kind / 8) % names.size());
        QString hex = QString::fromLatin1(input.take(32).toHex());
        if (kind / 64 == 1)
            hex = hex.toUpper();
        else if (kind / 64 == 2 && !hex.isEmpty())
            hex[hex.size() / 2] = QLatin1Char(kind % 2 ? 'g' : '-');
        else if (kind / 64 == 3)
            hex.chop(1 + kind % 3);
        if (!expected.contains(name))
            expected.insert(name, digestOf(hex));
        const QString margin = kind % 2 ? QStringLiteral(" ") : QString();
        list += (margin + hex + separators.at(kind % separators.size()) + name + margin).toUtf8();
        list += kind % 3 == 0 ? "\r\n" : "\n";
    }
    if (input.byte() % 2)
        list.chop(1); // no line end after the last line
    for (const QString &name : names)
        checkList(list, name, expected.value(name));
    if (!names.contains(QStringLiteral("yt-dlp.exe")))
        checkList(list, QStringLiteral("yt-dlp.exe"), QString());
}

void digestFileAndMember(FuzzInput &input)
{
    const QByteArray content = input.rest();

    // A digest file: its first word, whatever blanks come before and after.
    const QString fromFile = DigestText::fromDigestFile(content);
    checkDigestForm(fromFile, QStringLiteral("digest file"));
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qsizetype begin = 0;
    while (begin < content.size() && blank(content.at(begin)))
        ++begin;
    qsizetype end = begin;
    while (end < content.size() && !blank(content.at(end)))
        ++end;
    const QString firstWord = QString::fromLatin1(content.mid(begin, end - begin));
    FUZZ_CHECK(fromFile == digestOf(firstWord), fromFile + QStringLiteral(" from ") + firstWord);

    const QString member = QString::fromUtf8(content);
    const QString fromMember = DigestText::fromDigestMember(member);
    checkDigestForm(fromMember, QStringLiteral("digest member"));
    FUZZ_CHECK(fromMember == (member.startsWith(QLatin1String("sha256:")) ? digestOf(member.mid(7)) : QString()),
               fromMember);

    const QString bare = DigestText::sha256(member);
    checkDigestForm(bare, QStringLiteral("bare digest"));
    FUZZ_CHECK(bare == digestOf(member), bare);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    switch (input.byte() % 4) {
    case 0:
        releaseAsItCame(input);
        break;
    case 1:
        releaseBuilt(input);
        break;
    case 2:
        checksumList(input);
        break;
    default:
        digestFileAndMember(input);
        break;
    }
    return 0;
}
