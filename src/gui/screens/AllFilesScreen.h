#pragma once

#include "LibraryFilesScreen.h"

// Every file lying directly in the download folder (pictures included; the unfinished pieces of
// downloads left out), each with a document icon.
class AllFilesScreen : public LibraryFilesScreen
{
    Q_OBJECT

public:
    explicit AllFilesScreen(QWidget *parent = nullptr);
};
