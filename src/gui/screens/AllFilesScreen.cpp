/*
 * Sets up the shared file screen without extensions, so every type is listed.
 */
#include "AllFilesScreen.h"

AllFilesScreen::AllFilesScreen(QWidget *parent)
    : LibraryFilesScreen({}, QStringLiteral("assets/icons/library_document.svg"), QStringLiteral("files"), parent)
{
    setObjectName(QStringLiteral("AllFilesScreen"));
}
