/*
 * Decides at startup whether this process runs the window or passes its addresses to one that
 * already does. start() calls the channel as a client first and tries to own it as a listener only
 * when no one is there. Later starts then reach this object as requested() signals, relayed from
 * the channel.
 */
#include "base/SingleInstance.h"

#include "base/Console.h"
#include "base/Platform.h"

#include <utility>

SingleInstance::SingleInstance(QObject *parent)
    : SingleInstance(Options(), parent)
{
}

SingleInstance::SingleInstance(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (m_options.name.isEmpty())
        m_options.name = Platform::instanceChannelName();
    if (!m_options.allowedUser)
        m_options.allowedUser = Platform::currentUserId();
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const
{
    return m_channel && m_channel->isListening();
}

InstanceChannel::Handing SingleInstance::handOver(const QStringList &addresses) const
{
    return InstanceChannel::handOver(m_options.name, addresses, m_options.answerTimeout);
}

InstanceChannel::Listening SingleInstance::listen()
{
    if (!m_channel) {
        // The channel is made and connected once, because start() can call listen() up to three
        // times and a second connection would deliver each request twice.
        m_channel = new InstanceChannel({m_options.requestTimeout, m_options.allowedUser}, this);
        connect(m_channel, &InstanceChannel::requested, this, &SingleInstance::requested);
    }
    return m_channel->listen(m_options.name);
}

SingleInstance::Role SingleInstance::start(const QStringList &addresses)
{
    // Two starts at the same moment both find no one there; one of them then gets the channel and
    // the other hands over to it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (handOver(addresses)) {
        case InstanceChannel::Handing::Taken:
            return Role::HandedOver;
        case InstanceChannel::Handing::NoAnswer:
            consoleLine(QStringLiteral("Another Video Downloader is running but does not answer; starting alone."));
            return Role::First;
        case InstanceChannel::Handing::NoOneThere:
            // This leaves the switch, not the loop: with no one there, the start goes on to
            // listen.
            break;
        }
        const InstanceChannel::Listening listening = listen();
        if (listening == InstanceChannel::Listening::Yes)
            return Role::First;
        // This one leaves the loop. Another round helps only when the name is in use, since
        // handOver() may then reach the owner.
        if (listening != InstanceChannel::Listening::InUse)
            break;
    }
    // Still no one answers on a channel that exists: an instance that was killed left it behind.
    if (handOver(addresses) == InstanceChannel::Handing::Taken)
        return Role::HandedOver;
    InstanceChannel::remove(m_options.name);
    // A failure here still gives Role::First: the window runs, but isListening() is false.
    if (listen() != InstanceChannel::Listening::Yes)
        consoleLine(QStringLiteral("Could not listen for later starts: ") + m_channel->errorString());
    return Role::First;
}
