/*
 * Parses JSON text and insists on the expected top-level kind, throwing QuorError otherwise. Both
 * public functions go through parse, so broken syntax is reported before a wrong kind.
 */
#include "base/Json.h"

#include "base/QuorError.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

QJsonDocument parse(const QByteArray &text, const QString &what)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // After a syntax error the document is null, which the callers would otherwise report as the
    // wrong kind, without the reason.
    if (error.error != QJsonParseError::NoError)
        throw QuorError(QStringLiteral("%1 is not JSON: %2").arg(what, error.errorString()));
    return document;
}

} // namespace

namespace Json {

QJsonObject parseObject(const QByteArray &text, const QString &what)
{
    const QJsonDocument document = parse(text, what);
    if (!document.isObject())
        throw QuorError(QStringLiteral("%1 is not a JSON object.").arg(what));
    return document.object();
}

QJsonArray parseArray(const QByteArray &text, const QString &what)
{
    const QJsonDocument document = parse(text, what);
    if (!document.isArray())
        throw QuorError(QStringLiteral("%1 is not a list.").arg(what));
    return document.array();
}

} // namespace Json
