#pragma once

#include "screens/LibraryFilesScreen.h"

// The video files lying directly in the download folder (.mp4, .mkv, .avi, .mov, .webm), each with
// a video icon.
class VideoFilesScreen : public LibraryFilesScreen
{
    Q_OBJECT

public:
    // `files` opens the listed files; the desktop's programs by default.
    explicit VideoFilesScreen(const FileLauncher &files = FileLauncher(), QWidget *parent = nullptr);
};
