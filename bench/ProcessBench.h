#pragma once

// What the benchmarks that measure whole processes share (bench_startup, bench_idle,
// bench_download): starting a child process with pipes to its standard input and output, reading
// what Linux counts for it in /proc, medians, and the side-by-side lines they print.

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace processbench {

// CLOCK_MONOTONIC in nanoseconds: the clock the probes report in too.
qint64 monotonicNs();
void sleepUntil(qint64 monotonic);
void sleepFor(qint64 nanoseconds);

// A child process started with posix_spawn in this process's environment, its standard input and
// output on pipes and its standard error appended to a file. Killed (SIGKILL) and reaped when
// destroyed, unless it has ended.
class Child
{
public:
    Child(const QString &program, const QStringList &arguments, const QString &errorFile);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool isRunning() const { return m_pid > 0 && !m_reaped; }
    pid_t pid() const { return m_pid; }

    // The first line not yet taken that starts with the word and a space, without them. Lines read
    // meanwhile that start otherwise are kept for later calls.
    std::optional<std::string> awaitReport(const std::string &word, qint64 deadline);
    bool writeLine(const std::string &line);
    // Waits for its end until the deadline, then kills it. Gives the resource use that wait4 reports
    // (the child's own and that of the children it reaped) when it ended by itself.
    std::optional<rusage> finish(qint64 deadline);

private:
    // The next line of its standard output; nothing at the deadline or at its end.
    std::optional<std::string> readLine(qint64 deadline);

    pid_t m_pid = -1;
    int m_input = -1;  // its standard input
    int m_output = -1; // its standard output
    std::string m_buffer;
    std::deque<std::string> m_lines; // read, not yet taken
    bool m_reaped = false;
};

// utime + stime of every thread of the process so far (/proc/<pid>/stat), in milliseconds; Linux
// counts it in clock ticks (10 ms).
std::optional<double> processorMs(pid_t pid);
// Voluntary and involuntary context switches of every thread of the process so far
// (/proc/<pid>/task/*/status: each time the thread was switched off the processor), by thread id,
// with the thread's name (/proc/<pid>/task/<tid>/comm; "main" for the main thread).
struct ThreadSwitches
{
    QString name;
    qint64 switches = 0;
};
QHash<QString, ThreadSwitches> threadContextSwitches(pid_t pid);
// VmRSS (/proc/<pid>/status), in KiB.
std::optional<qint64> residentKiB(pid_t pid);
// How many processes have `pid` as their parent now (field 4 of each /proc/<n>/stat).
int childProcessCount(pid_t pid);

double median(std::vector<double> values);
// The values of single runs, each with `decimals` decimals, separated by blanks.
QString runsText(const std::vector<double> &values, int decimals);
// The whole number N of "--<name> N" on the command line, at least 1; `fallback` without one.
int countOption(int argc, char *argv[], const char *option, int fallback);

// One measured quantity, side by side: "<label>  <a name> <a>  <b name> <b>  ratio <a/b>x  goal <goal>".
// The ratio reads "-" when both are 0 and "n/a" when only b is.
void printRatio(const QString &label, const QString &aName, double a, const QString &bName, double b, int decimals,
                const QString &goal);
// A line of its own (details under the table, the header).
void print(const QString &text);
// "<what>; the end of its standard error:" and the last lines of the file (a probe's log, which
// goes with the isolated home when the benchmark ends).
void printFailure(const QString &what, const QString &errorFile);

// The environment variables the probes and tools run with, set in this process (children inherit
// them): offscreen unless a platform or a display is given, the release lookup at a closed port on
// 127.0.0.1, no update server, no ffmpeg archive, no playlist service.
void prepareChildEnvironment();

} // namespace processbench
