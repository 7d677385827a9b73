#pragma once

#include "screens/LibraryFilesScreen.h"

// The audio files lying directly in the download folder (.mp3, .wav, .m4a, .flac, .aac, .opus),
// each with a music note.
class AudioFilesScreen : public LibraryFilesScreen
{
    Q_OBJECT

public:
    // `files` opens the listed files; the desktop's programs by default.
    explicit AudioFilesScreen(const FileLauncher &files = FileLauncher(), QWidget *parent = nullptr);
};
