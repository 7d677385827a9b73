/*
 * Accepts local connections and writes fixed bytes once a request's header has ended, never
 * closing the socket itself.
 */
#include "SilentServer.h"

#include <QTcpSocket>

namespace testsupport {

SilentServer::SilentServer(QByteArray opening, QObject *parent)
    : QObject(parent)
    , m_opening(std::move(opening))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto *request = new QByteArray;
            connect(socket, &QObject::destroyed, socket, [request] { delete request; });
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                // Looked up before appending, so the opening goes out once per connection, even
                // when the blank line arrives split over two reads.
                const bool complete = request->contains("\r\n\r\n");
                *request += socket->readAll();
                if (!complete && request->contains("\r\n\r\n"))
                    socket->write(m_opening);
            });
        }
    });
    // No port is given, so the system picks a free one.
    m_server.listen(QHostAddress::LocalHost);
}

QString SilentServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

} // namespace testsupport
