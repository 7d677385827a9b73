/*
 * Starts processes on pipes and measures them from outside. A Child spawns in its constructor,
 * hands out its output line by line through awaitReport(), and is reaped once, by finish() or else
 * by the destructor; m_reaped keeps a process id from being signalled after that. The /proc
 * readers take a snapshot by process id and give no value when the process has gone.
 * prepareChildEnvironment() has to run before a Child is made, because the spawn passes on the
 * environment as it is at that moment.
 */
#include "ProcessBench.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace processbench {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void sleepUntil(qint64 monotonic)
{
    timespec until{time_t(monotonic / 1'000'000'000), long(monotonic % 1'000'000'000)};
    // The deadline is absolute, so a sleep resumed after a signal still ends at the same moment
    // instead of starting its full length again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) { }
}

void sleepFor(qint64 nanoseconds)
{
    sleepUntil(monotonicNs() + nanoseconds);
}

// On any failure the members keep their -1: isRunning() is then false, writeLine() fails and
// awaitReport() gives nothing, so callers can test isRunning() after construction.
Child::Child(const QString &program, const QStringList &arguments, const QString &errorFile)
{
    // A child that has gone must not end this process when a line is written to it.
    std::signal(SIGPIPE, SIG_IGN);
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return;
    }
    std::vector<std::string> words{QFile::encodeName(program).toStdString()};
    for (const QString &argument : arguments)
        words.push_back(argument.toStdString());
    // The pointers are taken only once `words` is complete; a later push_back could move the
    // strings and leave them dangling.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string errorPath = QFile::encodeName(errorFile).toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0 and 1 lack the close-on-exec flag and survive into the program, while
    // the original pipe ends close there. The child thus holds no copy of this side's ends, which
    // would keep its own standard input from ever reaching its end.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    // posix_spawn returns the error number itself rather than setting errno, and does not search
    // PATH, so `program` has to be a path.
    const int failed = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (failed != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv.front(), std::strerror(failed));
        ::close(input[1]);
        ::close(output[0]);
        return;
    }
    m_pid = pid;
    m_input = input[1];
    m_output = output[0];
}

Child::~Child()
{
    if (isRunning()) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_input >= 0)
        ::close(m_input);
    if (m_output >= 0)
        ::close(m_output);
}

std::optional<std::string> Child::readLine(qint64 deadline)
{
    for (;;) {
        // Lines already buffered are handed out before the deadline is looked at, so one read that
        // brought several lines serves several calls, even late ones.
        if (const size_t end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        if (m_output < 0)
            return std::nullopt;
        const qint64 left = deadline - monotonicNs();
        if (left <= 0)
            return std::nullopt;
        pollfd readable{m_output, POLLIN, 0};
        // Rounded up to at least 1 ms: with 0.4 ms left, a timeout of 0 would make this loop spin.
        // The cap of a minute keeps the value within an int; the loop polls again if time remains.
        const int ready = ::poll(&readable, 1, int(std::min<qint64>(left / 1'000'000 + 1, 60'000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char chunk[512];
        const ssize_t count = ::read(m_output, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ::close(m_output);
            // Marks the end of the output, so the next pass, and every later call, returns nothing
            // at once instead of polling a closed descriptor.
            m_output = -1;
            continue;
        }
        m_buffer.append(chunk, size_t(count));
    }
}

std::optional<std::string> Child::awaitReport(const std::string &word, qint64 deadline)
{
    const std::string prefix = word + ' ';
    const auto matches = [&prefix](const std::string &line) { return line.compare(0, prefix.size(), prefix) == 0; };
    // Earlier calls may have read past this line: waiting for "cpu" while "painted 123" arrives
    // stores the latter, and a later wait for "painted" finds "123" here without reading.
    for (auto kept = m_lines.begin(); kept != m_lines.end(); ++kept) {
        if (matches(*kept)) {
            std::string rest = kept->substr(prefix.size());
            m_lines.erase(kept);
            return rest;
        }
    }
    while (std::optional<std::string> line = readLine(deadline)) {
        if (matches(*line))
            return line->substr(prefix.size());
        m_lines.push_back(std::move(*line));
    }
    return std::nullopt;
}

bool Child::writeLine(const std::string &line)
{
    if (m_input < 0)
        return false;
    const std::string text = line + '\n';
    // A short write counts as failure too, as the child would have received only part of a line.
    return ::write(m_input, text.data(), text.size()) == ssize_t(text.size());
}

std::optional<rusage> Child::finish(qint64 deadline)
{
    if (!isRunning())
        return std::nullopt;
    for (;;) {
        rusage usage{};
        int status = 0;
        // WNOHANG lets the deadline be checked between attempts, and wait4 gives the resource use
        // of just this child, where getrusage would add up all children reaped so far.
        const pid_t ended = ::wait4(m_pid, &status, WNOHANG, &usage);
        if (ended == m_pid) {
            m_reaped = true;
            return usage;
        }
        if (ended < 0 && errno != EINTR) {
            // There is no such child left to wait for; setting this stops the destructor from
            // killing a process id the system may have given to another process.
            m_reaped = true;
            return std::nullopt;
        }
        if (monotonicNs() >= deadline)
            break;
        sleepFor(5'000'000);
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_reaped = true;
    return std::nullopt;
}

namespace {

std::optional<QByteArray> readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The number after "<key>:" in a /proc status file.
std::optional<qint64> statusValue(const QByteArray &status, const QByteArray &key)
{
    for (const QByteArray &line : status.split('\n')) {
        // The colon is part of the match, so a key that is merely the beginning of a longer one
        // does not match.
        if (line.startsWith(key + ':')) {
            bool ok = false;
            // "VmRSS:   1234 kB" becomes "1234 kB" after trimming, and its first word gives 1234.
            const qint64 value = line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong(&ok);
            if (ok)
                return value;
        }
    }
    return std::nullopt;
}

QString procPath(pid_t pid, const char *rest)
{
    return QStringLiteral("/proc/%1/").arg(pid) + QLatin1String(rest);
}

} // namespace

std::optional<double> processorMs(pid_t pid)
{
    const std::optional<QByteArray> stat = readProcFile(procPath(pid, "stat"));
    if (!stat)
        return std::nullopt;
    // The name in parentheses may hold spaces; the fields after it start with the state (field 3).
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat->mid(close + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    // The list begins at field 3, so field n is at index n - 3: utime (14) at 11 and stime (15) at
    // 12, hence the 13 fields required above. At 100 ticks a second, 250 ticks make 2500 ms.
    const double ticks = double(fields.at(14 - 3).toLongLong() + fields.at(15 - 3).toLongLong());
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

int childProcessCount(pid_t pid)
{
    int count = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t other = static_cast<pid_t>(entry.toInt(&number));
        if (!number)
            continue;
        const std::optional<QByteArray> stat = readProcFile(procPath(other, "stat"));
        if (!stat)
            continue; // ended meanwhile
        // Searching from the end finds the parenthesis that closes the name even if the name
        // contains one itself.
        const qsizetype close = stat->lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat->mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(4 - 3).toLongLong() == pid)
            ++count;
    }
    return count;
}

// Counts run from each thread's start, so a caller after the switches in an interval subtracts two
// snapshots by thread id; threads that ended between them are absent from the second.
QHash<QString, ThreadSwitches> threadContextSwitches(pid_t pid)
{
    QHash<QString, ThreadSwitches> threads;
    for (const QString &thread : QDir(procPath(pid, "task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = procPath(pid, "task/") + thread;
        const std::optional<QByteArray> status = readProcFile(folder + QStringLiteral("/status"));
        if (!status)
            continue; // the thread has ended meanwhile
        ThreadSwitches counted;
        // The main thread carries the program's name (cut to 15 characters).
        counted.name = thread == QString::number(pid)
            ? QStringLiteral("main")
            : QString::fromUtf8(readProcFile(folder + QStringLiteral("/comm")).value_or(QByteArray()).trimmed());
        counted.switches = statusValue(*status, "voluntary_ctxt_switches").value_or(0)
            + statusValue(*status, "nonvoluntary_ctxt_switches").value_or(0);
        threads.insert(thread, counted);
    }
    return threads;
}

std::optional<qint64> residentKiB(pid_t pid)
{
    const std::optional<QByteArray> status = readProcFile(procPath(pid, "status"));
    return status ? statusValue(*status, "VmRSS") : std::nullopt;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An even count takes the mean of the middle two: 1, 2, 3, 4 gives 2.5, while 1, 2, 9 gives 2.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString runsText(const std::vector<double> &values, int decimals)
{
    QStringList texts;
    for (const double value : values)
        texts << QString::number(value, 'f', decimals);
    return texts.join(QLatin1Char(' '));
}

int countOption(int argc, char *argv[], const char *option, int fallback)
{
    // Stops one short of the end, so an option given last without a value yields the fallback. A
    // value that is not a number reads as 0 and becomes 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    }
    return fallback;
}

void printRatio(const QString &label, const QString &aName, double a, const QString &bName, double b, int decimals,
                const QString &goal)
{
    QString ratio;
    if (b > 0)
        ratio = QString::number(a / b, 'f', 2) + QLatin1Char('x');
    else
        ratio = a > 0 ? QStringLiteral("n/a") : QStringLiteral("-");
    const QString line = QStringLiteral("  %1 %2 %3   %4 %5   ratio %6   goal %7")
                             .arg(label, -30)
                             .arg(aName)
                             .arg(QString::number(a, 'f', decimals), 8)
                             .arg(bName)
                             .arg(QString::number(b, 'f', decimals), 8)
                             .arg(ratio, 7)
                             .arg(goal);
    print(line);
}

void print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printFailure(const QString &what, const QString &errorFile)
{
    print(what + QStringLiteral("; the end of its standard error:"));
    QFile file(errorFile);
    const QList<QByteArray> lines = file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
    // Starts 20 pieces before the end, or at 0 for a shorter file: 50 pieces start at index 30. A
    // file that cannot be opened leaves only the heading.
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - 20); i < lines.size(); ++i)
        print(QStringLiteral("    ") + QString::fromLocal8Bit(lines.at(i)));
}

void prepareChildEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // An address on 127.0.0.1 where nothing listens.
    QTcpServer probe;
    quint16 port = 1;
    // Without a port number the system picks a free one; closing the server right away leaves an
    // address that refuses connections. Port 1 stands in if listening fails.
    if (probe.listen(QHostAddress::LocalHost)) {
        port = probe.serverPort();
        probe.close();
    }
    qputenv("QUOR_RELEASE_API_URL", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
    for (const char *name : {"QUOR_UPDATE_SERVER_URL", "QUOR_FFMPEG_ARCHIVE_URL", "QUOR_FFMPEG_ARCHIVE_SHA256",
                             "QUOR_PLAYLIST_SERVICE_KEY", "QUOR_PLAYLIST_SERVICE_URL", "QUOR_PLAYLIST_SERVICE_HOST",
                             "QUOR_VIDEO_SITE_URL"})
        qunsetenv(name);
}

} // namespace processbench
