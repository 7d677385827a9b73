#pragma once

#include <memory>

class SideThread;

// Has the toolkit read the system's fonts on another core while the window is being built. Its
// font database is one for the whole process and guards itself, so the window's first text waits
// only for what is left of the reading, not for all of it: on Linux, fontconfig parses its whole
// configuration then, the larger part of a start.
//
// Construct once the QApplication exists, before anything is shown; the destructor waits for the
// reading to end, so destroy it before the QApplication.
class FontsAhead
{
public:
    FontsAhead();
    ~FontsAhead();

    FontsAhead(const FontsAhead &) = delete;
    FontsAhead &operator=(const FontsAhead &) = delete;

private:
    std::unique_ptr<SideThread> m_thread; // null when none could be made
};
