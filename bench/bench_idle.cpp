// The application at rest against a bare Qt Widgets window (a list and four buttons), each a process
// of its own (probe_app.cpp, probe_bare.cpp), both running side by side (at rest they do not compete).
// Once both windows have painted their first frame and the application has done the one piece of
// work it has after its start (about 10 s after its window shows it runs its tools once: their
// versions for the log, then the yt-dlp update check; its own CPU time for that is reported on a
// line of its own), each is measured for 10 s in three states, switched by a line on its standard input (1 s of settling after each switch):
// shown, hidden (window()->hide()) and minimised (showMinimized()). Per state:
// - CPU: user + system time of all its threads (/proc/<pid>/stat; Linux counts in 10 ms ticks), in
//   milliseconds per 10 s;
// - wake-ups: voluntary + involuntary context switches of all its threads
//   (/proc/<pid>/task/*/status), per second.
// The application starts with a 1,000-download history and its tools in place. 3 rounds, medians.
//
//   bench_idle [--rounds N]

#include "ProbeHome.h"
#include "ProcessBench.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QMap>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace processbench;

namespace {

constexpr qint64 second = 1'000'000'000;
constexpr qint64 settleAfterStart = 2 * second;
// The application's tools run within this time of its first frame, or not at all.
constexpr qint64 toolsStartWithin = 30 * second;
// They have all ended once it has had no child process for this long.
constexpr qint64 toolsQuietFor = 1 * second;
constexpr qint64 settleAfterSwitch = 1 * second;
constexpr qint64 measured = 10 * second;

const std::array<const char *, 3> states = {"shown", "hidden", "minimised"};

struct Window
{
    QString name;
    QString log;
    std::unique_ptr<Child> child;
    // The last sample.
    qint64 at = 0;
    double cpuMs = 0;
    QHash<QString, ThreadSwitches> threads;
};

struct Figures
{
    std::vector<double> cpuMsPer10s;
    std::vector<double> wakeupsPerSecond;
    QMap<QString, double> wakeupsByThread; // per second, by thread name, summed over the rounds
};

void takeSample(Window &window)
{
    window.at = monotonicNs();
    window.cpuMs = processorMs(window.child->pid()).value_or(0);
    window.threads = threadContextSwitches(window.child->pid());
}

void addFigures(const Window &before, Figures &figures)
{
    const double seconds = double(monotonicNs() - before.at) / 1e9;
    const double cpuMs = processorMs(before.child->pid()).value_or(0) - before.cpuMs;
    double switches = 0;
    const QHash<QString, ThreadSwitches> after = threadContextSwitches(before.child->pid());
    for (auto thread = after.cbegin(); thread != after.cend(); ++thread) {
        // A thread that started meanwhile counts from 0.
        const double more = double(thread->switches - before.threads.value(thread.key()).switches);
        switches += more;
        figures.wakeupsByThread[thread->name] += more / seconds;
    }
    figures.cpuMsPer10s.push_back(cpuMs * 10 / seconds);
    figures.wakeupsPerSecond.push_back(switches / seconds);
}

// "main 22.1, QThread 1.0": the threads that woke, by name, per second (a mean over the rounds).
QString byThreadText(const QMap<QString, double> &sums, int rounds)
{
    QStringList texts;
    for (auto thread = sums.cbegin(); thread != sums.cend(); ++thread) {
        if (thread.value() / rounds >= 0.05)
            texts << QStringLiteral("%1 %2").arg(thread.key()).arg(thread.value() / rounds, 0, 'f', 1);
    }
    return texts.join(QStringLiteral(", "));
}

// Waits for the application's tool run after its start: until it has had child processes and then
// none for toolsQuietFor. Gives its own CPU time (not its tools') meanwhile, in milliseconds; nothing
// when no tool ran within toolsStartWithin of `painted`.
std::optional<double> awaitStartUpTools(const Window &app, qint64 painted)
{
    const pid_t pid = app.child->pid();
    const double before = processorMs(pid).value_or(0);
    bool seen = false;
    qint64 quietSince = 0;
    for (;;) {
        const qint64 now = monotonicNs();
        if (childProcessCount(pid) > 0) {
            seen = true;
            quietSince = 0;
        } else if (!seen && now > painted + toolsStartWithin) {
            return std::nullopt;
        } else if (seen && quietSince == 0) {
            quietSince = now;
        } else if (seen && now - quietSince >= toolsQuietFor) {
            return processorMs(pid).value_or(0) - before;
        }
        sleepFor(second / 20);
    }
}

// One round: both windows started, measured in each state, ended. Adds to figures[state][window],
// and the application's CPU time for its tool run after its start to `toolsCpuMs`.
bool measureRound(const ProbeHome &home, std::array<std::array<Figures, 2>, 3> &figures,
                  std::vector<double> &toolsCpuMs)
{
    home.restoreHistory();
    std::array<Window, 2> windows;
    windows[0].name = QStringLiteral("app");
    windows[1].name = QStringLiteral("bare");
    for (Window &window : windows) {
        window.log = home.errorFile(window.name + QStringLiteral("-idle"));
        window.child = std::make_unique<Child>(window.name == QLatin1String("app") ? ProbeHome::appProbe()
                                                                                   : ProbeHome::bareProbe(),
                                               QStringList{QStringLiteral("--commands")}, window.log);
    }
    qint64 appPainted = 0;
    for (Window &window : windows) {
        const std::optional<std::string> painted = window.child->isRunning()
            ? window.child->awaitReport("painted", monotonicNs() + 60 * second)
            : std::nullopt;
        if (!painted) {
            printFailure(window.name + QStringLiteral(" painted nothing within 60 s"), window.log);
            return false;
        }
        if (window.name == QLatin1String("app"))
            appPainted = std::stoll(*painted);
    }
    sleepFor(settleAfterStart);
    if (const std::optional<double> toolsCpu = awaitStartUpTools(windows[0], appPainted))
        toolsCpuMs.push_back(*toolsCpu);
    else
        print(QStringLiteral("  (the application ran no tool within %1 s of its first frame)")
                  .arg(toolsStartWithin / second));
    for (size_t state = 0; state < states.size(); ++state) {
        if (state > 0) {
            for (Window &window : windows)
                window.child->writeLine(states[state]);
            for (Window &window : windows) {
                const std::optional<std::string> now = window.child->awaitReport("state", monotonicNs() + 30 * second);
                if (now != std::string(states[state])) {
                    printFailure(window.name + QStringLiteral(" did not become ") + QLatin1String(states[state]),
                                 window.log);
                    return false;
                }
            }
            sleepFor(settleAfterSwitch);
        }
        for (Window &window : windows)
            takeSample(window);
        sleepFor(measured);
        for (size_t w = 0; w < windows.size(); ++w)
            addFigures(windows[w], figures[state][w]);
    }
    for (Window &window : windows)
        window.child->writeLine("quit");
    for (Window &window : windows)
        window.child->finish(monotonicNs() + 10 * second);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const int rounds = countOption(argc, argv, "--rounds", 3);
    testsupport::isolateEnvironment();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    prepareChildEnvironment();
    ProbeHome home;
    if (!home.prepare(1000))
        return 1;

    print(QStringLiteral(
              "Idle: the application (1,000 downloads in its history) and a bare Qt Widgets window (a "
              "list, four buttons)\nat rest, side by side, once the application's tool run after its start has "
              "ended: CPU (user + system,\nall threads) and wake-ups (context switches, all threads) over "
              "10 s shown, hidden and minimised; %1.")
              .arg(rounds == 1 ? QStringLiteral("one round") : QStringLiteral("%1 rounds, medians").arg(rounds)));
    std::array<std::array<Figures, 2>, 3> figures;
    std::vector<double> toolsCpuMs;
    for (int round = 0; round < rounds; ++round) {
        if (!measureRound(home, figures, toolsCpuMs))
            return 1;
    }
    if (!toolsCpuMs.empty())
        print(QStringLiteral("  before the rest: the tool run after the start (once), app CPU of its own: %1 ms")
                  .arg(median(toolsCpuMs), 0, 'f', 0));
    const QString appName = QStringLiteral("app");
    const QString bareName = QStringLiteral("bare");
    for (size_t state = 0; state < states.size(); ++state) {
        const QString name = QLatin1String(states[state]);
        const bool shown = state == 0;
        printRatio(name + QStringLiteral(": CPU per 10 s (ms)"), appName, median(figures[state][0].cpuMsPer10s),
                   bareName, median(figures[state][1].cpuMsPer10s), 0,
                   shown ? QStringLiteral("< 50 ms") : QStringLiteral("0 ms"));
        printRatio(name + QStringLiteral(": wake-ups per s"), appName, median(figures[state][0].wakeupsPerSecond),
                   bareName, median(figures[state][1].wakeupsPerSecond), 1,
                   shown ? QStringLiteral("-") : QStringLiteral("0"));
    }
    for (size_t state = 0; state < states.size(); ++state) {
        for (size_t w = 0; w < 2; ++w) {
            const QString threads = byThreadText(figures[state][w].wakeupsByThread, rounds);
            if (!threads.isEmpty())
                print(QStringLiteral("  %1, %2: wake-ups per s by thread: %3")
                          .arg(w == 0 ? appName : bareName, QLatin1String(states[state]), threads));
        }
    }
    return 0;
}
