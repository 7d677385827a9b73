#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// Receives the progress of a download: the bytes received and the total expected, -1 while the
// server has not said (no content length).
using DownloadProgressReport = std::function<void(qint64 received, qint64 total)>;

// Downloads the update's installer from `url` to `destination`, verified against `expectedSha256`
// like every program this application fetches: the body streams into a temporary file beside the
// destination and is put in place only when its digest matches; a missing digest refuses the
// download. `report` hears of every step of the transfer. Throws QuorError.
QCoro::Task<> downloadInstaller(QString url, QString destination, QString expectedSha256,
                                DownloadProgressReport report,
                                std::chrono::milliseconds stallTimeout = std::chrono::seconds(60));
