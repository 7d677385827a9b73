/*
 * Answers HTTP requests on the loopback interface from a thread of its own, using routes, a
 * fallback handler and a request log that the public methods change from outside. start() runs a
 * ServerThread, which wraps each accepted socket in a Connection; that object collects one
 * request, logs it, picks the answer and sends it at once, throttled or endlessly. FixtureServer,
 * the thread and the connections share one State, and its mutex guards everything in it. Listening
 * flag and port travel separately, handed over through a semaphore. Routes may be set before
 * start(), since State exists from construction.
 */
#include "FixtureServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace testsupport {

namespace {

// What a path is mapped to; kind decides which of the other fields answer() reads. A File route
// keeps only the path on disk, so the content is read afresh for each request.
struct Route
{
    enum class Kind { Canned, File, Redirect };
    Kind kind = Kind::Canned;
    FixtureResponse response;  // Canned
    QString filePath;          // File
    QByteArray contentType;    // File
    qint64 bytesPerSecond = 0; // File
    QByteArray location;       // Redirect
    int status = 302;          // Redirect
};

// Applies only while the blank line that ends the headers has not arrived; a longer unfinished
// head gets a 400.
constexpr qint64 MaxHeaderBytes = 1024 * 1024;
// Compared with the announced Content-Length, so an oversized request is refused before its body
// is collected.
constexpr qint64 MaxBodyBytes = 64 * 1024 * 1024;
constexpr int ThrottleTickMs = 20;
// Above this many unsent bytes in the socket, both the throttled and the endless sender stop
// adding more.
constexpr qint64 MaxQueuedBytes = 64 * 1024;

// The text after the code in the status line. A status not listed still gets a phrase, so a test
// can answer with whatever number it likes.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 410:
        return "Gone";
    case 416:
        return "Range Not Satisfiable";
    case 418:
        return "I'm a teapot";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Used both to find routes and to count requests, so the two agree on what a path matches:
// "/a%20b.mp4" becomes "/a b.mp4".
QByteArray decodedPath(const QByteArray &path)
{
    return QUrl::fromPercentEncoding(path).toUtf8();
}

FixtureResponse notFound()
{
    FixtureResponse response;
    response.status = 404;
    response.contentType = "text/plain";
    response.body = "not found\n";
    return response;
}

} // namespace

// Held by shared_ptr in the server, its thread and each connection. Callers' threads and the
// server thread both touch it, so take the mutex for every access to the other members.
struct FixtureServer::State
{
    mutable QMutex mutex;
    QMap<QByteArray, Route> routes;
    std::function<FixtureResponse(const FixtureRequest &)> handler;
    QList<FixtureRequest> log;
};

namespace {

// One accepted connection: reads one request, writes one answer, closes.
// Lives in the server thread; deletes itself when the socket is gone.
class Connection : public QObject
{
public:
    Connection(QTcpSocket *socket, std::shared_ptr<FixtureServer::State> state, QObject *parent)
        : QObject(parent)
        , m_socket(socket)
        , m_state(std::move(state))
    {
        // The socket arrives as a child of the QTcpServer; taking it over makes it die together
        // with this object.
        m_socket->setParent(this);
        m_timer.setInterval(ThrottleTickMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { sendThrottled(); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            m_timer.stop();
            deleteLater();
        });
        // Errors that leave the socket in another state are ignored here; the disconnected signal
        // then does the cleanup. If both signals arrive, the second deleteLater() changes nothing.
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
            // e.g. the client went away mid-body
            if (m_socket->state() == QAbstractSocket::UnconnectedState) {
                m_timer.stop();
                deleteLater();
            }
        });
        // The client may have gone before the signals were connected, and disconnected would then
        // not be emitted again.
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            deleteLater();
            return;
        }
        // Bytes that came in before readyRead was connected may not be announced again, so look at
        // them now.
        if (m_socket->bytesAvailable() > 0)
            onReadyRead();
    }

private:
    // Runs for each batch of incoming bytes and parses the buffer from the start until head and
    // body are complete. Nothing but m_buffer is kept between calls, so a request split at any
    // point gives the same result.
    void onReadyRead()
    {
        if (m_answered) {
            m_socket->readAll(); // one request per connection; ignore anything after it
            return;
        }
        m_buffer += m_socket->readAll();
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (m_buffer.size() > MaxHeaderBytes)
                answerBadRequest();
            return;
        }

        FixtureRequest request;
        // Splitting at the newline leaves a carriage return on each line, which trimmed() removes
        // below.
        const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() < 2) {
            answerBadRequest();
            return;
        }
        request.method = requestLine.at(0).toUpper();
        QByteArray target = requestLine.at(1);
        if (target.startsWith("http://") || target.startsWith("https://")) {
            const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
            target = slash < 0 ? QByteArray("/") : target.mid(slash);
        }
        const qsizetype hash = target.indexOf('#');
        if (hash >= 0)
            target.truncate(hash);
        const qsizetype question = target.indexOf('?');
        request.path = question < 0 ? target : target.left(question);
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);

        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // Skips lines with no colon or with nothing before it.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // The joined value is what later code sees: two Content-Length lines of 5 become "5,
            // 5", which is not a number and ends in a 400.
            if (request.headers.contains(name))
                request.headers[name] += ", " + value;
            else
                request.headers.insert(name, value);
        }

        bool lengthOk = true;
        const qint64 contentLength = request.headers.contains("content-length")
            ? request.headers.value("content-length").toLongLong(&lengthOk)
            : 0;
        if (!lengthOk || contentLength < 0 || contentLength > MaxBodyBytes) {
            answerBadRequest();
            return;
        }
        // Skips the four bytes of the blank-line separator.
        const qint64 bodyStart = headerEnd + 4;
        if (m_buffer.size() - bodyStart < contentLength)
            return; // wait for the rest of the body
        request.body = m_buffer.mid(bodyStart, contentLength);
        m_buffer.clear();
        // Set before answering, so bytes that arrive during a slow answer are dropped instead of
        // being parsed as a second request.
        m_answered = true;
        answer(request);
    }

    // Ends the connection without going through answer(), so a malformed request never appears in
    // the log.
    void answerBadRequest()
    {
        m_answered = true;
        m_buffer.clear();
        FixtureResponse response;
        response.status = 400;
        response.contentType = "text/plain";
        response.body = "bad request\n";
        send(response, false);
    }

    // Logs the request, chooses its answer and sends it. The order is route by path as sent, route
    // by decoded path, handler, then 404.
    void answer(const FixtureRequest &request)
    {
        const QByteArray decoded = decodedPath(request.path);
        Route route;
        bool routed = false;
        std::function<FixtureResponse(const FixtureRequest &)> handler;
        {
            // Route and handler are copied out under the lock and used after it is released. The
            // handler can therefore call setResponse() or requests() itself without deadlocking on
            // this non-recursive mutex, and slow file reads do not block the test thread. Logging
            // comes before answering, so a client that has its answer finds its request in the
            // log.
            QMutexLocker lock(&m_state->mutex);
            m_state->log.append(request);
            auto it = m_state->routes.constFind(request.path);
            if (it == m_state->routes.constEnd())
                it = m_state->routes.constFind(decoded);
            if (it != m_state->routes.constEnd()) {
                route = it.value();
                routed = true;
            } else {
                handler = m_state->handler;
            }
        }

        FixtureResponse response;
        if (routed) {
            switch (route.kind) {
            case Route::Kind::Canned:
                response = route.response;
                break;
            case Route::Kind::File: {
                QFile file(route.filePath);
                if (!file.open(QIODevice::ReadOnly)) {
                    response = notFound();
                    break;
                }
                // The whole file is loaded even for a small range; rangeResponse() cuts out the
                // part asked for.
                response = rangeResponse(request, file.readAll(), route.contentType);
                response.bytesPerSecond = route.bytesPerSecond;
                break;
            }
            case Route::Kind::Redirect:
                response.status = route.status;
                response.contentType = "text/plain";
                response.body = "redirect to " + route.location + "\n";
                response.headers.emplaceBack("Location", route.location);
                break;
            }
        } else if (handler) {
            response = handler(request);
        } else {
            response = notFound();
        }
        // HEAD is handled here for every kind of answer, so handlers can build the same response
        // as for GET.
        send(response, request.method == "HEAD");
    }

    // Writes the head, then chooses one of three ways to send the body: endless, all at once, or
    // by timer. A header given in response.headers replaces the generated one of the same name,
    // whatever its case.
    void send(const FixtureResponse &response, bool headOnly)
    {
        auto hasHeader = [&response](const QByteArray &name) {
            return std::any_of(response.headers.cbegin(), response.headers.cend(),
                               [&name](const QPair<QByteArray, QByteArray> &h) {
                                   return h.first.compare(name, Qt::CaseInsensitive) == 0;
                               });
        };

        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        if (!hasHeader("Content-Type") && !response.contentType.isEmpty())
            head += "Content-Type: " + response.contentType + "\r\n";
        // Uses the full body size, even for HEAD or when dropAfterBytes cuts the body short. With
        // a body of 1000 bytes and dropAfterBytes 300, the client is promised 1000, gets 300 and
        // sees a broken transfer.
        if (response.sendContentLength && !response.endless && !hasHeader("Content-Length"))
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (!hasHeader("Connection"))
            head += "Connection: close\r\n";
        for (const auto &header : response.headers)
            head += header.first + ": " + header.second + "\r\n";
        head += "\r\n";
        m_socket->write(head);

        m_body = headOnly ? QByteArray() : response.body;
        m_limit = m_body.size();
        // Zero is a valid limit and sends the head alone; the default of -1 leaves the body whole.
        if (response.dropAfterBytes >= 0)
            m_limit = std::min<qint64>(m_limit, response.dropAfterBytes);
        m_sent = 0;

        // An empty body has to be excluded: sendEndless() would write nothing, the queue would
        // never fill and its loop would not end. A HEAD request takes the plain path below for the
        // same reason.
        if (response.endless && m_limit > 0) {
            // More goes out each time the queue runs low, as fast as the client reads.
            connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { sendEndless(); });
            sendEndless();
            return;
        }
        if (response.bytesPerSecond <= 0 || m_limit == 0) {
            m_socket->write(m_body.constData(), m_limit);
            m_sent = m_limit;
            m_socket->disconnectFromHost(); // flushes what is queued, then closes
            return;
        }
        m_bytesPerSecond = response.bytesPerSecond;
        m_clock.start();
        m_timer.start();
    }

    // Queues complete copies of the body until the limit is reached, so the queue can exceed it by
    // up to one copy.
    void sendEndless()
    {
        while (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() < MaxQueuedBytes)
            m_socket->write(m_body.constData(), m_limit);
    }

    // One timer tick: sends what the elapsed time allows, and closes after the last byte.
    void sendThrottled()
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            m_timer.stop();
            return;
        }
        // A client that stopped reading must not make us queue the whole body.
        if (m_socket->bytesToWrite() > MaxQueuedBytes)
            return;
        // The total that should be out by now, counted from the start so that late ticks do not
        // lower the average rate. At 100000 bytes per second, 2000 bytes are due after 20 ms.
        const qint64 due = m_bytesPerSecond * m_clock.elapsed() / 1000;
        // After a stall, catch up at no more than twice the rate, in small chunks.
        const qint64 chunkCap = std::max<qint64>(1, m_bytesPerSecond * 2 * ThrottleTickMs / 1000);
        const qint64 chunk = std::min({due - m_sent, chunkCap, m_limit - m_sent});
        // Nothing may be due yet at a low rate; the next tick tries again.
        if (chunk > 0) {
            m_socket->write(m_body.constData() + m_sent, chunk);
            m_sent += chunk;
        }
        if (m_sent >= m_limit) {
            m_timer.stop();
            m_socket->disconnectFromHost();
        }
    }

    QTcpSocket *m_socket;
    std::shared_ptr<FixtureServer::State> m_state;
    QByteArray m_buffer;
    bool m_answered = false;
    QByteArray m_body;
    // How many bytes of m_body to send; smaller than its size when dropAfterBytes applies.
    qint64 m_limit = 0;
    // Bytes handed to the socket so far, which the client need not have received yet.
    qint64 m_sent = 0;
    qint64 m_bytesPerSecond = 0;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

// Runs the listening socket and its event loop. The starter must acquire ready before reading
// listening or port; run() writes both before it releases the semaphore, on success and on
// failure.
class ServerThread : public QThread
{
public:
    explicit ServerThread(std::shared_ptr<FixtureServer::State> state)
        : m_state(std::move(state))
    {
    }

    QSemaphore ready;
    bool listening = false;
    quint16 port = 0;

protected:
    void run() override
    {
        // Everything created here belongs to this thread and is destroyed when exec() returns.
        QTcpServer server;
        // One signal can stand for several waiting clients, hence the loop. With the server as
        // parent, connections still open are destroyed along with it when run() ends.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                new Connection(socket, m_state, &server);
        });
        // Port 0 lets the system pick a free one, so servers in parallel tests do not collide.
        listening = server.listen(QHostAddress::LocalHost, 0);
        port = listening ? server.serverPort() : 0;
        if (!listening) {
            ready.release();
            return;
        }
        // Release only once the event loop runs, so a quit() that follows cannot be missed.
        QMetaObject::invokeMethod(
            &server, [this] { ready.release(); }, Qt::QueuedConnection);
        exec();
    }

private:
    std::shared_ptr<FixtureServer::State> m_state;
};

} // namespace

// Turns a Range header into a slice of content. A header it cannot parse is ignored and gives the
// full 200 answer; only a well-formed range with nothing to deliver gives 416.
FixtureResponse rangeResponse(const FixtureRequest &request, const QByteArray &content, const QByteArray &contentType)
{
    FixtureResponse response;
    response.contentType = contentType;
    response.headers.emplaceBack("Accept-Ranges", "bytes");
    response.body = content;

    const QByteArray range = request.headers.value("range").trimmed();
    if (!range.startsWith("bytes=") || range.contains(','))
        return response; // no range, or several ranges: the whole content
    const QByteArray byteRange = range.mid(6).trimmed();
    const qsizetype dash = byteRange.indexOf('-');
    if (dash < 0)
        return response;
    const QByteArray first = byteRange.left(dash).trimmed();
    const QByteArray last = byteRange.mid(dash + 1).trimmed();
    const qint64 size = content.size();

    qint64 start = 0;
    // Inclusive, as in the header: for 1000 bytes, "bytes=200-" keeps this 999 and yields 800
    // bytes.
    qint64 end = size - 1;
    bool ok = true;
    if (first.isEmpty()) {
        const qint64 suffix = last.toLongLong(&ok);
        if (!ok || suffix < 0)
            return response;
        // The last `suffix` bytes; a zero suffix or an empty content cannot be satisfied.
        start = suffix == 0 ? size : std::max<qint64>(0, size - suffix);
    } else {
        start = first.toLongLong(&ok);
        if (!ok || start < 0)
            return response;
        if (!last.isEmpty()) {
            const qint64 lastByte = last.toLongLong(&ok);
            if (!ok || lastByte < start)
                return response; // invalid: ignore the header
            // An end beyond the content is cut back: "bytes=990-2000" of 1000 bytes gives 990-999,
            // ten bytes.
            end = std::min(lastByte, size - 1);
        }
    }

    if (start >= size) {
        response.status = 416;
        response.body.clear();
        response.headers.emplaceBack("Content-Range", "bytes */" + QByteArray::number(size));
        return response;
    }
    response.status = 206;
    response.body = content.mid(start, end - start + 1);
    response.headers.emplaceBack("Content-Range",
                                 "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) + '/'
                                     + QByteArray::number(size));
    return response;
}

FixtureServer::FixtureServer(QObject *parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
}

// quit() ends the event loop, and wait() lets run() destroy its sockets in their own thread first;
// a QThread must not be deleted while running. A handler still at work delays this until it
// returns.
FixtureServer::~FixtureServer()
{
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

// Blocks until the thread has either failed to listen or entered its event loop. m_thread is set
// only on success, so a failed start can be tried again.
bool FixtureServer::start()
{
    if (m_thread)
        return true;
    auto *thread = new ServerThread(m_state);
    thread->start();
    thread->ready.acquire();
    if (!thread->listening) {
        // run() returns right after reporting the failure, so this wait is short, but the thread
        // must have finished before it is deleted.
        thread->wait();
        delete thread;
        return false;
    }
    m_port = thread->port;
    m_thread = thread;
    return true;
}

// Zero until start() has succeeded.
quint16 FixtureServer::port() const
{
    return m_port;
}

QString FixtureServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Adds the leading slash when it is missing, so "clip.mp4" and "/clip.mp4" give the same URL.
QString FixtureServer::url(const QString &pathAndQuery) const
{
    if (pathAndQuery.startsWith(u'/'))
        return baseUrl() + pathAndQuery;
    return baseUrl() + u'/' + pathAndQuery;
}

// Takes effect from the next request; a connection already answering keeps the copy of the route
// it took. The same holds for the other calls that change routes.
void FixtureServer::setResponse(const QString &path, const FixtureResponse &response)
{
    Route route;
    route.kind = Route::Kind::Canned;
    route.response = response;
    QMutexLocker lock(&m_state->mutex);
    m_state->routes.insert(path.toUtf8(), route);
}

void FixtureServer::serveFile(const QString &path, const QString &filePath, const QByteArray &contentType,
                              qint64 bytesPerSecond)
{
    Route route;
    route.kind = Route::Kind::File;
    route.filePath = filePath;
    route.contentType = contentType;
    route.bytesPerSecond = bytesPerSecond;
    QMutexLocker lock(&m_state->mutex);
    m_state->routes.insert(path.toUtf8(), route);
}

void FixtureServer::setRedirect(const QString &from, const QString &to, int status)
{
    Route route;
    route.kind = Route::Kind::Redirect;
    route.location = to.toUtf8();
    route.status = status;
    QMutexLocker lock(&m_state->mutex);
    m_state->routes.insert(from.toUtf8(), route);
}

void FixtureServer::removeRoute(const QString &path)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->routes.remove(path.toUtf8());
}

// An empty function brings back the 404 for paths without a route.
void FixtureServer::setHandler(std::function<FixtureResponse(const FixtureRequest &)> handler)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->handler = std::move(handler);
}

QList<FixtureRequest> FixtureServer::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->log;
}

// Each logged request counts at most once, even if both forms match. "/a b" and "/a%20b" both
// count a request sent as "/a%20b"; the query plays no part.
int FixtureServer::requestCount(const QString &path) const
{
    const QByteArray wanted = path.toUtf8();
    QMutexLocker lock(&m_state->mutex);
    return int(std::count_if(m_state->log.cbegin(), m_state->log.cend(), [&wanted](const FixtureRequest &request) {
        return request.path == wanted || decodedPath(request.path) == wanted;
    }));
}

// Empties the log only; routes and handler stay, so a test can count afresh between steps.
void FixtureServer::clearRequests()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->log.clear();
}

} // namespace testsupport
