#pragma once

#include "screens/LibraryFilesScreen.h"

// Every file lying directly in the download folder (pictures included; the unfinished pieces of
// downloads left out), each with a document icon.
class AllFilesScreen : public LibraryFilesScreen
{
    Q_OBJECT

public:
    // `files` opens the listed files; the desktop's programs by default.
    explicit AllFilesScreen(const FileLauncher &files = FileLauncher(), QWidget *parent = nullptr);
};
