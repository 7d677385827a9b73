#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

// The limits of one transfer.
struct TransferLimits
{
    std::chrono::milliseconds stallTimeout = std::chrono::seconds(60);
    int maxRedirects = 10;
};

// One HTTP GET under the limits that every fetch of the tools shares: redirects are followed up
// to a cap (never from HTTPS down to HTTP), and a transfer that brings no data for the stall time
// is given up with an error instead of hanging.
class HttpTransfer
{
public:
    // A body held in memory, with the content type it came with.
    struct Answer
    {
        QByteArray body;
        QByteArray contentType;
    };

    // Takes each piece of the body as it arrives. Throwing ends the transfer with that error.
    using Sink = std::function<void(const QByteArray &piece)>;

    explicit HttpTransfer(QNetworkAccessManager &network, TransferLimits limits = {});

    // Streams the body into `sink`; yields the response's content type. Throws QuorError.
    QCoro::Task<QByteArray> get(QString url, Sink sink);

    // For small answers (release data, digest files): the whole body, refused beyond `maxBytes`.
    QCoro::Task<Answer> fetch(QString url, qint64 maxBytes);

private:
    QNetworkAccessManager &m_network;
    TransferLimits m_limits;
};
