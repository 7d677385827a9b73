/*
 * Configures the shared library screen with an empty extension list and a document icon.
 */
#include "screens/AllFilesScreen.h"

AllFilesScreen::AllFilesScreen(const FileLauncher &files, QWidget *parent)
    : LibraryFilesScreen({}, QStringLiteral("assets/icons/library_document.svg"), QStringLiteral("files"), files,
                         parent)
{
    setObjectName(QStringLiteral("AllFilesScreen"));
}
