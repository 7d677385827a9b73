// A thread for work done beside the window's thread while the application starts.
#pragma once

#include <functional>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#endif

// Runs one piece of work on a thread of its own, which begins on another core than the thread that
// makes it, where the system lets a program say so (Linux; elsewhere it is a plain std::thread).
//
// Why: a thread made while a process starts is often put by Linux on the core of the thread that
// makes it, since a process that has only just begun looks idle, and there it takes that core over
// at once. The thread that made it, here the window's, then waits up to a scheduler slice (3-9 ms
// measured) with its own work undone. Once begun, the new thread may run on any core its maker
// may, as any thread would.
//
// The work must not throw. Constructing throws std::system_error when no thread can be made, as
// std::thread does; the destructor waits for the work to end.
class SideThread
{
public:
    explicit SideThread(std::function<void()> work);
    ~SideThread();

    SideThread(const SideThread &) = delete;
    SideThread &operator=(const SideThread &) = delete;

    // Waits for the work to end; returns at once once it has.
    void join();

    // The cores a new thread begins on, given the cores its maker may run on and the one it runs on
    // now (-1: not known): all of them but that one. Empty, for no choice, when that leaves none.
    static std::vector<int> startCores(const std::vector<int> &allowed, int current);

private:
#if defined(__linux__)
    static void *run(void *self);

    std::function<void()> m_work;
    std::vector<int> m_allowed; // the maker's cores, which the thread takes once begun
    pthread_t m_thread{};
    bool m_joinable = false;
#else
    std::thread m_thread;
#endif
};
