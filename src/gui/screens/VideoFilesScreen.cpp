/*
 * Hands LibraryFilesScreen the scanner's video extensions, the video icon and a noun, adding no
 * behaviour of its own.
 */
#include "VideoFilesScreen.h"

#include "library/MediaScanner.h"

VideoFilesScreen::VideoFilesScreen(QWidget *parent)
    : LibraryFilesScreen(MediaScanner::videoExtensions(), QStringLiteral("assets/icons/video.svg"),
                         QStringLiteral("video files"), parent)
{
    setObjectName(QStringLiteral("VideoFilesScreen"));
}
