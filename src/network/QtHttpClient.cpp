// Qt's HTTP client as HttpTransfer's: a QNetworkReply's signals turned into one awaitable, with the
// stall timer, the size cap, the progress report and the line between an HTTP status and a failure.

#include "net/HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <exception>
#include <optional>
#include <utility>

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// The HTTP client's own error, with the address added when the text does not name it already.
QString clientError(const QNetworkReply &reply, const QString &url)
{
    const QString text = reply.errorString();
    if (text.contains(url) || text.contains(reply.url().toString()))
        return text;
    return QStringLiteral("%1 (%2)").arg(text, url);
}

// The errors the HTTP client makes of an answer's status (4xx, 5xx): the server did answer.
// Every other error means that no whole answer came.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:     // 400, 418
    case QNetworkReply::AuthenticationRequiredError:       // 401
    case QNetworkReply::ContentAccessDenied:               // 403
    case QNetworkReply::ContentNotFoundError:              // 404
    case QNetworkReply::ContentOperationNotPermittedError: // 405
    case QNetworkReply::ProxyAuthenticationRequiredError:  // 407
    case QNetworkReply::ContentConflictError:              // 409
    case QNetworkReply::ContentGoneError:                  // 410
    case QNetworkReply::UnknownContentError:               // other 4xx
    case QNetworkReply::InternalServerError:               // 500
    case QNetworkReply::OperationNotImplementedError:      // 501
    case QNetworkReply::ServiceUnavailableError:           // 503
    case QNetworkReply::UnknownServerError:                // other 5xx
        return true;
    default:
        return false;
    }
}

// What kind of failure the HTTP client's error is, for TransferFailed.
TransferFailed::Kind failureKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return TransferFailed::Kind::NoConnection;
    case QNetworkReply::HostNotFoundError:
        return TransferFailed::Kind::HostNotFound;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return TransferFailed::Kind::TimedOut;
    default:
        return isStatusError(error) ? TransferFailed::Kind::HttpStatus : TransferFailed::Kind::Other;
    }
}

// The address the reply last reached (after redirects), or the one asked for.
QString reachedUrl(const QNetworkReply &reply, const QString &url)
{
    return reply.url().isValid() && !reply.url().isEmpty() ? reply.url().toString() : url;
}

// The headers of the answer itself, not those of a redirect on the way (see answerHeaderValue()).
class AnswerHeaders
{
public:
    explicit AnswerHeaders(const QNetworkReply &reply)
        : m_reply(reply)
    {
    }

    // Called on every redirect and every update of the reply's headers: an update with a redirect's
    // status after a redirect was followed belongs to that redirect, and what it leaves is noted.
    void redirected() { m_stale.clear(); }
    void updated()
    {
        if (isRedirectStatus())
            m_stale = m_reply.rawHeaderPairs();
    }

    QByteArray value(const QByteArray &name) const
    {
        const QByteArray held = m_reply.rawHeader(name);
        if (isRedirectStatus())
            return held;
        for (const auto &[staleName, staleValue] : m_stale) {
            if (staleName.compare(name, Qt::CaseInsensitive) == 0)
                return answerHeaderValue(held, staleValue);
        }
        return held;
    }

    // The length of the body as its server announced it (Content-Length), when the body is passed
    // on as sent; a body the client decompresses has another length.
    std::optional<qint64> announcedLength() const
    {
        const QByteArray encoding = value("Content-Encoding").trimmed().toLower();
        if (!encoding.isEmpty() && encoding != "identity")
            return std::nullopt;
        bool number = false;
        const qint64 length = value("Content-Length").trimmed().toLongLong(&number);
        return number && length >= 0 ? std::optional<qint64>(length) : std::nullopt;
    }

private:
    bool isRedirectStatus() const
    {
        const int status = m_reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 300 && status < 400;
    }

    const QNetworkReply &m_reply;
    QList<QNetworkReply::RawHeaderPair> m_stale;
};

// The failure of an answer whose body ended before its announced end (`received` bytes came).
TransferFailed brokenOff(const QNetworkReply &reply, const AnswerHeaders &headers, const QString &url, qint64 received,
                         int status)
{
    const std::optional<qint64> announced = headers.announcedLength();
    const QString of = announced ? QStringLiteral(" of the %1 announced").arg(*announced) : QString();
    return TransferFailed(
        QStringLiteral("The answer from %1 broke off after %2 bytes%3.").arg(url).arg(received).arg(of),
        TransferFailed::Kind::BrokenOff, reachedUrl(reply, url), status);
}

class QtHttpClient final : public HttpClient
{
public:
    QCoro::Task<HttpTransfer::Answer> transfer(QString url, HttpTransfer::Headers headers, HttpTransfer::Sink sink,
                                               bool statusIsAnswer, HttpTransfer::Options options) override;

private:
    QNetworkAccessManager m_network;
};

} // namespace

QCoro::Task<HttpTransfer::Answer> QtHttpClient::transfer(QString url, HttpTransfer::Headers headers,
                                                         HttpTransfer::Sink sink, bool statusIsAnswer,
                                                         HttpTransfer::Options options)
{
    // HttpTransfer has checked that this is an HTTP address.
    QNetworkRequest request(QUrl(url, QUrl::StrictMode));
    for (const auto &[name, value] : std::as_const(headers))
        request.setRawHeader(name, value);
    // Request headers (a service key) are meant for this address's server alone: with any, a
    // redirect must stay on the same scheme, host and port.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         headers.isEmpty() ? QNetworkRequest::NoLessSafeRedirectPolicy
                                           : QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(options.maxRedirects);
    const std::unique_ptr<QNetworkReply, DeleteLater> owner(m_network.get(request));
    QNetworkReply *reply = owner.get();
    AnswerHeaders answerHeaders(*reply);

    bool stalled = false;
    bool tooLarge = false;
    qint64 received = 0;
    std::exception_ptr sinkFailure;
    QTimer stallTimer;
    stallTimer.setSingleShot(true);
    stallTimer.setInterval(options.stallTimeout);
    QObject::connect(&stallTimer, &QTimer::timeout, reply, [reply, &stalled] {
        if (reply->isFinished())
            return;
        stalled = true;
        reply->abort();
    });
    // Everything that shows the transfer moving restarts the stall clock.
    const auto moving = [&stallTimer] { stallTimer.start(); };
    QObject::connect(reply, &QNetworkReply::redirected, &stallTimer, [&answerHeaders] { answerHeaders.redirected(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &stallTimer,
                     [&answerHeaders] { answerHeaders.updated(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &stallTimer, moving);
    QObject::connect(reply, &QNetworkReply::redirected, &stallTimer, moving);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &stallTimer, moving);
    if (options.progress) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, &stallTimer,
                         [&answerHeaders, progress = options.progress](qint64 bytes, qint64 total) {
                             // The total is what the server announced. Without a Content-Length
                             // the client still reports the received bytes as the total at the
                             // end; that was never announced.
                             const bool announced = !answerHeaders.value("Content-Length").isEmpty();
                             progress(bytes, announced ? total : -1);
                         });
    }
    // Pieces go to the sink as they arrive, so a large body never sits whole in memory. After an
    // abort() nothing here touches the coroutine's locals again: the coroutine may be gone.
    const qint64 maxBytes = options.maxBytes;
    const auto take = [reply, &sink, &sinkFailure, &received, &tooLarge, maxBytes] {
        if (sinkFailure || tooLarge)
            return;
        const QByteArray piece = reply->readAll();
        if (piece.isEmpty())
            return;
        received += piece.size();
        if (maxBytes >= 0 && received > maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        try {
            sink(piece);
        } catch (...) {
            sinkFailure = std::current_exception();
        }
        if (sinkFailure)
            reply->abort();
    };
    QObject::connect(reply, &QIODevice::readyRead, &stallTimer, take);
    stallTimer.start();

    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    stallTimer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool answered = reply->error() == QNetworkReply::NoError
        || (statusIsAnswer && status.isValid() && isStatusError(reply->error()));
    if (answered && !stalled)
        take(); // what arrived with the end

    if (sinkFailure)
        std::rethrow_exception(sinkFailure);
    if (stalled)
        throw TransferFailed(QStringLiteral("No data arrived from %1 for %2 seconds; the transfer was given up.")
                                 .arg(url)
                                 .arg(double(options.stallTimeout.count()) / 1000.0),
                             TransferFailed::Kind::TimedOut, reachedUrl(*reply, url));
    if (tooLarge)
        throw AnswerTooLarge(
            QStringLiteral("The answer from %1 is larger than the %2 bytes allowed.").arg(url).arg(maxBytes), url);
    const int statusCode = status.isValid() ? status.toInt() : 0;
    if (!answered && reply->error() == QNetworkReply::TooManyRedirectsError)
        throw TransferFailed(QStringLiteral("%1 redirected more than %2 times; the transfer was given up.")
                                 .arg(url)
                                 .arg(options.maxRedirects),
                             TransferFailed::Kind::TooManyRedirects, reachedUrl(*reply, url), statusCode);
    // A connection that closes once the answer has begun breaks the body off.
    if (!answered && reply->error() == QNetworkReply::RemoteHostClosedError && status.isValid())
        throw brokenOff(*reply, answerHeaders, url, received + reply->bytesAvailable(), statusCode);
    if (!answered)
        throw TransferFailed(clientError(*reply, url), failureKind(reply->error()), reachedUrl(*reply, url),
                             statusCode);
    if (statusIsAnswer && !status.isValid())
        throw QuorError(QStringLiteral("No HTTP answer came from %1").arg(url));
    // The client may take a close for the end of the body: a body shorter than announced broke off.
    if (const std::optional<qint64> announced = answerHeaders.announcedLength(); announced && received < *announced)
        throw brokenOff(*reply, answerHeaders, url, received, statusCode);

    HttpTransfer::Answer answer;
    answer.status = status.toInt();
    answer.contentType = answerHeaders.value("Content-Type");
    co_return answer;
}

#if defined(QUOR_HTTP_CLIENT_LINKED)
extern "C" HttpClient *quorMakeHttpClient()
#else
extern "C" Q_DECL_EXPORT HttpClient *quorMakeHttpClient()
#endif
{
    return new QtHttpClient;
}
