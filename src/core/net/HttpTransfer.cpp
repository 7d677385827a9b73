#include "net/HttpTransfer.h"

#include "base/QuorError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <exception>
#include <memory>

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

} // namespace

HttpTransfer::HttpTransfer(QNetworkAccessManager &network, TransferLimits limits)
    : m_network(network)
    , m_limits(limits)
{
}

QCoro::Task<QByteArray> HttpTransfer::get(QString url, Sink sink)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme();
    if (!address.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw QuorError(QStringLiteral("Not an HTTP address: %1").arg(url));

    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(m_limits.maxRedirects);
    const std::unique_ptr<QNetworkReply, DeleteLater> owner(m_network.get(request));
    QNetworkReply *reply = owner.get();

    bool stalled = false;
    std::exception_ptr sinkFailure;
    QTimer stallTimer;
    stallTimer.setSingleShot(true);
    stallTimer.setInterval(m_limits.stallTimeout);
    QObject::connect(&stallTimer, &QTimer::timeout, reply, [reply, &stalled] {
        if (reply->isFinished())
            return;
        stalled = true;
        reply->abort();
    });
    // Everything that shows the transfer moving restarts the stall clock.
    const auto moving = [&stallTimer] { stallTimer.start(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &stallTimer, moving);
    QObject::connect(reply, &QNetworkReply::redirected, &stallTimer, moving);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &stallTimer, moving);
    // Pieces go to the sink as they arrive, so a large body never sits whole in memory. After an
    // abort() nothing here touches the coroutine's locals again: the coroutine may be gone.
    const auto take = [reply, &sink, &sinkFailure] {
        const QByteArray piece = reply->readAll();
        if (piece.isEmpty() || sinkFailure)
            return;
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
    if (!sinkFailure && reply->error() == QNetworkReply::NoError)
        take();

    if (sinkFailure)
        std::rethrow_exception(sinkFailure);
    if (stalled)
        throw QuorError(QStringLiteral("No data arrived from %1 for %2 seconds; the transfer was given up.")
                            .arg(url)
                            .arg(double(m_limits.stallTimeout.count()) / 1000.0));
    if (reply->error() != QNetworkReply::NoError)
        throw QuorError(clientError(*reply, url));
    co_return reply->rawHeader("Content-Type");
}

QCoro::Task<HttpTransfer::Answer> HttpTransfer::fetch(QString url, qint64 maxBytes)
{
    Answer answer;
    // A named sink: g++ 12 destroys a lambda written inside a co_await expression twice when the
    // awaited coroutine throws.
    const Sink collect = [&answer, maxBytes, url](const QByteArray &piece) {
        if (answer.body.size() + piece.size() > maxBytes)
            throw QuorError(
                QStringLiteral("The answer from %1 is larger than the %2 bytes allowed.").arg(url).arg(maxBytes));
        answer.body += piece;
    };
    answer.contentType = co_await get(url, collect);
    co_return answer;
}
