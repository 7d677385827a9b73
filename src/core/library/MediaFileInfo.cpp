/*
 * Relies on the member defaults for "no picture" and "--:--".
 */
#include "library/MediaFileInfo.h"

#include "library/MediaScanner.h"

MediaFileInfo MediaFileInfo::fromFileName(const QString &path)
{
    MediaFileInfo info;
    info.title = MediaScanner::titleFromFileName(path);
    return info;
}
