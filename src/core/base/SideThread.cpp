/*
 * Starts the work at construction and joins it once, explicitly or on destruction.
 */
#include "base/SideThread.h"

#include <utility>

SideThread::SideThread(std::function<void()> work)
    : m_thread(std::move(work))
{
}

SideThread::~SideThread()
{
    join();
}

void SideThread::join()
{
    if (m_thread.joinable())
        m_thread.join();
}
