#pragma once

// Only for tests that link the window: the support library itself does not.
#include "desktop/FileLauncher.h"

#include <QStringList>
#include <QUrl>

namespace testsupport {

// A FileLauncher that opens nothing: each local file it is asked to open is added to `opened`.
inline FileLauncher recordingLauncher(QStringList &opened)
{
    return FileLauncher({.openUrl =
                             [&opened](const QUrl &url) {
                                 opened << url.toLocalFile();
                                 return true;
                             },
                         .showInFolder = {}});
}

} // namespace testsupport
