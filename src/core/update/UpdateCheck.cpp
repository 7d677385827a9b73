#include "update/UpdateCheck.h"

#include "base/AppSettings.h"
#include "base/Preferences.h"
#include "base/QuorError.h"

#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// The version file names the installer's digest, so it must come over HTTPS, or from this machine.
bool isTrustedSource(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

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

QString requireString(const QJsonObject &versionFile, const QString &key)
{
    const QJsonValue value = versionFile.value(key);
    if (!value.isString())
        throw QuorError(
            QStringLiteral("\"%1\" in the update info is %2, not a string.").arg(key, jsonTypeName(value)));
    return value.toString();
}

} // namespace

namespace UpdateCheck {

QString currentVersionText()
{
    return QStringLiteral(QUOR_VERSION "+" QT_STRINGIFY(QUOR_BUILD_NUMBER));
}

qint64 buildNumber(const QString &versionText)
{
    const qsizetype plus = versionText.indexOf(QLatin1Char('+'));
    const QString build = plus < 0 ? QString() : versionText.mid(plus + 1);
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
    if (!url.isValid() || url.host().isEmpty())
        throw QuorError(QStringLiteral("The update server address is not a URL: %1").arg(server));
    if (!isTrustedSource(url))
        throw QuorError(QStringLiteral("The update server must be reached over HTTPS: %1").arg(server));
    return address;
}

QCoro::Task<QJsonObject> fetchUpdateInfo(QNetworkAccessManager &network, std::chrono::milliseconds transferTimeout)
{
    const QString address = versionFileUrl();
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    request.setTransferTimeout(int(transferTimeout.count()));
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(network.get(request));

    bool tooLarge = false;
    QNetworkReply *watched = reply.get();
    QObject::connect(watched, &QNetworkReply::downloadProgress, watched, [watched, &tooLarge](qint64 received, qint64) {
        if (received > maxVersionFileBytes && !tooLarge) {
            tooLarge = true;
            watched->abort();
        }
    });
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();

    if (tooLarge)
        throw QuorError(QStringLiteral("The update info from %1 is larger than the %2 bytes allowed.")
                            .arg(address)
                            .arg(maxVersionFileBytes));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw QuorError(QStringLiteral("Failed to fetch update info: %1 (%2)").arg(reply->errorString(), address));
    if (status.toInt() != 200)
        throw QuorError(QStringLiteral("Failed to fetch update info (HTTP status %1 from %2)").arg(status.toInt()).arg(address));
    if (reply->error() != QNetworkReply::NoError)
        throw QuorError(QStringLiteral("Failed to fetch update info: %1 (%2)").arg(reply->errorString(), address));

    const QByteArray body = reply->readAll();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw QuorError(QStringLiteral("The update info from %1 is not JSON: %2").arg(address, parseError.errorString()));
    if (!document.isObject())
        throw QuorError(QStringLiteral("The update info from %1 is not a JSON object.").arg(address));
    co_return document.object();
}

Offer readOffer(const QJsonObject &versionFile, qint64 build)
{
    const QJsonValue versionCode = versionFile.value(QStringLiteral("version_code"));
    if (!versionCode.isDouble())
        throw QuorError(
            QStringLiteral("\"version_code\" in the update info is %1, not a number.").arg(jsonTypeName(versionCode)));
    Offer offer;
    offer.newer = versionCode.toDouble() > double(build);
    if (!offer.newer)
        return offer;
    offer.updateUrl = requireString(versionFile, QStringLiteral("update_url"));
    offer.releaseNotes = requireString(versionFile, QStringLiteral("release_notes"));
    offer.sha256 = versionFile.value(QStringLiteral("sha256")).toString();
    return offer;
}

bool isQuiet(qint64 now)
{
    const std::optional<qint64> until = Preferences::instance().integer(QLatin1String(quietUntilKey));
    return until && now < *until;
}

void startQuietPeriod(qint64 now)
{
    Preferences::instance().setInteger(QLatin1String(quietUntilKey), now + quietPeriodMilliseconds);
}

QString installerFileName(const QString &updateUrl)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(updateUrl);
    return QStringLiteral("quor_setup.exe");
#else
    const QString name = QUrl(updateUrl).fileName(QUrl::FullyDecoded);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        throw QuorError(QStringLiteral("The update address names no installer file: %1").arg(updateUrl));
    return name;
#endif
}

QString installerPath(const QString &supportFolder, const QString &updateUrl)
{
    return QDir(supportFolder).filePath(installerFileName(updateUrl));
}

} // namespace UpdateCheck
