/*
 * Configures the shared library screen with MediaScanner's audio extensions, so the types listed
 * follow the scanner's.
 */
#include "screens/AudioFilesScreen.h"

#include "library/MediaScanner.h"

AudioFilesScreen::AudioFilesScreen(const FileLauncher &files, QWidget *parent)
    : LibraryFilesScreen(MediaScanner::audioExtensions(), QStringLiteral("assets/icons/audio.svg"),
                         QStringLiteral("audio files"), files, parent)
{
    setObjectName(QStringLiteral("AudioFilesScreen"));
}
