#include "VideoFilesScreen.h"

#include "MediaScanner.h"

VideoFilesScreen::VideoFilesScreen(QWidget *parent)
    : LibraryFilesScreen(MediaScanner::videoExtensions(), QStringLiteral("assets/icons/video.svg"), parent)
{
    setObjectName(QStringLiteral("VideoFilesScreen"));
}
