// What runs HttpTransfer's requests: Qt's HTTP client behind an interface that needs nothing of Qt
// Network, so that the program starts without it.
#pragma once

#include "net/HttpTransfer.h"

#include <memory>

// Qt Network, with the proxy and Kerberos libraries it brings, is a dozen shared libraries that
// every start would load, for requests that come, if at all, after the window shows. On Linux the
// client therefore lives in a module of its own ("libquor-network.so", in the program's private
// library folder) that the first request loads; it stays loaded for the rest of the run. The
// Windows build links it.
class HttpClient
{
public:
    virtual ~HttpClient() = default;

    // One GET of `url` under `options`, as HttpTransfer describes it: pieces of the body go to
    // `sink`; with `statusIsAnswer` every HTTP status is an answer, otherwise 4xx and 5xx throw.
    // Throws TransferFailed, AnswerTooLarge or QuorError. Transfers may run side by side.
    virtual QCoro::Task<HttpTransfer::Answer> transfer(QString url, HttpTransfer::Headers headers,
                                                       HttpTransfer::Sink sink, bool statusIsAnswer,
                                                       HttpTransfer::Options options) = 0;
};

// The value of a header in an answer reached through redirects, from what Qt's reply holds (`held`)
// and what a redirect's late update had left in it (`stale`, empty when there was none). Qt 6.4 at
// times applies a redirect's headers once more after it has followed the redirect, and then merges
// the next answer's headers into them: a Content-Length of "20, 7" where the answer sent "7", or "20"
// where it sent none.
inline QByteArray answerHeaderValue(const QByteArray &held, const QByteArray &stale)
{
    if (stale.isEmpty())
        return held;
    if (held == stale)
        return QByteArray();
    const QByteArray merged = stale + ", ";
    return held.startsWith(merged) ? held.mid(merged.size()) : held;
}

// A new client. Loads the module the first time; throws QuorError when it cannot be loaded.
std::unique_ptr<HttpClient> makeHttpClient();

// The module's one entry point: a new client, owned by the caller. Reached through makeHttpClient().
extern "C" HttpClient *quorMakeHttpClient();
