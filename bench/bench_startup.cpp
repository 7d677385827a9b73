// Start-up of the application against a bare Qt Widgets window (a list and four buttons), each a
// process of its own started from here (probe_app.cpp, probe_bare.cpp), alternately (each first in
// every other pair), 16 runs each after one start of each that is not counted; medians:
// - start: from this process's CLOCK_MONOTONIC just before it starts the child to the end of the
//   event that painted the first frame of the main window (the dashboard; the start-up screen that
//   comes before it does not count), with a 1,000-download history that the application restores
//   and its tools in place (and, as for every start after a user's first, its thumbnails kept);
// - CPU in the first 3 s: user + system time of the child and of the tools it ran and reaped in
//   that time (getrusage in the child at 3 s; then it quits);
// - RSS: the child's resident memory (VmRSS) at 2.5 s, when it has settled.
//
//   bench_startup [--runs N]

#include "ProbeHome.h"
#include "ProcessBench.h"
#include "TestEnvironment.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace processbench;

namespace {

constexpr qint64 second = 1'000'000'000;

struct Start
{
    double startMs = 0;
    double ownCpuMs = 0;      // the process itself, in its first 3 s
    double childrenCpuMs = 0; // the tools it ran and reaped in that time
    double rssMiB = 0;

    double cpuMs() const { return ownCpuMs + childrenCpuMs; }
};

std::optional<Start> startOnce(const ProbeHome &home, const QString &program, const QString &name)
{
    home.restoreHistory();
    const QString log = home.errorFile(name);
    const qint64 started = monotonicNs();
    Child child(program, {QStringLiteral("--quit-at"), QString::number(started + 3 * second)}, log);
    if (!child.isRunning())
        return std::nullopt;
    Start start;
    const std::optional<std::string> painted = child.awaitReport("painted", started + 60 * second);
    if (!painted) {
        printFailure(name + QStringLiteral(" painted nothing within 60 s"), log);
        return std::nullopt;
    }
    start.startMs = double(std::stoll(*painted) - started) / 1e6;
    sleepUntil(started + 5 * second / 2);
    start.rssMiB = double(residentKiB(child.pid()).value_or(0)) / 1024;
    const std::optional<std::string> cpu = child.awaitReport("cpu", started + 60 * second);
    if (!cpu) {
        printFailure(name + QStringLiteral(" did not report its processor time"), log);
        return std::nullopt;
    }
    const size_t space = cpu->find(' ');
    start.ownCpuMs = std::stod(cpu->substr(0, space)) / 1000;
    start.childrenCpuMs = space == std::string::npos ? 0 : std::stod(cpu->substr(space + 1)) / 1000;
    child.finish(monotonicNs() + 10 * second);
    return start;
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = countOption(argc, argv, "--runs", 16);
    testsupport::isolateEnvironment();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    prepareChildEnvironment();
    ProbeHome home;
    if (!home.prepare(1000))
        return 1;

    print(QStringLiteral(
              "Start-up: the application (1,000 downloads in its history, tools in place) against a bare Qt "
              "Widgets window\n(a list, four buttons), %1 starts each, alternating which goes first, medians, on "
              "the %2 platform. Start: from\nexec to the first painted frame of the main window. CPU: "
              "user + system time in the first 3 s, with the tools\nit ran. RSS: resident memory at 2.5 s.")
              .arg(runs)
              .arg(qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? QStringLiteral("default")
                                                                  : qEnvironmentVariable("QT_QPA_PLATFORM")));

    // The first start of each fills the system's caches, and the application's cache of thumbnails
    // as the user's first start does; it does not count.
    if (!startOnce(home, ProbeHome::appProbe(), QStringLiteral("app-first"))
        || !startOnce(home, ProbeHome::bareProbe(), QStringLiteral("bare-first")))
        return 1;
    std::vector<Start> app;
    std::vector<Start> bare;
    for (int run = 0; run < runs; ++run) {
        // Each goes first in every other pair, so that neither gains from going first: the first of
        // a pair was the faster one in both halves of a 25-pair A/B of two builds here.
        std::optional<Start> a;
        std::optional<Start> b;
        if (run % 2 == 0) {
            a = startOnce(home, ProbeHome::appProbe(), QStringLiteral("app"));
            b = a ? startOnce(home, ProbeHome::bareProbe(), QStringLiteral("bare")) : std::nullopt;
        } else {
            b = startOnce(home, ProbeHome::bareProbe(), QStringLiteral("bare"));
            a = b ? startOnce(home, ProbeHome::appProbe(), QStringLiteral("app")) : std::nullopt;
        }
        if (!a || !b)
            return 1;
        app.push_back(*a);
        bare.push_back(*b);
    }
    const auto of = [](const std::vector<Start> &starts, double (*field)(const Start &)) {
        std::vector<double> values;
        for (const Start &start : starts)
            values.push_back(field(start));
        return values;
    };
    const auto startMs = [](const Start &s) { return s.startMs; };
    const auto cpuMs = [](const Start &s) { return s.cpuMs(); };
    const auto ownMs = [](const Start &s) { return s.ownCpuMs; };
    const auto toolsMs = [](const Start &s) { return s.childrenCpuMs; };
    const auto rssMiB = [](const Start &s) { return s.rssMiB; };
    const QString appName = QStringLiteral("app");
    const QString bareName = QStringLiteral("bare");
    printRatio(QStringLiteral("start to first frame (ms)"), appName, median(of(app, startMs)), bareName,
               median(of(bare, startMs)), 1, QStringLiteral("<= 1.5x"));
    printRatio(QStringLiteral("CPU in the first 3 s (ms)"), appName, median(of(app, cpuMs)), bareName,
               median(of(bare, cpuMs)), 1, QStringLiteral("<= 3x"));
    printRatio(QStringLiteral("RSS at 2.5 s (MiB)"), appName, median(of(app, rssMiB)), bareName,
               median(of(bare, rssMiB)), 1, QStringLiteral("<= 1.5x"));
    print(QStringLiteral("  app CPU in the first 3 s: %1 ms its own, %2 ms in the tools it ran")
              .arg(median(of(app, ownMs)), 0, 'f', 1)
              .arg(median(of(app, toolsMs)), 0, 'f', 1));
    print(QStringLiteral("  starts (ms): app %1; bare %2")
              .arg(runsText(of(app, startMs), 0), runsText(of(bare, startMs), 0)));
    return 0;
}
