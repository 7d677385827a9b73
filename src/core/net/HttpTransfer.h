// The core's one way to make an HTTP request: a GET under the limits every request shares.
#pragma once

#include "base/QuorError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

class HttpClient;

// HTTP GETs under the limits given at construction: redirects are followed up to a cap and never
// to a less safe scheme (not from HTTPS down to HTTP, not to another protocol), a transfer that
// brings no data for the stall time is given up instead of hanging, and a body over the size cap
// is refused, and so is one that ends before the length its server announced. Each transfer has
// its own network access, made with its first request (HttpClient.h): make one where it is needed;
// it must outlive the requests it runs, which may run side by side. Request headers (a service
// key, say) go to the address's own server only: with headers, a redirect to another scheme, host
// or port fails instead of carrying them there.
// Header values never appear in an error text, and nothing here writes to the console.
//
// Three calls, by what the caller needs:
//  - get():            a large body streamed piece by piece (to a file); any failure throws;
//  - fetch():          a small body held in memory; any failure, an HTTP error status too, throws;
//  - fetchAnyStatus(): a small body with its HTTP status, whatever the status; request headers.
//    Only a transport failure throws (no connection, stall, redirect refused or over the cap,
//    body over the size cap or broken off), so the caller words its own error for an unwanted status.
//
// For example, a service that wants a key and answers 200 with the data, 2xx without any:
//
//     HttpTransfer transfer({.stallTimeout = std::chrono::seconds(30)});
//     const HttpTransfer::Headers headers{{"x-rapidapi-host", host.toUtf8()}, {"x-rapidapi-key", key.toUtf8()}};
//     const HttpTransfer::Answer answer = co_await transfer.fetchAnyStatus(url.toString(QUrl::FullyEncoded), headers);
//     if (answer.status < 200 || answer.status > 299)
//         throw QuorError(QStringLiteral("the service answered with status %1").arg(answer.status));
//     if (answer.status != 200)
//         co_return std::nullopt;
//     ... Json::parseObject(answer.body, QStringLiteral("The service's answer")) ...
//
// A transport failure reaches the caller as a TransferFailed: the reason and the address. Addresses
// are given as text, fully encoded (QUrl::FullyEncoded), and read strictly.
class HttpTransfer
{
public:
    // Hears how far a body has come: the bytes received and the total the server announced in
    // its Content-Length, or -1 when it announced none.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    // Takes each piece of the body as it arrives. Throwing ends the transfer with that error.
    using Sink = std::function<void(const QByteArray &piece)>;

    // Request headers: name and value, sent as given.
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Options
    {
        // A transfer that brings no data for this long fails.
        std::chrono::milliseconds stallTimeout = std::chrono::seconds(60);
        // More redirects than this fail.
        int maxRedirects = 10;
        // A body larger than this fails ("... is larger than the N bytes allowed."); -1: no cap.
        qint64 maxBytes = -1;
        // Hears every step of every body; may be empty.
        Progress progress{};
    };

    // An answer held in memory.
    struct Answer
    {
        int status = 0; // the HTTP status of the final answer (after redirects)
        QByteArray body;
        QByteArray contentType; // the Content-Type header as sent
    };

    HttpTransfer();
    explicit HttpTransfer(Options options);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer &) = delete;
    HttpTransfer &operator=(const HttpTransfer &) = delete;

    // Streams the body into `sink`; yields the answer's content type. An HTTP error status
    // (4xx, 5xx) throws like a transport failure, naming the address. Throws QuorError.
    QCoro::Task<QByteArray> get(QString url, Sink sink);

    // The whole body, for small answers (release data, digest files); fails like get().
    QCoro::Task<Answer> fetch(QString url);

    // The whole answer with its status, whatever the status (404, 500, 204, ...); its body is
    // whatever the server sent with it. Throws QuorError only when no whole answer came.
    QCoro::Task<Answer> fetchAnyStatus(QString url, Headers headers = {});

private:
    QCoro::Task<Answer> transfer(QString url, Headers headers, Sink sink, bool statusIsAnswer);

    Options m_options;
    std::unique_ptr<HttpClient> m_client; // made with the first request
};

// The error of a transfer that brought no whole answer, or an HTTP error status where none is
// wanted (a QuorError naming the address), with what went wrong sorted out so that a caller can
// word it for a person: no connection, an unknown host, no answer in time (the stall limit too),
// an HTTP error status, more redirects than allowed (a loop), a body that broke off before the
// length its server announced, or anything else (a refused redirect, a TLS failure ...).
class TransferFailed : public QuorError
{
public:
    enum class Kind { NoConnection, HostNotFound, TimedOut, HttpStatus, TooManyRedirects, BrokenOff, Other };

    TransferFailed(const QString &message, Kind kind, QString url, int status = 0)
        : QuorError(message)
        , m_kind(kind)
        , m_url(std::move(url))
        , m_status(status)
    {
    }
    Kind kind() const { return m_kind; }
    // The address that failed: after redirects, the last one reached.
    const QString &url() const { return m_url; }
    // The HTTP status of a HttpStatus failure; 0 otherwise.
    int status() const { return m_status; }

private:
    Kind m_kind;
    QString m_url;
    int m_status;
};

// The error of a body over Options::maxBytes (a QuorError naming the address and the cap), apart
// so that a caller can word it for what it fetched.
class AnswerTooLarge : public QuorError
{
public:
    AnswerTooLarge(const QString &message, QString url)
        : QuorError(message)
        , m_url(std::move(url))
    {
    }
    // The address asked for.
    const QString &url() const { return m_url; }

private:
    QString m_url;
};
