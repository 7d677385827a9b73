// The update server's version file as UpdateCheck::readOffer reads it against the running build,
// and the installer's place that UpdateCheck::installerFileName and installerPath make of its
// "update_url".
//
// The first byte chooses the input: even, the rest is the version file as it came (JSON text);
// odd, the rest builds one ("version_code" near the build or anywhere, "update_url" an address
// whose path holds any characters, plainly or percent-encoded, "release_notes", "sha256"). The
// next bytes choose the running build (0 up to 18 digits) and the support folder.
//
// Properties: readOffer throws QuorError or yields; it throws exactly when "version_code" is not a
// number, or when it offers a newer build and "update_url" or "release_notes" is not a string or
// "update_url" would not come over HTTPS (plain HTTP from this machine only); it offers a newer
// build exactly when "version_code" is greater than the build (compared exactly, not in doubles);
// an offer carries the strings as given and "sha256" as given (empty when it is not a string).
// For any address, installerPath either throws QuorError (exactly when the address names no file:
// no last path segment, "." or "..") or gives a file directly inside the support folder (its
// absolute folder is the support folder; the path is already clean) whose name is
// installerFileName's: one plain name, not empty, at most maxInstallerNameLength UTF-16 units and
// 240 bytes of UTF-8, without '/', '\\', a control or format character, a character Windows
// reserves (<>:"|?*) or a broken surrogate pair, not starting with a dot, ':' or a blank and not
// ending with a dot or a blank.

#include "FuzzCheck.h"
#include "base/QuorError.h"
#include "net/TrustedSource.h"
#include "update/UpdateCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>

static_assert(LDBL_MANT_DIG >= 64, "the exact comparison needs a long double that holds every qint64");

namespace {

qint64 buildFrom(FuzzInput &input)
{
    switch (input.byte() % 4) {
    case 0:
        return 7;
    case 1:
        return input.byte();
    case 2: {
        quint64 value = 0;
        for (int i = 0; i < 8; ++i)
            value = value << 8 | input.byte();
        return qint64(value % 1'000'000'000'000'000'000ULL); // up to 18 digits, as buildNumber reads them
    }
    default:
        return 0;
    }
}

QString folderFrom(FuzzInput &input)
{
    switch (input.byte() % 3) {
    case 0:
        return QStringLiteral("/data/quor");
    case 1:
        return QStringLiteral("/home/user/.local/share/Quor Video");
    default:
        return QStringLiteral("/");
    }
}

// An address whose path ends in the input's bytes, plainly or percent-encoded byte by byte.
QString addressFrom(FuzzInput &input)
{
    const uint8_t style = input.byte();
    const QByteArray bytes = input.take(input.byte() % 4 == 0 ? 40 + input.byte() * 2 : input.byte() % 40);
    QByteArray path;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uint8_t c = uint8_t(bytes.at(i));
        const bool encode = style % 4 == 0 || (style % 4 == 1 && (c < 0x21 || c > 0x7e || c == '%'))
            || (style % 4 == 2 && (i + style) % 3 == 0);
        if (encode)
            path += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else
            path += char(c);
    }
    switch (style / 4 % 4) {
    case 0:
        return QStringLiteral("https://example.org/dl/") + QString::fromUtf8(path);
    case 1:
        return QStringLiteral("https://example.org/dl/quor") + QString::fromUtf8(path) + QStringLiteral("?token=x");
    case 2:
        return QString::fromUtf8(path);
    default:
        return QStringLiteral("http://127.0.0.1:8080/") + QString::fromUtf8(path) + QStringLiteral("#part");
    }
}

// True when the address names no file: its decoded path has no last segment, or "." or "..".
bool namesNoFile(const QString &address)
{
    const QString path = QUrl(address).path(QUrl::FullyDecoded);
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString segment = path.mid(slash + 1);
    return segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..");
}

void checkInstaller(const QString &folder, const QString &address)
{
    QString name;
    QString path;
    try {
        name = UpdateCheck::installerFileName(address);
        path = UpdateCheck::installerPath(folder, address);
    } catch (const QuorError &error) {
        FUZZ_CHECK(namesNoFile(address), QStringLiteral("an address naming a file refused: ") + error.message());
        return;
    }
    FUZZ_CHECK(!namesNoFile(address), QStringLiteral("a name for an address that names no file: ") + name);

    FUZZ_CHECK(!name.isEmpty() && name.size() <= UpdateCheck::maxInstallerNameLength && name.toUtf8().size() <= 240,
               QStringLiteral("%1 (%2 units)").arg(name).arg(name.size()));
    static const QString reserved = QStringLiteral("<>:\"|?*/\\");
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        FUZZ_CHECK(!control && !reserved.contains(c),
                   QStringLiteral("U+%1 in \"%2\"").arg(c.unicode(), 4, 16, QLatin1Char('0')).arg(name));
        if (c.isHighSurrogate())
            FUZZ_CHECK(i + 1 < name.size() && name.at(i + 1).isLowSurrogate(), QStringLiteral("broken pair: ") + name);
        if (c.isLowSurrogate())
            FUZZ_CHECK(i > 0 && name.at(i - 1).isHighSurrogate(), QStringLiteral("broken pair: ") + name);
    }
    const QChar first = name.front();
    const QChar last = name.back();
    FUZZ_CHECK(first != QLatin1Char('.') && first != QLatin1Char(':') && !first.isSpace(),
               QStringLiteral("begins with \"%1\": %2").arg(first).arg(name));
    FUZZ_CHECK(last != QLatin1Char('.') && !last.isSpace(), QStringLiteral("ends with \"%1\": %2").arg(last).arg(name));

    const QString expected = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    FUZZ_CHECK(path == expected, path + QStringLiteral(" != ") + expected);
    const QFileInfo info(path);
    FUZZ_CHECK(info.absolutePath() == folder && info.fileName() == name,
               path + QStringLiteral(" lies in ") + info.absolutePath());
    FUZZ_CHECK(QDir::cleanPath(path) == path && !QDir::isRelativePath(path), path);
}

// The version file `file`, read against `build`.
void checkOffer(const QJsonObject &file, qint64 build, const QString &folder)
{
    const QJsonValue code = file.value(QStringLiteral("version_code"));
    const QJsonValue url = file.value(QStringLiteral("update_url"));
    const QJsonValue notes = file.value(QStringLiteral("release_notes"));
    const bool newer = code.isDouble() && static_cast<long double>(code.toDouble()) > static_cast<long double>(build);
    const bool untrusted = !isTrustedSource(QUrl(url.toString(), QUrl::StrictMode));
    const bool refused = !code.isDouble() || (newer && (!url.isString() || untrusted || !notes.isString()));

    UpdateCheck::Offer offer;
    try {
        offer = UpdateCheck::readOffer(file, build);
    } catch (const QuorError &error) {
        FUZZ_CHECK(refused, QStringLiteral("a version file refused: ") + error.message());
        return;
    }
    FUZZ_CHECK(!refused, QStringLiteral("a version file without the promised members was read"));
    FUZZ_CHECK(offer.newer == newer,
               QStringLiteral("version %1 against build %2 read as newer: %3")
                   .arg(QString::number(code.toDouble(), 'f', 1))
                   .arg(build)
                   .arg(offer.newer));
    if (!offer.newer) {
        FUZZ_CHECK(offer.updateUrl.isEmpty() && offer.releaseNotes.isEmpty() && offer.sha256.isEmpty(),
                   QStringLiteral("an offer of nothing newer carries ") + offer.updateUrl);
        return;
    }
    FUZZ_CHECK(offer.updateUrl == url.toString() && offer.releaseNotes == notes.toString(), offer.updateUrl);
    const QJsonValue sha256 = file.value(QStringLiteral("sha256"));
    FUZZ_CHECK(offer.sha256 == (sha256.isString() ? sha256.toString() : QString()), offer.sha256);
    checkInstaller(folder, offer.updateUrl);
}

QJsonValue codeFrom(FuzzInput &input, qint64 build)
{
    const uint8_t kind = input.byte();
    switch (kind % 8) {
    case 0:
        return QJsonValue(double(build) + (int(input.byte()) - 128));
    case 1:
        return QJsonValue(double(build) + (int(input.byte()) - 128) / 16.0);
    case 2: {
        const QByteArray bytes = input.take(sizeof(double));
        double value = 0;
        if (bytes.size() == sizeof(double))
            std::memcpy(&value, bytes.constData(), sizeof(double));
        return QJsonValue(std::isfinite(value) ? value : 0.0);
    }
    case 3:
        return QJsonValue(std::nextafter(double(build), kind % 16 < 8 ? 0.0 : 1e300));
    case 4:
        return QJsonValue(QString::number(build + 1));
    case 5:
        return QJsonValue(QJsonValue::Null);
    case 6:
        return QJsonValue(QJsonValue::Undefined);
    default:
        return QJsonValue(double(build + 1));
    }
}

QJsonValue textOrNot(FuzzInput &input, const QString &text)
{
    switch (input.byte() % 10) {
    case 0:
        return QJsonValue(QJsonValue::Undefined);
    case 1:
        return QJsonValue(QJsonValue::Null);
    case 2:
        return QJsonValue(12);
    default:
        return QJsonValue(text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.byte();
    const qint64 build = buildFrom(input);
    const QString folder = folderFrom(input);
    if (mode % 2 == 0) {
        const QJsonDocument document = QJsonDocument::fromJson(input.rest());
        if (!document.isObject())
            return 0; // fetchUpdateInfo refuses it before it is read
        const QJsonObject file = document.object();
        checkOffer(file, build, folder);
        const QJsonValue url = file.value(QStringLiteral("update_url"));
        if (url.isString())
            checkInstaller(folder, url.toString());
        return 0;
    }

    QJsonObject file;
    file.insert(QStringLiteral("version_code"), codeFrom(input, build));
    const QString address = addressFrom(input);
    file.insert(QStringLiteral("update_url"), textOrNot(input, address));
    file.insert(QStringLiteral("release_notes"), textOrNot(input, QString::fromUtf8(input.take(input.byte() % 16))));
    file.insert(QStringLiteral("sha256"), textOrNot(input, QString::fromLatin1(input.take(32).toHex())));
    // Through JSON text and back, as the file comes from the server.
    const QJsonObject read = QJsonDocument::fromJson(QJsonDocument(file).toJson()).object();
    checkOffer(read, build, folder);
    checkInstaller(folder, address);
    return 0;
}
