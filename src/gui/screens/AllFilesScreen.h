#pragma once

#include "LibraryFilesScreen.h"

// Every file lying directly in the download folder (partial downloads and pictures included),
// each with a document icon.
class AllFilesScreen : public LibraryFilesScreen
{
    Q_OBJECT

public:
    explicit AllFilesScreen(QWidget *parent = nullptr);
};
