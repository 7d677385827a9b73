#include "update/InstallerDownload.h"

#include "net/HttpTransfer.h"
#include "net/VerifiedDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// A network access manager that passes the download progress of every reply it makes on to a
// report, so a transfer that only hands out the body's pieces can still drive a progress bar.
class ReportingNetwork : public QNetworkAccessManager
{
public:
    explicit ReportingNetwork(DownloadProgressReport report)
        : m_report(std::move(report))
    {
    }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
        if (m_report)
            connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
                // The total is what the server announced. Without a content length Qt still
                // reports the received bytes as the total at the end; that was never expected.
                const bool announced = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
                m_report(received, announced ? total : -1);
            });
        return reply;
    }

private:
    DownloadProgressReport m_report;
};

} // namespace

QCoro::Task<> downloadInstaller(QString url, QString destination, QString expectedSha256,
                                DownloadProgressReport report, std::chrono::milliseconds stallTimeout)
{
    ReportingNetwork network(std::move(report));
    HttpTransfer transfer(network, {stallTimeout, TransferLimits().maxRedirects});
    co_await downloadVerified(transfer, url, destination, expectedSha256);
}
