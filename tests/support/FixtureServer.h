#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class QThread;

namespace testsupport {

// (Members have default initializers so designated initializers such as
// FixtureResponse{.status = 404} compile without -Wmissing-field-initializers warnings.)

// One request as the server saw it.
struct FixtureRequest
{
    QByteArray method{};                    // "GET", "HEAD", "POST", ...
    QByteArray path{};                      // as sent, without the query, e.g. "/media/a%20b.mp4"
    QByteArray query{};                     // after '?', without it; empty when there is none
    QMap<QByteArray, QByteArray> headers{}; // names lower-case; repeated headers joined with ", "
    QByteArray body{};
};

// What the server answers.
struct FixtureResponse
{
    int status = 200;
    QByteArray contentType = "application/octet-stream";
    QByteArray body{};
    QList<QPair<QByteArray, QByteArray>> headers{}; // extra headers, e.g. Location
    bool sendContentLength = true;                  // false: no Content-Length, the close ends the body
    qint64 bytesPerSecond = 0;                      // >0: the body is sent slowly, in small timed chunks
    qint64 dropAfterBytes = -1;                     // >=0: close the connection after that many body bytes
    bool endless = false;                           // true: the body repeats (no Content-Length) until the client goes
};

// Answers `request` with `content`, honouring a single "Range: bytes=N-", "bytes=N-M" or
// "bytes=-N" header: 206 with Content-Range, 416 when the range starts past the end,
// otherwise 200 with the whole content. Always sends "Accept-Ranges: bytes".
// Handlers can use it to build resumable answers (and then set dropAfterBytes, say).
FixtureResponse rangeResponse(const FixtureRequest &request, const QByteArray &content, const QByteArray &contentType);

// An HTTP/1.1 server on 127.0.0.1 (a free port) that serves from its own thread, so the
// test thread may block (QProcess::waitForFinished, a nested event loop, ...) while a
// client fetches from it. Every connection gets one answer and "Connection: close".
// Configuration calls may be made at any time from any thread.
class FixtureServer : public QObject
{
public:
    explicit FixtureServer(QObject *parent = nullptr);
    ~FixtureServer() override; // stops serving and joins the thread

    // Listens on 127.0.0.1 and starts the thread. Returns false if listening failed.
    // Calling it again while running just returns true.
    bool start();

    quint16 port() const;
    QString baseUrl() const;                        // "http://127.0.0.1:PORT"
    QString url(const QString &pathAndQuery) const; // baseUrl() + pathAndQuery

    // Routes match the request path exactly (as sent, or percent-decoded); the query is ignored.
    // A later call for the same path replaces the earlier route.
    void setResponse(const QString &path, const FixtureResponse &response);
    // Serves the file as it is on disk at request time (404 when it is missing), with
    // Range (206) and HEAD support, optionally throttled.
    void serveFile(const QString &path, const QString &filePath, const QByteArray &contentType,
                   qint64 bytesPerSecond = 0);
    // `to` goes into Location as given (a path or an absolute URL).
    void setRedirect(const QString &from, const QString &to, int status = 302);
    // Removes the route for `path` (it then falls through to the handler).
    void removeRoute(const QString &path);
    // Called, in the server thread, for requests no route matches. Default: 404.
    void setHandler(std::function<FixtureResponse(const FixtureRequest &)> handler);

    QList<FixtureRequest> requests() const;      // copy of the log, oldest first
    int requestCount(const QString &path) const; // requests for that path (as sent or decoded)
    void clearRequests();

    struct State;

private:
    std::shared_ptr<State> m_state;
    QThread *m_thread = nullptr;
    quint16 m_port = 0;
};

} // namespace testsupport
