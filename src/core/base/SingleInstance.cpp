/*
 * Decides at startup whether this process becomes the running instance or passes its addresses to
 * one that already listens. start() first acts as a caller through handOver(), and only when no
 * one is there as a server through listen(). Once listening, the event loop drives the rest:
 * accept() admits a connection, readRequest() reads its single line, answers and emits
 * requested(). Both sides share the channel name and the exact answer line, so a change to either
 * must be made on both.
 */
#include "base/SingleInstance.h"

#include "base/Console.h"
#include "base/Platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {

// Compared as a whole, line break included: any other reply counts as NoAnswer.
const QByteArray answerLine = QByteArrayLiteral("ok\n");

int milliseconds(std::chrono::milliseconds duration)
{
    return static_cast<int>(duration.count());
}

} // namespace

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
    return m_server && m_server->isListening();
}

SingleInstance::Role SingleInstance::start(const QStringList &addresses)
{
    // Two starts at the same moment both find no one there; one of them then gets the channel and
    // the other hands over to it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A second round comes only after listen() found the name in use, when the start that won
        // the race may already answer.
        switch (handOver(addresses)) {
        case Handing::Taken:
            return Role::HandedOver;
        case Handing::NoAnswer:
            consoleLine(QStringLiteral("Another Video Downloader is running but does not answer; starting alone."));
            return Role::First;
        case Handing::NoOneThere:
            break;
        }
        if (listen())
            return Role::First;
        // Only a name in use hints at another instance; after other errors a repeat of the loop
        // has no one new to find.
        if (m_server->serverError() != QAbstractSocket::AddressInUseError)
            break;
    }
    // Still no one answers on a channel that exists: an instance that was killed left it behind.
    if (handOver(addresses) == Handing::Taken)
        return Role::HandedOver;
    QLocalServer::removeServer(m_options.name);
    if (!listen())
        consoleLine(QStringLiteral("Could not listen for later starts: ") + m_server->errorString());
    // First is returned even when listening failed, so isListening() is what tells the two cases
    // apart.
    return Role::First;
}

SingleInstance::Handing SingleInstance::handOver(const QStringList &addresses) const
{
    // Works with blocking waits, since no event loop runs yet. Each wait below gets the full
    // answerTimeout.
    QLocalSocket socket;
    socket.connectToServer(m_options.name);
    if (!socket.waitForConnected(milliseconds(m_options.answerTimeout)))
        return Handing::NoOneThere;
    const QJsonObject request{{QStringLiteral("addresses"), QJsonArray::fromStringList(addresses)}};
    // Compact JSON escapes line breaks inside strings, so the one added here is the only one and
    // marks the request's end.
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QByteArray answer;
    // The answer may come in pieces, such as "o" and then "k\n"; a timeout or a closed connection
    // ends the loop with what has arrived.
    while (!answer.contains('\n') && socket.waitForReadyRead(milliseconds(m_options.answerTimeout)))
        answer += socket.readAll();
    socket.disconnectFromServer();
    return answer == answerLine ? Handing::Taken : Handing::NoAnswer;
}

bool SingleInstance::listen()
{
    // Made once, because start() may call this up to three times and a repeated connect would run
    // accept() more than once per signal.
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Must precede listen(), which creates the channel with these access rights.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    }
    return m_server->listen(m_options.name);
}

void SingleInstance::accept()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const std::optional<qint64> caller = Platform::localPeerUserId(socket->socketDescriptor());
        // Only a known id is compared. If allowedUser is empty, no known id equals it and the call
        // is refused.
        if (caller && caller != m_options.allowedUser) {
            consoleLine(QStringLiteral("Refused a call from user %1 on the instance channel").arg(*caller));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The extra byte lets readRequest() tell a full request from one too long: at 1048577
        // waiting bytes its limit of 1048576 is exceeded.
        socket->setReadBufferSize(maxRequestBytes + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // A caller that says nothing (or never finishes its line) is dropped.
        QTimer::singleShot(m_options.requestTimeout, socket, [socket] { socket->abort(); });
        // Bytes that arrived before readyRead was connected may raise no further signal.
        readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    // An unfinished line stays in the buffer until the next readyRead.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxRequestBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(maxRequestBytes + 1);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // For text that is not a JSON object this yields Undefined, so the isArray() test also covers
    // a wrong top level and a missing key.
    const QJsonValue list = document.object().value(QStringLiteral("addresses"));
    if (error.error != QJsonParseError::NoError || !list.isArray()) {
        consoleLine(QStringLiteral("Ignored an unreadable request on the instance channel"));
        socket->abort();
        return;
    }
    QStringList addresses;
    for (const QJsonValue &address : list.toArray()) {
        // Other elements are skipped without failing the request: ["a", 5] gives just "a".
        if (address.isString())
            addresses << address.toString();
    }
    // Answered before the signal, so the caller does not wait for what the receivers do. Unlike
    // abort(), disconnectFromServer() still sends pending bytes.
    socket->write(answerLine);
    socket->disconnectFromServer();
    Q_EMIT requested(addresses);
}
