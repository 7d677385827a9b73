// HttpTransfer's calls, the address check and the client, loaded with the first request.

#include "net/HttpTransfer.h"

#include "net/HttpClient.h"

#include <QUrl>

#include <utility>

HttpTransfer::HttpTransfer()
    : HttpTransfer(Options())
{
}

HttpTransfer::HttpTransfer(Options options)
    : m_options(std::move(options))
{
}

// Defined here because the unique_ptr member needs the complete HttpClient to delete it, and the
// header only declares that class.
HttpTransfer::~HttpTransfer() = default;

// The body goes to the sink alone, so of the answer only the content type is left to hand back.
QCoro::Task<QByteArray> HttpTransfer::get(QString url, Sink sink)
{
    const Answer answer = co_await transfer(url, {}, std::move(sink), false);
    co_return answer.contentType;
}

QCoro::Task<HttpTransfer::Answer> HttpTransfer::fetch(QString url)
{
    // Lives in the coroutine's frame, so the reference the sink captures stays valid while the
    // transfer is suspended.
    QByteArray body;
    // Named first: see README, Conventions (coroutines).
    const Sink collect = [&body](const QByteArray &piece) { body += piece; };
    Answer answer = co_await transfer(url, {}, collect, false);
    answer.body = std::move(body);
    co_return answer;
}

QCoro::Task<HttpTransfer::Answer> HttpTransfer::fetchAnyStatus(QString url, Headers headers)
{
    QByteArray body;
    const Sink collect = [&body](const QByteArray &piece) { body += piece; };
    // With true, a 404 comes back as an answer with its body instead of throwing.
    Answer answer = co_await transfer(url, std::move(headers), collect, true);
    answer.body = std::move(body);
    co_return answer;
}

QCoro::Task<HttpTransfer::Answer> HttpTransfer::transfer(QString url, Headers headers, Sink sink, bool statusIsAnswer)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme();
    if (!address.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw QuorError(QStringLiteral("Not an HTTP address: %1").arg(url));
    // Comes after the address check, so a refused address never creates a client. If creation
    // throws, the member stays empty and the next request tries again.
    if (!m_client)
        m_client = makeHttpClient();
    // Named first: see README, Conventions (coroutines).
    QCoro::Task<Answer> running =
        m_client->transfer(std::move(url), std::move(headers), std::move(sink), statusIsAnswer, m_options);
    co_return co_await std::move(running);
}
