// One window per user: the first start listens on a local channel that only its user can reach;
// a later start hands its web addresses over through it and ends.
#pragma once

#include "base/InstanceChannel.h"
#include "base/InstanceMessage.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <optional>

// The channel is a local socket in the user's runtime folder on Linux (a named pipe on Windows),
// open to its own user only: the socket file (or pipe) allows only that user, and on Linux each
// caller's user id is checked again before a word of it is read (InstanceChannel).
//
// A request is one line of JSON, {"addresses": [...]}, of at most maxRequestBytes; the answer is
// the line "ok" (InstanceMessage). The running instance brings its window to the front and adds the
// addresses; what they are is checked there, like any outside text.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The channel's name: a socket's full path, or a pipe's name (Platform::instanceChannelName()).
        QString name;
        // How long a later start waits for the running one to connect and answer.
        std::chrono::milliseconds answerTimeout{3000};
        // How long a caller may take to say what it wants before it is dropped.
        std::chrono::milliseconds requestTimeout{5000};
        // The user whose calls are heard (Platform::currentUserId()); calls of any other are refused.
        std::optional<qint64> allowedUser;
    };

    enum class Role {
        First,      // this start runs the window (listening, or alone when the channel could not be made)
        HandedOver, // a running instance took the addresses: this start should end
    };

    static constexpr qint64 maxRequestBytes = InstanceMessage::maxRequestBytes;

    explicit SingleInstance(QObject *parent = nullptr);
    explicit SingleInstance(Options options, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Hands `addresses` (possibly none: then the running window only comes to the front) to a
    // running instance, or else starts listening. Waits at most answerTimeout for an answer; call
    // before the event loop runs. A channel left behind by an instance that was killed is taken
    // over; one whose owner is alive but does not answer is left to it, and this start runs alone.
    Role start(const QStringList &addresses);

    // Whether this instance listens for later starts.
    bool isListening() const;

    // A later start's request (already checked to come from the same user).
    Q_SIGNAL void requested(const QStringList &addresses);

private:
    InstanceChannel::Handing handOver(const QStringList &addresses) const;
    InstanceChannel::Listening listen();

    Options m_options;
    InstanceChannel *m_channel = nullptr; // a child, made by the first listen()
};
