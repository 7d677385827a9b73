#include "base/SideThread.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#if defined(__linux__)
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#endif

std::vector<int> SideThread::startCores(const std::vector<int> &allowed, int current)
{
    if (current < 0)
        return {};
    std::vector<int> cores;
    std::copy_if(allowed.begin(), allowed.end(), std::back_inserter(cores),
                 [current](int core) { return core != current; });
    return cores;
}

#if defined(__linux__)

namespace {

std::vector<int> allowedCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &set))
            cores.push_back(core);
    }
    return cores;
}

cpu_set_t coreSet(const std::vector<int> &cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int core : cores)
        CPU_SET(core, &set);
    return set;
}

} // namespace

SideThread::SideThread(std::function<void()> work)
    : m_work(std::move(work))
    , m_allowed(allowedCores())
{
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes))
        throw std::system_error(error, std::generic_category(), "pthread_attr_init");
    // With no choice to make, the thread begins wherever the system puts it.
    if (const std::vector<int> start = startCores(m_allowed, sched_getcpu()); !start.empty()) {
        const cpu_set_t set = coreSet(start);
        pthread_attr_setaffinity_np(&attributes, sizeof set, &set);
    }
    int error = pthread_create(&m_thread, &attributes, &SideThread::run, this);
    pthread_attr_destroy(&attributes);
    // Cores that went offline since they were listed: begun anywhere, the thread still does its work.
    if (error == EINVAL)
        error = pthread_create(&m_thread, nullptr, &SideThread::run, this);
    if (error)
        throw std::system_error(error, std::generic_category(), "pthread_create");
    m_joinable = true;
}

void *SideThread::run(void *self)
{
    auto *side = static_cast<SideThread *>(self);
    // Begun where it should: from here on it may move, as its maker may.
    if (!side->m_allowed.empty()) {
        const cpu_set_t set = coreSet(side->m_allowed);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    }
    side->m_work();
    return nullptr;
}

void SideThread::join()
{
    if (!m_joinable)
        return;
    pthread_join(m_thread, nullptr);
    m_joinable = false;
}

#else

SideThread::SideThread(std::function<void()> work)
    : m_thread(std::move(work))
{
}

void SideThread::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

#endif

SideThread::~SideThread()
{
    join();
}
