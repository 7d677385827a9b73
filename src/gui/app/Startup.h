#pragma once

// How the application starts. main() and the start-up probe of the benchmarks
// (bench/probe_app.cpp) take these steps, in this order; nothing else is started ahead of the
// window.
//
//   1. Startup startup(argc, argv)                 first line of main() after --version and --help
//      The QApplication.
//   2. Startup::Ahead ahead = startup.configure()  once this start is to show a window (its
//                                                  command line asks for one, no other window
//                                                  of the user's takes its addresses instead)
//      a. The application's name, style, font and palette (QuorApp::configureApplication).
//      b. The download history is read and restored on a side thread
//         (HistoryStore::restoreAhead). Needs 2a: the application's name places its
//         file. The dashboard takes the result when it loads the history, where it is still what
//         a load would give; otherwise it loads the history itself.
//   3. QuorApp window(...)                         the window is built, not shown
//   4. ahead.show(window)                          its first frame
//   5. startup.application().exec()
//
// Not before the first frame: the network module (net/HttpClient.h) and libarchive, each loaded
// by its first use. The thumbnails the first frame shows come from the disk (ThumbnailCache), so
// a start with its pictures kept needs no network; the update check waits for a delay of its own
// (UpdateManager), the window's icon for QuorApp::iconDelay. The window's icons and the card's
// animated pictures come prepared by the build (assets/tools), so the first frame parses no SVG
// and decodes no GIF.
//
// Held by the code rather than by this comment: 2 needs the QApplication of 1, and 4 the Ahead of
// 2, so the history is under way before the window is built, and the application is configured
// before it is shown.

#include <QApplication>

class Startup
{
public:
    class Ahead;

    // Step 1. `argc` and `argv` go to the QApplication, which must outlive them.
    Startup(int &argc, char **argv);

    Startup(const Startup &) = delete;
    Startup &operator=(const Startup &) = delete;

    QApplication &application() { return m_application; }

    // Step 2; once.
    [[nodiscard]] Ahead configure();

private:
    QApplication m_application;
    bool m_configured = false;
};

// Step 2 taken: the window may be built, and is shown through show() (step 4).
class Startup::Ahead
{
public:
    Ahead(const Ahead &) = delete;
    Ahead &operator=(const Ahead &) = delete;

    // Step 4, for the application's window.
    void show(QWidget &window);

private:
    friend class Startup;
    Ahead() = default;
};
