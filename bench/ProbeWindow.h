#pragma once

// What both windows of bench_startup and bench_idle (probe_app: the application; probe_bare: a bare
// Qt Widgets window) do besides being themselves. Qt Widgets and the C library only, so that the bare
// window links nothing else.
//
//   <probe> [--quit-at NS] [--commands]
//
// Once the watched part of the window has been painted for the first time, the probe writes
//   painted <NS>
// on standard output: the CLOCK_MONOTONIC time (in nanoseconds, the clock the benchmark shares)
// at which the event that painted it has ended, i.e. the first frame is done and flushed.
//
// --quit-at NS: at that monotonic time the probe writes its processor time so far,
//   cpu <own µs> <reaped children's µs>
// (getrusage of itself and of the child processes it has ended and reaped), then quits (once
// painted, should it not be painted yet).
//
// --commands: standard input is read as lines, through a socket notifier (nothing runs while no
// line comes): "shown", "hidden" and "minimised" put the window in that state and are answered
// with "state <name>"; "quit" or the end of standard input quits.

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace probe {

inline qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline void say(const std::string &line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

inline qint64 microseconds(const timeval &time)
{
    return qint64(time.tv_sec) * 1'000'000 + time.tv_usec;
}

class Probe : public QObject
{
public:
    // `watched` tells whether a widget that receives a paint event belongs to the part of the window
    // whose first frame counts.
    Probe(QWidget &window, int argc, char **argv, std::function<bool(QWidget *)> watched)
        : m_window(window)
        , m_watched(std::move(watched))
    {
        bool commands = false;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--quit-at") == 0 && i + 1 < argc)
                m_quitAt = std::strtoll(argv[++i], nullptr, 10);
            else if (std::strcmp(argv[i], "--commands") == 0)
                commands = true;
        }
        qApp->installEventFilter(this);
        if (m_quitAt > 0) {
            const qint64 left = (m_quitAt - monotonicNs()) / 1'000'000;
            QTimer::singleShot(int(std::max<qint64>(left, 0)), Qt::PreciseTimer, this, [this] { timeIsUp(); });
        }
        if (commands) {
            m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
            connect(m_stdin, &QSocketNotifier::activated, this, [this] { readCommands(); });
        }
    }

    // Ends this probe with the benchmark, however the benchmark ends. Call first thing in main().
    static void dieWithParent()
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() == 1)
            ::_exit(1);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted && object->isWidgetType()
            && m_watched(static_cast<QWidget *>(object))) {
            m_painted = true;
            qApp->removeEventFilter(this);
            // Runs once the event that paints this widget (and the rest of the frame) has ended.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    say("painted " + std::to_string(monotonicNs()));
                    if (m_timeIsUp)
                        QApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    void timeIsUp()
    {
        rusage own{};
        rusage children{};
        getrusage(RUSAGE_SELF, &own);
        getrusage(RUSAGE_CHILDREN, &children);
        say("cpu " + std::to_string(microseconds(own.ru_utime) + microseconds(own.ru_stime)) + " "
            + std::to_string(microseconds(children.ru_utime) + microseconds(children.ru_stime)));
        m_timeIsUp = true;
        if (m_painted)
            QApplication::quit();
    }

    void readCommands()
    {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            m_stdin->setEnabled(false);
            QApplication::quit();
            return;
        }
        m_pending.append(buffer, size_t(count));
        for (size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n')) {
            const std::string command = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            run(command);
        }
    }

    void run(const std::string &command)
    {
        QWidget *window = m_window.window();
        if (command == "shown") {
            window->showNormal();
        } else if (command == "hidden") {
            window->hide();
        } else if (command == "minimised") {
            window->showMinimized();
        } else if (command == "quit") {
            QApplication::quit();
            return;
        } else {
            say("unknown " + command);
            return;
        }
        say("state " + command);
    }

    QWidget &m_window;
    std::function<bool(QWidget *)> m_watched;
    qint64 m_quitAt = 0;
    bool m_painted = false;
    bool m_timeIsUp = false;
    QSocketNotifier *m_stdin = nullptr;
    std::string m_pending;
};

} // namespace probe
