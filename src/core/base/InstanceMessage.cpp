/*
 * Builds and reads the two lines that pass between a later start and the running one. request()
 * and answer() make them; read() is given all bytes of a caller so far, finds the first newline
 * and has addressesIn() parse the line up to it. Nothing is kept between calls, so whoever calls
 * read() collects the bytes.
 */
#include "base/InstanceMessage.h"

#include "base/Console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <utility>

namespace InstanceMessage {

namespace {

// The addresses of a request line, or nothing when it is not one ("Ignored ..." on the console
// then).
std::optional<QStringList> addressesIn(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    const QJsonValue list = document.object().value(QStringLiteral("addresses"));
    if (error.error != QJsonParseError::NoError || !list.isArray()) {
        consoleLine(QStringLiteral("Ignored an unreadable request on the instance channel"));
        return std::nullopt;
    }
    QStringList addresses;
    for (const QJsonValue &address : list.toArray()) {
        if (address.isString())
            addresses << address.toString();
    }
    return addresses;
}

} // namespace

QByteArray request(const QStringList &addresses)
{
    const QJsonObject request{{QStringLiteral("addresses"), QJsonArray::fromStringList(addresses)}};
    // Compact JSON holds no raw newline, so the added one is the only line end.
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray answer()
{
    return QByteArrayLiteral("ok\n");
}

Reading read(const QByteArray &words)
{
    Reading reading;
    const qsizetype end = words.indexOf('\n');
    // The newline is not counted: one at index 1048576 is still accepted, while 1048577 bytes
    // without one are bad.
    if (end < 0 || end > maxRequestBytes) {
        if (end >= 0 || words.size() > maxRequestBytes)
            reading.status = Reading::Status::Bad;
        return reading;
    }
    std::optional<QStringList> addresses = addressesIn(words.left(end + 1));
    if (!addresses) {
        reading.status = Reading::Status::Bad;
        return reading;
    }
    reading.status = Reading::Status::Request;
    reading.addresses = std::move(*addresses);
    return reading;
}

} // namespace InstanceMessage
