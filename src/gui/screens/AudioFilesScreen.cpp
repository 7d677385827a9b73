/*
 * Sets up the shared file screen with MediaScanner's audio extensions, so no second list is kept
 * here.
 */
#include "AudioFilesScreen.h"

#include "library/MediaScanner.h"

AudioFilesScreen::AudioFilesScreen(QWidget *parent)
    : LibraryFilesScreen(MediaScanner::audioExtensions(), QStringLiteral("assets/icons/audio.svg"),
                         QStringLiteral("audio files"), parent)
{
    setObjectName(QStringLiteral("AudioFilesScreen"));
}
