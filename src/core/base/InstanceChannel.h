// The local channel between starts of the application, made the way the system has one. Each
// system's is a file of its own, and CMake builds the one of the system it builds for:
// - InstanceChannelUnix.cpp: a Unix socket whose file admits its user alone; on Linux each
//   caller's user id is checked again before a word of it is read;
// - InstanceChannelWindows.cpp: a named pipe through Qt's local server, whose access list admits
//   the user alone.
// What goes through it is InstanceMessage's: a request line from the later start, an answer line
// back.
#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // How long a caller may take to say what it wants before it is dropped.
        std::chrono::milliseconds requestTimeout{5000};
        // The user whose calls are heard, where the system tells who calls (Linux); calls of any
        // other are refused.
        std::optional<qint64> allowedUser;
    };

    enum class Listening { Yes, InUse, Failed };
    enum class Handing { Taken, NoOneThere, NoAnswer };

    explicit InstanceChannel(Options options, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Listens at `name` (a socket's full path, or a pipe's name); again after a failure. InUse when
    // someone listens there already, or a channel left behind holds the name.
    Listening listen(const QString &name);
    bool isListening() const;
    // Why the last listen() failed.
    QString errorString() const;

    // A caller's request, answered already. Callers that send anything but a request, or too
    // much, or take too long, are dropped unheard.
    Q_SIGNAL void requested(const QStringList &addresses);

    // Hands `addresses` to the instance that listens at `name`. Each step waits at most `timeout`:
    // connecting, sending, and each wait for the answer.
    static Handing handOver(const QString &name, const QStringList &addresses, std::chrono::milliseconds timeout);

    // Takes away a channel left behind by an instance that was killed.
    static void remove(const QString &name);

private:
    struct Listener; // the listening end, as this system has it
    void accept();

    Options m_options;
    std::unique_ptr<Listener> m_listener;
    QString m_error;
};
