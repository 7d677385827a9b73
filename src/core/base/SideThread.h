// A thread for work done beside the window's thread while the application starts.
#pragma once

#include <functional>
#include <thread>

// Runs one piece of work on a thread of its own. The work must not throw. Constructing throws
// std::system_error when no thread can be made, as std::thread does; the destructor waits for the
// work to end.
class SideThread
{
public:
    explicit SideThread(std::function<void()> work);
    ~SideThread();

    SideThread(const SideThread &) = delete;
    SideThread &operator=(const SideThread &) = delete;

    // Waits for the work to end; returns at once once it has.
    void join();

private:
    std::thread m_thread;
};
