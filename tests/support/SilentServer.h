#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace testsupport {

// A server on 127.0.0.1 that answers every request with the same opening bytes (possibly none)
// and then falls silent, keeping the connection open: a stalled transfer as a client sees it.
// Serves from the thread it lives in, through that thread's event loop.
class SilentServer : public QObject
{
public:
    explicit SilentServer(QByteArray opening, QObject *parent = nullptr);
    bool isListening() const { return m_server.isListening(); }
    QString url(const QString &path) const; // "http://127.0.0.1:PORT" + path

private:
    QTcpServer m_server;
    QByteArray m_opening;
};

} // namespace testsupport
