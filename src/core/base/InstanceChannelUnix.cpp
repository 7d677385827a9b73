// The instance channel on Unix: a Unix socket. The socket file admits its user alone, and each
// caller's user is checked again (Platform::localPeerUserId) before a word of it is read.

#include "base/InstanceChannel.h"

#include "base/Console.h"
#include "base/InstanceMessage.h"
#include "base/Platform.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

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
    // A copy would close the same descriptor a second time, when its number may already belong to
    // something else.
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    int get() const { return m_descriptor; }
    // Closes the descriptor held so far before it takes over the new one; without an argument it
    // is left empty (-1), so a second reset() does nothing.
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
    // The path must leave room for a closing zero byte, which the zeroed array supplies: where
    // sun_path holds 108 bytes, 107 pass and 108 are refused.
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

// Returns -1 on failure, with errno still that of socket(), which listen() reports. Close-on-exec
// keeps programs started later from inheriting the socket and holding it open.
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

// True means the caller is to be closed unheard. Where the system names no caller (nullopt), the
// check lets it through and the socket file's mode decides. A known caller is refused when no
// allowed user is set, since a value never equals an empty optional.
bool refused(int descriptor, const std::optional<qint64> &allowedUser)
{
    const std::optional<qint64> caller = Platform::localPeerUserId(descriptor);
    if (caller && caller != allowedUser) {
        consoleLine(QStringLiteral("Refused a call from user %1 on the instance channel").arg(*caller));
        return true;
    }
    return false;
}

// One caller on the channel, heard until its line ends, it goes quiet for too long, or it sends
// more than a request may hold.
class Caller : public QObject
{
public:
    Caller(int descriptor, std::chrono::milliseconds timeout, InstanceChannel *channel)
        : QObject(channel)
        , m_notifier(descriptor, QSocketNotifier::Read)
        , m_channel(channel)
    {
        m_socket.reset(descriptor);
        setNonBlocking(descriptor);
        connect(&m_notifier, &QSocketNotifier::activated, this, &Caller::read);
        // A caller that says nothing (or never finishes its line) is dropped.
        QTimer::singleShot(timeout, this, &Caller::drop);
    }

    // Reads until the socket is empty, a newline has come or the limit is passed, and judges all
    // words since the first byte. The notifier calls it again when more arrive, so a request may
    // come in several pieces.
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
            if (m_words.contains('\n') || m_words.size() > InstanceMessage::maxRequestBytes)
                break;
        }
        const InstanceMessage::Reading reading = InstanceMessage::read(m_words);
        if (reading.status == InstanceMessage::Reading::Status::Incomplete)
            return;
        if (reading.status == InstanceMessage::Reading::Status::Bad)
            return drop();
        // The answer is sent before the signal, so the later start need not wait for what the
        // receivers do. Whether it arrived is not checked: the request counts either way.
        sendAll(m_socket.get(), InstanceMessage::answer());
        // drop() closes the connection before the signal goes out, and only local variables are
        // used after it: a receiver may delete the channel, and this caller with it.
        const QPointer<InstanceChannel> channel = m_channel;
        drop();
        if (channel)
            Q_EMIT channel->requested(reading.addresses);
    }

private:
    // The notifier is turned off before its descriptor is closed, since the number may be given to
    // another socket at once. deleteLater() lets read() finish first; until then the timer may
    // call this again, which changes nothing.
    void drop()
    {
        m_notifier.setEnabled(false);
        m_socket.reset();
        deleteLater();
    }

    Socket m_socket;
    QSocketNotifier m_notifier;
    QPointer<InstanceChannel> m_channel;
    QByteArray m_words;
};

} // namespace

struct InstanceChannel::Listener
{
    Socket socket;
    std::unique_ptr<QSocketNotifier> notifier;
    QString name;

    // Removes the socket file only after a listen() that succeeded, which is when a notifier
    // exists; a name that another instance holds is left alone.
    ~Listener()
    {
        if (notifier)
            ::unlink(QFile::encodeName(name).constData());
    }
};

InstanceChannel::InstanceChannel(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_listener(std::make_unique<Listener>())
{
}

// Defined here because unique_ptr can destroy a Listener only where the type is complete.
InstanceChannel::~InstanceChannel() = default;

InstanceChannel::Listening InstanceChannel::listen(const QString &name)
{
    Listener &listener = *m_listener;
    listener.notifier.reset();
    listener.socket.reset();
    // Reads errno first, since closing the socket may change it.
    const auto failed = [this, &listener] {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        listener.socket.reset();
        return Listening::Failed;
    };
    const std::optional<sockaddr_un> address = socketAddress(name);
    if (!address) {
        m_error = QStringLiteral("the channel's path is too long: %1").arg(name);
        return Listening::Failed;
    }
    listener.socket.reset(newSocket());
    if (listener.socket.get() < 0)
        return failed();
    if (::bind(listener.socket.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0) {
        // Kept before failed() closes the socket. A socket file left by a killed instance gives
        // EADDRINUSE as well, since bind() does not replace a file.
        const bool inUse = errno == EADDRINUSE;
        failed();
        return inUse ? Listening::InUse : Listening::Failed;
    }
    // No one can connect before listen(): the file is made the user's alone first.
    if (::chmod(address->sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(listener.socket.get(), 16) != 0) {
        failed();
        ::unlink(address->sun_path);
        return Listening::Failed;
    }
    // accept() loops until no call is waiting; on a blocking socket its last round would stall the
    // event loop.
    setNonBlocking(listener.socket.get());
    // Made last: its presence is what isListening() reports and what lets ~Listener() remove the
    // file.
    listener.notifier = std::make_unique<QSocketNotifier>(listener.socket.get(), QSocketNotifier::Read);
    connect(listener.notifier.get(), &QSocketNotifier::activated, this, &InstanceChannel::accept);
    listener.name = name;
    return Listening::Yes;
}

bool InstanceChannel::isListening() const
{
    return m_listener->notifier != nullptr;
}

QString InstanceChannel::errorString() const
{
    return m_error;
}

void InstanceChannel::accept()
{
    for (;;) {
        const int descriptor = ::accept(m_listener->socket.get(), nullptr, nullptr);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // none left (EAGAIN), or none to be had now
        }
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        if (refused(descriptor, m_options.allowedUser)) {
            ::close(descriptor);
            continue;
        }
        auto *caller = new Caller(descriptor, m_options.requestTimeout, this);
        caller->read();
    }
}

InstanceChannel::Handing InstanceChannel::handOver(const QString &name, const QStringList &addresses,
                                                   std::chrono::milliseconds timeout)
{
    const std::optional<sockaddr_un> address = socketAddress(name);
    const Socket socket(newSocket());
    if (!address || socket.get() < 0)
        return Handing::NoOneThere;
    // Each step waits at most the answer time: connecting (when the running one's queue is full),
    // sending, and each wait for its answer.
    const auto wait =
        std::max(std::chrono::microseconds(1000), std::chrono::duration_cast<std::chrono::microseconds>(timeout));
    // The wait is at least one millisecond, because a zero timeval would mean no limit at all.
    // 1500 ms becomes 1500000 microseconds, so 1 second and 500000 microseconds.
    const timeval limit{static_cast<time_t>(wait.count() / 1000000), static_cast<suseconds_t>(wait.count() % 1000000)};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0)
        return Handing::NoOneThere;
    if (!sendAll(socket.get(), InstanceMessage::request(addresses)))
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
    // Only the exact answer counts: a cut-off "ok" or extra bytes after the newline give NoAnswer.
    return answer == InstanceMessage::answer() ? Handing::Taken : Handing::NoAnswer;
}

void InstanceChannel::remove(const QString &name)
{
    ::unlink(QFile::encodeName(name).constData());
}
