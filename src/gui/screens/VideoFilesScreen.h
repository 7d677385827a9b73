#pragma once

#include "LibraryFilesScreen.h"

// The video files lying directly in the download folder (.mp4, .mkv, .avi, .mov, .webm), each with
// a video icon.
class VideoFilesScreen : public LibraryFilesScreen
{
    Q_OBJECT

public:
    explicit VideoFilesScreen(QWidget *parent = nullptr);
};
