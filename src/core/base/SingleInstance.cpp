#include "base/SingleInstance.h"

#include "base/Console.h"
#include "base/Platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#if defined(Q_OS_WIN)
#include <QLocalServer>
#include <QLocalSocket>
#else
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

const QByteArray answerLine = QByteArrayLiteral("ok\n");

QByteArray requestLine(const QStringList &addresses)
{
    const QJsonObject request{{QStringLiteral("addresses"), QJsonArray::fromStringList(addresses)}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

// The addresses of a caller's line, or nothing when it is not a request ("Ignored ..." on the
// console then).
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

bool refused(qintptr descriptor, const std::optional<qint64> &allowedUser)
{
    const std::optional<qint64> caller = Platform::localPeerUserId(descriptor);
    if (caller && caller != allowedUser) {
        consoleLine(QStringLiteral("Refused a call from user %1 on the instance channel").arg(*caller));
        return true;
    }
    return false;
}

} // namespace

#if defined(Q_OS_WIN)

namespace {

int milliseconds(std::chrono::milliseconds duration)
{
    return static_cast<int>(duration.count());
}

} // namespace

// A named pipe, through Qt's local server: its access list admits the user alone.
class SingleInstance::Listener : public QObject
{
public:
    explicit Listener(SingleInstance *instance)
        : QObject(instance)
        , m_instance(instance)
    {
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        connect(&m_server, &QLocalServer::newConnection, this, &Listener::accept);
    }

    Listening listen(const QString &name)
    {
        if (m_server.listen(name))
            return Listening::Yes;
        m_error = m_server.errorString();
        return m_server.serverError() == QAbstractSocket::AddressInUseError ? Listening::InUse : Listening::Failed;
    }
    bool isListening() const { return m_server.isListening(); }
    QString errorString() const { return m_error; }

private:
    void accept()
    {
        const Options &options = m_instance->m_options;
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (refused(socket->socketDescriptor(), options.allowedUser)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            socket->setReadBufferSize(maxRequestBytes + 1);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
            // A caller that says nothing (or never finishes its line) is dropped.
            QTimer::singleShot(options.requestTimeout, socket, [socket] { socket->abort(); });
            read(socket);
        }
    }

    void read(QLocalSocket *socket)
    {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maxRequestBytes)
                socket->abort();
            return;
        }
        const std::optional<QStringList> addresses = addressesIn(socket->readLine(maxRequestBytes + 1));
        if (!addresses) {
            socket->abort();
            return;
        }
        socket->write(answerLine);
        socket->disconnectFromServer();
        Q_EMIT m_instance->requested(*addresses);
    }

    SingleInstance *m_instance;
    QLocalServer m_server;
    QString m_error;
};

SingleInstance::Handing SingleInstance::handOver(const QStringList &addresses) const
{
    QLocalSocket socket;
    socket.connectToServer(m_options.name);
    if (!socket.waitForConnected(milliseconds(m_options.answerTimeout)))
        return Handing::NoOneThere;
    socket.write(requestLine(addresses));
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(milliseconds(m_options.answerTimeout)))
        answer += socket.readAll();
    socket.disconnectFromServer();
    return answer == answerLine ? Handing::Taken : Handing::NoAnswer;
}

void SingleInstance::removeChannel(const QString &name)
{
    QLocalServer::removeServer(name);
}

#else

namespace {

// A socket that is closed with its owner.
class Socket
{
public:
    explicit Socket(int descriptor = -1)
        : m_descriptor(descriptor)
    {
    }
    ~Socket() { reset(); }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    int get() const { return m_descriptor; }
    void reset(int descriptor = -1)
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = descriptor;
    }

private:
    int m_descriptor;
};

// The socket address of a path, or nothing when the path is too long for one.
std::optional<sockaddr_un> socketAddress(const QString &name)
{
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

int newSocket()
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (descriptor >= 0)
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    return descriptor;
}

void setNonBlocking(int descriptor)
{
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
}

// Sends without a SIGPIPE when the other end has gone; true when all of it went.
bool sendAll(int descriptor, const QByteArray &bytes)
{
#if defined(MSG_NOSIGNAL)
    const int flags = MSG_NOSIGNAL;
#else
    const int flags = 0;
#endif
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t step = ::send(descriptor, bytes.constData() + sent, size_t(bytes.size() - sent), flags);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return false;
        sent += step;
    }
    return true;
}

// One caller on the channel, heard until its line ends, it goes quiet for too long, or it sends
// more than a request may hold.
class Caller : public QObject
{
public:
    using Heard = std::function<void(const QStringList &addresses)>;

    Caller(int descriptor, std::chrono::milliseconds timeout, Heard heard, QObject *parent)
        : QObject(parent)
        , m_notifier(descriptor, QSocketNotifier::Read)
        , m_heard(std::move(heard))
    {
        m_socket.reset(descriptor);
        setNonBlocking(descriptor);
        connect(&m_notifier, &QSocketNotifier::activated, this, &Caller::read);
        // A caller that says nothing (or never finishes its line) is dropped.
        QTimer::singleShot(timeout, this, &Caller::drop);
    }

    void read()
    {
        char piece[16384];
        for (;;) {
            const ssize_t size = ::recv(m_socket.get(), piece, sizeof(piece), 0);
            if (size < 0 && errno == EINTR)
                continue;
            if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (size <= 0) // gone, or broken, before the line ended
                return drop();
            m_words.append(piece, size);
            if (m_words.contains('\n') || m_words.size() > maxRequestBytes)
                break;
        }
        const qsizetype end = m_words.indexOf('\n');
        if (end < 0 || end >= maxRequestBytes + 1) {
            if (end >= 0 || m_words.size() > maxRequestBytes)
                drop();
            return;
        }
        const std::optional<QStringList> addresses = addressesIn(m_words.left(end + 1));
        if (!addresses)
            return drop();
        sendAll(m_socket.get(), answerLine);
        const Heard heard = m_heard;
        drop();
        heard(*addresses);
    }

private:
    static constexpr qsizetype maxRequestBytes = SingleInstance::maxRequestBytes;

    void drop()
    {
        m_notifier.setEnabled(false);
        m_socket.reset();
        deleteLater();
    }

    Socket m_socket;
    QSocketNotifier m_notifier;
    Heard m_heard;
    QByteArray m_words;
};

} // namespace

// A Unix socket: the socket file admits its user alone, and each caller's user is checked again.
class SingleInstance::Listener : public QObject
{
public:
    explicit Listener(SingleInstance *instance)
        : QObject(instance)
        , m_instance(instance)
    {
    }

    Listening listen(const QString &name)
    {
        m_notifier.reset();
        m_socket.reset();
        const std::optional<sockaddr_un> address = socketAddress(name);
        if (!address) {
            m_error = QStringLiteral("the channel's path is too long: %1").arg(name);
            return Listening::Failed;
        }
        m_socket.reset(newSocket());
        if (m_socket.get() < 0)
            return failed();
        if (::bind(m_socket.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0) {
            const bool inUse = errno == EADDRINUSE;
            failed();
            return inUse ? Listening::InUse : Listening::Failed;
        }
        // No one can connect before listen(): the file is made the user's alone first.
        if (::chmod(address->sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(m_socket.get(), 16) != 0) {
            failed();
            ::unlink(address->sun_path);
            return Listening::Failed;
        }
        setNonBlocking(m_socket.get());
        m_notifier = std::make_unique<QSocketNotifier>(m_socket.get(), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &Listener::accept);
        m_name = name;
        return Listening::Yes;
    }

    bool isListening() const { return m_notifier != nullptr; }
    QString errorString() const { return m_error; }

    ~Listener() override
    {
        if (isListening())
            ::unlink(QFile::encodeName(m_name).constData());
    }

private:
    Listening failed()
    {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_socket.reset();
        return Listening::Failed;
    }

    void accept()
    {
        const Options &options = m_instance->m_options;
        for (;;) {
            const int descriptor = ::accept(m_socket.get(), nullptr, nullptr);
            if (descriptor < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // none left (EAGAIN), or none to be had now
            }
            ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
            if (refused(descriptor, options.allowedUser)) {
                ::close(descriptor);
                continue;
            }
            QPointer<SingleInstance> instance(m_instance);
            auto *caller = new Caller(
                descriptor, options.requestTimeout,
                [instance](const QStringList &addresses) {
                    if (instance)
                        Q_EMIT instance->requested(addresses);
                },
                this);
            caller->read();
        }
    }

    SingleInstance *m_instance;
    Socket m_socket;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_name;
    QString m_error;
};

SingleInstance::Handing SingleInstance::handOver(const QStringList &addresses) const
{
    const std::optional<sockaddr_un> address = socketAddress(m_options.name);
    const Socket socket(newSocket());
    if (!address || socket.get() < 0)
        return Handing::NoOneThere;
    // Each step waits at most the answer time: connecting (when the running one's queue is full),
    // sending, and each wait for its answer.
    const auto wait = std::max(std::chrono::microseconds(1000),
                               std::chrono::duration_cast<std::chrono::microseconds>(m_options.answerTimeout));
    const timeval limit{static_cast<time_t>(wait.count() / 1000000), static_cast<suseconds_t>(wait.count() % 1000000)};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0)
        return Handing::NoOneThere;
    if (!sendAll(socket.get(), requestLine(addresses)))
        return Handing::NoAnswer;
    QByteArray answer;
    char piece[64];
    while (!answer.contains('\n')) {
        const ssize_t size = ::recv(socket.get(), piece, sizeof(piece), 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            break;
        answer.append(piece, size);
    }
    return answer == answerLine ? Handing::Taken : Handing::NoAnswer;
}

void SingleInstance::removeChannel(const QString &name)
{
    ::unlink(QFile::encodeName(name).constData());
}

#endif

SingleInstance::SingleInstance(QObject *parent)
    : SingleInstance(Options(), parent)
{
}

SingleInstance::SingleInstance(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (m_options.name.isEmpty())
        m_options.name = Platform::instanceChannelName();
    if (!m_options.allowedUser)
        m_options.allowedUser = Platform::currentUserId();
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const
{
    return m_listener && m_listener->isListening();
}

SingleInstance::Listening SingleInstance::listen()
{
    if (!m_listener)
        m_listener = new Listener(this);
    return m_listener->listen(m_options.name);
}

SingleInstance::Role SingleInstance::start(const QStringList &addresses)
{
    // Two starts at the same moment both find no one there; one of them then gets the channel and
    // the other hands over to it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (handOver(addresses)) {
        case Handing::Taken:
            return Role::HandedOver;
        case Handing::NoAnswer:
            consoleLine(QStringLiteral("Another Video Downloader is running but does not answer; starting alone."));
            return Role::First;
        case Handing::NoOneThere:
            break;
        }
        const Listening listening = listen();
        if (listening == Listening::Yes)
            return Role::First;
        if (listening != Listening::InUse)
            break;
    }
    // Still no one answers on a channel that exists: an instance that was killed left it behind.
    if (handOver(addresses) == Handing::Taken)
        return Role::HandedOver;
    removeChannel(m_options.name);
    if (listen() != Listening::Yes)
        consoleLine(QStringLiteral("Could not listen for later starts: ") + m_listener->errorString());
    return Role::First;
}
