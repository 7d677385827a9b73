// The self-update's widget-free half: the version file, build numbers, the quiet period and
// where the installer goes.

#include "update/UpdateCheck.h"

#include "base/AppSettings.h"
#include "base/Json.h"
#include "base/Preferences.h"
#include "base/QuorError.h"
#include "net/TrustedSource.h"

#include <QDir>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Words the value's type to fit messages of the form "... is a number, not a string". An absent
// key reads as Undefined and comes out as "missing", apart from an explicit null.
QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("missing");
}

// Checks the type only: an empty string passes.
QString requireString(const QJsonObject &versionFile, const QString &key)
{
    const QJsonValue value = versionFile.value(key);
    if (!value.isString())
        throw QuorError(QStringLiteral("\"%1\" in the update info is %2, not a string.").arg(key, jsonTypeName(value)));
    return value.toString();
}

} // namespace

namespace UpdateCheck {

QString currentVersionText()
{
    // The build number macro is expanded before it is quoted, and the neighbouring literals join
    // into one text that buildNumber() can read.
    return QStringLiteral(QUOR_VERSION "+" QT_STRINGIFY(QUOR_BUILD_NUMBER));
}

qint64 buildNumber(const QString &versionText)
{
    // The first '+' counts: "1.0.0+1+2" leaves "1+2", which the pattern refuses. Without a '+' the
    // empty text is refused the same way.
    const qsizetype plus = versionText.indexOf(QLatin1Char('+'));
    const QString build = plus < 0 ? QString() : versionText.mid(plus + 1);
    // Eighteen digits stay below 2^63, so the conversion cannot overflow. Signs and leading
    // blanks, which toLongLong() would accept, do not match.
    static const QRegularExpression wholeNumber(QStringLiteral("^[0-9]{1,18}$"));
    if (!wholeNumber.match(build).hasMatch())
        throw QuorError(QStringLiteral("The version \"%1\" has no whole-number build number.").arg(versionText));
    return build.toLongLong(nullptr, 10);
}

QString versionFileUrl()
{
    const QString server = AppSettings::updateServerUrl();
    if (server.isEmpty())
        throw QuorError(QStringLiteral("No update server is configured (QUOR_UPDATE_SERVER_URL)."));
    const QString address = server + QLatin1String(versionFilePath);
    const QUrl url(address, QUrl::StrictMode);
    // A server given without a scheme, such as "example.org", still parses as a relative path; the
    // empty host is what gives it away.
    if (!url.isValid() || url.host().isEmpty())
        throw QuorError(QStringLiteral("The update server address is not a URL: %1").arg(server));
    if (!isTrustedSource(url))
        throw QuorError(QStringLiteral("The update server must be reached over HTTPS: %1").arg(server));
    return address;
}

// `options` is taken by value, so it belongs to the coroutine and does not depend on the caller's
// object while the transfer is awaited.
QCoro::Task<QJsonObject> fetchUpdateInfo(HttpTransfer::Options options)
{
    // Outside the try block, so a configuration error keeps its own message without the "Failed to
    // fetch" prefix.
    const QString address = versionFileUrl();
    options.maxBytes = maxVersionFileBytes;
    HttpTransfer transfer(std::move(options));
    HttpTransfer::Answer answer;
    try {
        answer = co_await transfer.fetchAnyStatus(address);
    } catch (const AnswerTooLarge &) {
        throw QuorError(QStringLiteral("The update info from %1 is larger than the %2 bytes allowed.")
                            .arg(address)
                            .arg(maxVersionFileBytes));
    } catch (const QuorError &error) {
        throw QuorError(QStringLiteral("Failed to fetch update info: %1").arg(error.message()));
    }
    // fetchAnyStatus() hands back error answers too, so the status is judged here, before an error
    // page could be parsed as JSON.
    if (answer.status != 200)
        throw QuorError(
            QStringLiteral("Failed to fetch update info (HTTP status %1 from %2)").arg(answer.status).arg(address));
    co_return Json::parseObject(answer.body, QStringLiteral("The update info from %1").arg(address));
}

Offer readOffer(const QJsonObject &versionFile, qint64 build, const QString &debianArchitecture)
{
    const QJsonValue versionCode = versionFile.value(QStringLiteral("version_code"));
    if (!versionCode.isDouble())
        throw QuorError(
            QStringLiteral("\"version_code\" in the update info is %1, not a number.").arg(jsonTypeName(versionCode)));
    Offer offer;
    // Compared exactly: past 2^53 a build number has no double of its own, and rounded it could
    // equal a greater version code. For a whole `build`, code > build exactly when ceil(code) > build.
    const double code = versionCode.toDouble();
    // The bounds come before the cast because converting a double outside qint64's range is
    // undefined. From 2^63 on a code exceeds any build; below -2^63 it exceeds none. For build 41,
    // code 41 is not newer, while 41.5 rounds up to 42 and is.
    offer.newer = code >= 0x1p63 || (code >= -0x1p63 && static_cast<qint64>(std::ceil(code)) > build);
    // The other members stay unread here, so a mistake in them cannot fail the check of a build
    // that is up to date.
    if (!offer.newer)
        return offer;
    // The package for this machine, where the file names one; else the top-level installer.
    QJsonObject installer = versionFile;
    if (!debianArchitecture.isEmpty()) {
        const QJsonValue packages = versionFile.value(QStringLiteral("deb"));
        if (!packages.isUndefined() && !packages.isObject())
            throw QuorError(
                QStringLiteral("\"deb\" in the update info is %1, not an object.").arg(jsonTypeName(packages)));
        // An absent "deb" turns into an empty object, whose lookup is undefined again, so both
        // absences keep the top-level installer. A null at either level is refused.
        const QJsonValue package = packages.toObject().value(debianArchitecture);
        if (!package.isUndefined() && !package.isObject())
            throw QuorError(QStringLiteral("\"deb\".\"%1\" in the update info is %2, not an object.")
                                .arg(debianArchitecture, jsonTypeName(package)));
        // The whole object is replaced, so address and digest come from the same place: a package
        // without "sha256" does not borrow the top-level digest, which belongs to another file.
        if (package.isObject())
            installer = package.toObject();
    }
    offer.updateUrl = requireString(installer, QStringLiteral("update_url"));
    // The installer is a program: it comes over HTTPS, like the version file that vouches for it.
    if (!isTrustedSource(QUrl(offer.updateUrl, QUrl::StrictMode)))
        throw QuorError(QStringLiteral("The update address must be reached over HTTPS: %1").arg(offer.updateUrl));
    offer.releaseNotes = requireString(versionFile, QStringLiteral("release_notes"));
    // Not required here: an absent or non-string digest becomes empty, and the offer still stands.
    // downloadInstaller() is where a missing digest refuses the download.
    offer.sha256 = installer.value(QStringLiteral("sha256")).toString();
    return offer;
}

bool isQuiet(qint64 now)
{
    const std::optional<qint64> until = Preferences::instance().integer(quietUntilKey);
    // Without a stored end there is no quiet period. The end itself is no longer quiet: started at
    // 1,000,000, the period covers 4,599,999 but not 4,600,000.
    return until && now < *until;
}

void startQuietPeriod(qint64 now)
{
    // Stores the end, not the start, so isQuiet() needs only a comparison; a later call replaces
    // the earlier end.
    Preferences::instance().setInteger(quietUntilKey, now + quietPeriodMilliseconds);
}

QString installerFileName(const QString &updateUrl)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(updateUrl);
    return QLatin1String(fallbackInstallerName);
#else
    // The last segment of the decoded path; an encoded '/' or '\\' separates segments too.
    const QString path = QUrl(updateUrl).path(QUrl::FullyDecoded);
    // Without a separator both searches give -1, and the cut at 0 keeps the whole path.
    // "/files/a%2Fapp.deb" decodes to "/files/a/app.deb" and yields "app.deb".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString segment = path.mid(cut + 1);
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
        throw QuorError(QStringLiteral("The update address names no installer file: %1").arg(updateUrl));

    static const QString reserved = QStringLiteral("<>:\"|?*");
    QString name;
    name.reserve(segment.size());
    // Surrogate halves have a category of their own and pass, so characters outside the basic
    // plane stay whole.
    for (const QChar c : segment) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || reserved.contains(c))
            continue;
        name.append(c);
    }
    // A leading ':' would name a Qt resource, a leading '.' a hidden file; Windows drops trailing
    // dots and blanks.
    const auto dotOrBlank = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
    // Trimming follows the filter because a removed character can expose a dot: "?.app.deb"
    // becomes ".app.deb", then "app.deb". In a name of dots alone `begin` reaches the end, and the
    // result is empty.
    qsizetype begin = 0;
    while (begin < name.size() && dotOrBlank(name.at(begin)))
        ++begin;
    qsizetype end = name.size();
    while (end > begin && dotOrBlank(name.at(end - 1)))
        --end;
    name = name.mid(begin, end - begin);

    if (name.size() > maxInstallerNameLength) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // An extension counts up to 16 units, dot included. A 100-unit name ending in ".deb" keeps
        // 76 units of stem plus those 4, which makes 80; a longer ending is cut like the rest.
        const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
        QString stem = name.left(maxInstallerNameLength - extension.size());
        // The cut may fall inside a surrogate pair; the half left over is dropped.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
        name = stem + extension;
        // The cut may have left a dot or a blank at the end.
        while (!name.isEmpty() && dotOrBlank(name.back()))
            name.chop(1);
    }
    return name.isEmpty() ? QString(QLatin1String(fallbackInstallerName)) : name;
#endif
}

QString installerPath(const QString &supportFolder, const QString &updateUrl)
{
    // filePath() would return an absolute name unchanged; the name has no separators, so the
    // result stays inside the folder.
    return QDir(supportFolder).filePath(installerFileName(updateUrl));
}

} // namespace UpdateCheck
