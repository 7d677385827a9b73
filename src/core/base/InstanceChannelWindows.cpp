// The instance channel on Windows: a named pipe, through Qt's local server. Its access list admits
// the user alone; the system tells no caller's user here (Platform::localPeerUserId), so that list
// is the whole check.

#include "base/InstanceChannel.h"

#include "base/InstanceMessage.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <utility>

namespace {

int milliseconds(std::chrono::milliseconds duration)
{
    return static_cast<int>(duration.count());
}

// Answers the caller once its request is whole; drops it when what it sent is not one. Its words
// wait in the socket's buffer, which holds one byte more than a request may.
void hear(InstanceChannel *channel, QLocalSocket *socket)
{
    const QByteArray words = socket->peek(socket->bytesAvailable());
    const InstanceMessage::Reading reading = InstanceMessage::read(words);
    if (reading.status == InstanceMessage::Reading::Status::Incomplete)
        return;
    if (reading.status == InstanceMessage::Reading::Status::Bad) {
        socket->abort();
        return;
    }
    socket->skip(words.indexOf('\n') + 1); // the request line is taken
    socket->write(InstanceMessage::answer());
    socket->disconnectFromServer();
    Q_EMIT channel->requested(reading.addresses);
}

} // namespace

struct InstanceChannel::Listener
{
    QLocalServer server;
};

InstanceChannel::InstanceChannel(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_listener(std::make_unique<Listener>())
{
    m_listener->server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_listener->server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() = default;

InstanceChannel::Listening InstanceChannel::listen(const QString &name)
{
    QLocalServer &server = m_listener->server;
    if (server.listen(name))
        return Listening::Yes;
    m_error = server.errorString();
    return server.serverError() == QAbstractSocket::AddressInUseError ? Listening::InUse : Listening::Failed;
}

bool InstanceChannel::isListening() const
{
    return m_listener->server.isListening();
}

QString InstanceChannel::errorString() const
{
    return m_error;
}

void InstanceChannel::accept()
{
    while (QLocalSocket *socket = m_listener->server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->setReadBufferSize(InstanceMessage::maxRequestBytes + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { hear(this, socket); });
        // A caller that says nothing (or never finishes its line) is dropped.
        QTimer::singleShot(m_options.requestTimeout, socket, [socket] { socket->abort(); });
        hear(this, socket);
    }
}

InstanceChannel::Handing InstanceChannel::handOver(const QString &name, const QStringList &addresses,
                                                   std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(milliseconds(timeout)))
        return Handing::NoOneThere;
    socket.write(InstanceMessage::request(addresses));
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(milliseconds(timeout)))
        answer += socket.readAll();
    socket.disconnectFromServer();
    return answer == InstanceMessage::answer() ? Handing::Taken : Handing::NoAnswer;
}

void InstanceChannel::remove(const QString &name)
{
    QLocalServer::removeServer(name);
}
