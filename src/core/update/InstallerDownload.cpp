// The update's installer download: a verified download with a progress report.

#include "update/InstallerDownload.h"

#include "net/VerifiedDownload.h"

QCoro::Task<> downloadInstaller(QString url, QString destination, QString expectedSha256, HttpTransfer::Options options)
{
    HttpTransfer transfer(std::move(options));
    co_await downloadVerified(transfer, url, destination, expectedSha256);
}
