// Keeping a tool's processes from outliving the application (see ProcessTree.h).

#include "base/ProcessTree.h"

#include "base/Console.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QProcess>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <cerrno>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
#define QUOR_HAVE_FORK_WITHOUT_HANDLERS 1 // _Fork() and close_range()
#endif
#endif
#if defined(Q_OS_WIN)
#include <qt_windows.h>
#endif

namespace {

// The tools that are running (prepared by ProcessTree::prepare), with their process ids.
struct RunningTools
{
    QMutex lock;
    QHash<const QProcess *, qint64> pids;
    QPointer<QCoreApplication> hooked; // the application whose aboutToQuit ends them
};

RunningTools &runningTools()
{
    // Never destroyed: a QProcess may still end while static objects are being destroyed.
    static auto *tools = new RunningTools;
    return *tools;
}

// Sends the default termination signal to a process and its group (Linux), or its tree (Windows).
void terminateTree(qint64 pid)
{
#if defined(Q_OS_UNIX)
    // The tool leads its own group (ProcessTree::prepare); the group id is its pid.
    if (::kill(-static_cast<pid_t>(pid), SIGTERM) != 0)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
#elif defined(Q_OS_WIN)
    QProcess::startDetached(QStringLiteral("taskkill"),
                            {QStringLiteral("/PID"), QString::number(pid), QStringLiteral("/T"), QStringLiteral("/F")});
#else
    Q_UNUSED(pid);
#endif
}

// Connects the running application's aboutToQuit, once per application object.
void endToolsOnQuit()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    RunningTools &tools = runningTools();
    const QMutexLocker locker(&tools.lock);
    if (tools.hooked == application)
        return;
    tools.hooked = application;
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, &ProcessTree::terminateAll);
}

#if defined(Q_OS_WIN)
// One job object for every tool, held open by the application alone: when the application ends in
// any way the system closes the handle and ends every process in the job, and the processes they
// started (which join the job of their parent).
HANDLE applicationJob()
{
    static const HANDLE job = [] {
        HANDLE created = ::CreateJobObjectW(nullptr, nullptr);
        if (created) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            ::SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits,
                                      static_cast<DWORD>(sizeof(limits)));
        }
        return created;
    }();
    return job;
}

void joinApplicationJob(qint64 pid)
{
    const HANDLE job = applicationJob();
    if (!job)
        return;
    const HANDLE process = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return;
    ::AssignProcessToJobObject(job, process);
    ::CloseHandle(process);
}
#endif

// Keeps runningTools() up to date for the process.
void trackRunning(QProcess &process)
{
    QObject::connect(&process, &QProcess::stateChanged, &process, [&process](QProcess::ProcessState state) {
        if (state == QProcess::Running) {
            const qint64 pid = process.processId();
#if defined(Q_OS_WIN)
            joinApplicationJob(pid);
#endif
            RunningTools &tools = runningTools();
            const QMutexLocker locker(&tools.lock);
            tools.pids.insert(&process, pid);
        } else if (state == QProcess::NotRunning) {
            RunningTools &tools = runningTools();
            const QMutexLocker locker(&tools.lock);
            tools.pids.remove(&process);
        }
    });
    QObject::connect(&process, &QObject::destroyed, [key = static_cast<const QProcess *>(&process)] {
        RunningTools &tools = runningTools();
        const QMutexLocker locker(&tools.lock);
        tools.pids.remove(key);
    });
}

#if defined(Q_OS_LINUX)
// Linux: a tool's watcher.
//
// When the application is killed, the kernel does nothing to its children, and yt-dlp's ffmpeg is a
// grandchild besides. So each tool, just before it starts, forks a watcher into its own process
// group; the watcher ends the whole group (tool, ffmpeg, itself) with SIGKILL when either
// - the application has ended: the watcher blocks reading the lifeline, a pipe whose write end
//   only the application holds; the read gives end-of-file once the application's descriptors are
//   closed, which the kernel does however the application ends, from whichever thread started the
//   tool; or
// - the tool has ended: the watcher's parent-death signal (PR_SET_PDEATHSIG), which cannot be used
//   on the tool itself because it follows the *thread* that forked it, not the application.
// The watcher runs only async-signal-safe calls (it is a copy of a threaded program that never
// execs), closes every other inherited descriptor (QProcess's pipes see their end when the tool's
// own copies close) and is reaped by init once the tool is gone.

// The read end of the lifeline, or -1 when it could not be made. The write end is never written;
// both ends close on exec, and watchers close their copy of the write end.
int lifelineReadEnd()
{
    static const int readEnd = [] {
        int ends[2];
        return ::pipe2(ends, O_CLOEXEC) == 0 ? ends[0] : -1;
    }();
    return readEnd;
}

// In a watcher only: the tool it watches, whose pid is also the group id.
volatile pid_t watchedTool = 0;

[[noreturn]] void endWatchedGroup()
{
    ::kill(-watchedTool, SIGKILL); // the watcher is in the group and ends with it
    ::_exit(0);
}

void onWatcherSignal(int)
{
    // The parent-death signal once the tool has ended. The same signal sent to the whole group
    // while the tool runs (ProcessTree::terminate) leaves the watcher waiting for the tool's end.
    if (::getppid() != watchedTool)
        endWatchedGroup();
}

void closeDescriptorsExcept(int keep)
{
#if defined(QUOR_HAVE_FORK_WITHOUT_HANDLERS)
    const bool below = keep == 0 || ::close_range(0, static_cast<unsigned>(keep) - 1, 0) == 0;
    if (below && ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) == 0)
        return;
#endif
    rlimit limit{};
    int top = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 1048576)
        top = static_cast<int>(limit.rlim_cur);
    for (int descriptor = 0; descriptor < top; ++descriptor) {
        if (descriptor != keep)
            ::close(descriptor);
    }
}

[[noreturn]] void watchToolGroup(pid_t tool, int lifeline)
{
    watchedTool = tool;
    ::prctl(PR_SET_NAME, "quor-watcher", 0, 0, 0);
    closeDescriptorsExcept(lifeline);
    struct sigaction action = {};
    action.sa_handler = onWatcherSignal;
    ::sigfillset(&action.sa_mask);
    sigset_t handled;
    ::sigemptyset(&handled);
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        ::sigaction(number, &action, nullptr);
        ::sigaddset(&handled, number);
    }
    ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
    if (::getppid() != tool)
        endWatchedGroup(); // the tool ended before its death could be signalled
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(lifeline, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            endWatchedGroup(); // the application has ended
    }
}

pid_t forkWatcher()
{
#if defined(QUOR_HAVE_FORK_WITHOUT_HANDLERS)
    return ::_Fork(); // runs no fork handlers: safe in the child of a threaded program
#else
    return ::fork();
#endif
}
#endif

} // namespace

namespace ProcessTree {

void prepare(QProcess &process)
{
#if defined(Q_OS_LINUX)
    const int lifeline = lifelineReadEnd();
    if (lifeline < 0)
        consoleLine(QStringLiteral("Tools cannot be watched: no pipe could be made"));
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([lifeline] {
        ::setpgid(0, 0);
        const pid_t tool = ::getpid();
        const pid_t watcher = lifeline < 0 ? -1 : forkWatcher();
        if (watcher == 0)
            watchToolGroup(tool, lifeline);
        if (watcher < 0)
            ::_exit(127); // unwatched, the tool could outlive the application
    });
#elif defined(Q_OS_UNIX)
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    trackRunning(process);
    endToolsOnQuit();
}

void terminate(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
#if defined(Q_OS_UNIX) || defined(Q_OS_WIN)
    terminateTree(pid);
#else
    process.terminate();
#endif
}

void terminateAll()
{
    QList<qint64> pids;
    {
        RunningTools &tools = runningTools();
        const QMutexLocker locker(&tools.lock);
        pids = tools.pids.values();
    }
    for (const qint64 pid : pids) {
        if (pid > 0)
            terminateTree(pid);
    }
}

} // namespace ProcessTree
