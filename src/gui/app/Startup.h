#pragma once

// How the application starts. main() and the start-up probe of the benchmarks
// (bench/probe_app.cpp) take these steps, in this order; nothing else is started ahead of the
// window.
//
//   1. Startup startup(argc, argv)                 first line of main() after --version and --help
//      a. fontconfig reads its configuration (FcInit: its XML files, some 7 ms) on a side thread.
//         Waits for nothing: it needs no QApplication.
//      b. The QApplication is made meanwhile.
//   2. Startup::Ahead ahead = startup.configure()  once the command line says to run a window
//      a. The application's name, style, font and palette (QuorApp::configureApplication).
//      b. The download history is read and restored on a side thread (needs 2a: the application's
//         name places its file). The dashboard takes the result when it loads the history, where
//         it is still what a load would give; otherwise it loads the history itself.
//   3. QuorApp window(...)                         the window is built, not shown
//      Nothing in it measures or draws text, and nothing loads the network module: the first
//      thumbnails come from the disk (ThumbnailCache), the update check and the window's icon
//      come after the first frame.
//   4. ahead.show(window)
//      a. Waits for 1a.
//      b. Shows the window: its first text and first frame; the toolkit lists the fonts there.
//      Not before 4a: any text measured or drawn. fontconfig does not wait for a reading under
//      way but starts one of its own, so text before 1a ends has the whole configuration read
//      twice.
//   5. startup.application().exec()
//
// Held by the code rather than by this comment: 1a is started before the QApplication is made
// and waited for after it is gone (the order of Startup's members); 2 needs the QApplication of 1;
// 4 needs the Ahead of 2, and 4a comes before 4b inside it. Side threads begin on another core
// than the window's (SideThread).

#include <QApplication>

#include <future>
#include <memory>
#include <optional>

class SideThread;

class Startup
{
public:
    class Ahead;

    // Steps 1a and 1b. `argc` and `argv` go to the QApplication, which must outlive them.
    Startup(int &argc, char **argv);
    ~Startup();

    Startup(const Startup &) = delete;
    Startup &operator=(const Startup &) = delete;

    QApplication &application() { return *m_application; }

    // Step 2; once.
    [[nodiscard]] Ahead configure();

    // Returns once 1a has read the configuration; at once when no thread reads it.
    void waitForFontConfiguration() const;

private:
    // Ready once 1a has read the configuration; not valid when no thread reads it.
    std::shared_future<void> m_fontConfigurationRead;
    // Destroyed in reverse order: the QApplication goes before the thread of 1a is waited for.
    std::unique_ptr<SideThread> m_fontConfiguration; // null when there is nothing to read, or no thread
    std::optional<QApplication> m_application;
};

// Step 2 taken: the window may be built, and is shown through show() (step 4).
class Startup::Ahead
{
public:
    ~Ahead();

    Ahead(const Ahead &) = delete;
    Ahead &operator=(const Ahead &) = delete;

    // Step 4, for the application's window.
    void show(QWidget &window);

private:
    friend class Startup;
    explicit Ahead(const Startup &startup);

    const Startup *m_startup;
};
