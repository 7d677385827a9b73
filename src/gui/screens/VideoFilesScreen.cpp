/*
 * Supplies the shared library list with what is particular to videos: the extensions, the icon and
 * the wording.
 */
#include "screens/VideoFilesScreen.h"

#include "library/MediaScanner.h"

VideoFilesScreen::VideoFilesScreen(const FileLauncher &files, QWidget *parent)
    : LibraryFilesScreen(MediaScanner::videoExtensions(), QStringLiteral("assets/icons/video.svg"),
                         QStringLiteral("video files"), files, parent)
{
    setObjectName(QStringLiteral("VideoFilesScreen"));
}
