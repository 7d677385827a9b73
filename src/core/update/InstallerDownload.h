// The update's installer download: verified like every program this application fetches.
#pragma once

#include "net/HttpTransfer.h"

#include <QString>
#include <qcoro/qcorotask.h>

// Receives the progress of a download: the bytes received and the total expected, -1 while the
// server has not said (no content length).
using DownloadProgressReport = HttpTransfer::Progress;

// Downloads the update's installer from `url` to `destination`, verified against `expectedSha256`
// like every program this application fetches: the body streams into a temporary file beside the
// destination and is put in place only when its digest matches; a missing digest refuses the
// download. `options.progress` hears of every step of the transfer. Throws QuorError.
QCoro::Task<> downloadInstaller(QString url, QString destination, QString expectedSha256,
                                HttpTransfer::Options options = {});
