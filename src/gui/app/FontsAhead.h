#pragma once

#include <future>
#include <memory>

class SideThread;

// Has fontconfig read its configuration on another core from the first line of main(). On Linux that
// is the larger part of what the fonts cost at start (its XML files parsed, some 7 ms here), and it
// needs no QApplication, so it runs beside the QApplication being made.
//
// Make it before the QApplication and keep it for the whole of main(); the destructor waits for the
// reading to end. Elsewhere than where fontconfig serves the fonts, it does nothing.
class FontConfigurationAhead
{
public:
    FontConfigurationAhead();
    ~FontConfigurationAhead();

    FontConfigurationAhead(const FontConfigurationAhead &) = delete;
    FontConfigurationAhead &operator=(const FontConfigurationAhead &) = delete;

    // Returns once the configuration is read (at once when no thread read it). Call it before the
    // window's first text: fontconfig does not wait for a reading under way but starts one of its
    // own, so text measured or drawn before it would have the whole configuration read twice.
    void wait() const;

    // Ready once the configuration is read; not valid when no thread reads it. Each thread that
    // waits takes a copy of its own.
    std::shared_future<void> done() const { return m_done; }

private:
    std::shared_future<void> m_done;
    std::unique_ptr<SideThread> m_thread; // null when there is nothing to read, or no thread
};

// Has the toolkit list the system's fonts on another core while the window is built, once the
// configuration above is read. Its font database is one for the whole process and guards itself, so
// the window's first text waits only for what is left of the listing, not for all of it.
//
// Make it once the QApplication exists, before anything is shown; the destructor waits for the
// listing to end, so destroy it before the QApplication.
class FontsAhead
{
public:
    explicit FontsAhead(const FontConfigurationAhead &configuration);
    ~FontsAhead();

    FontsAhead(const FontsAhead &) = delete;
    FontsAhead &operator=(const FontsAhead &) = delete;

private:
    std::unique_ptr<SideThread> m_thread; // null when none could be made
};
