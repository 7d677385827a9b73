#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Reading JSON that comes from outside (a service, a tool, a stored file): parse or throw.
// `what` names the text for the error, e.g. "The release answer".
namespace Json {

// The object the text holds. Throws QuorError "<what> is not JSON: <reason>" or
// "<what> is not a JSON object.".
QJsonObject parseObject(const QByteArray &text, const QString &what);

// The array the text holds. Throws QuorError "<what> is not JSON: <reason>" or "<what> is not a list.".
QJsonArray parseArray(const QByteArray &text, const QString &what);

} // namespace Json
