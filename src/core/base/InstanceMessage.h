// What a later start says to the running one on the instance channel, and what it is answered.
#pragma once

#include <QByteArray>
#include <QStringList>

// A request is one line of JSON, {"addresses": [...]}, of at most maxRequestBytes before its
// newline; the answer is the line "ok". Whatever else a caller sends is not a request: text that
// is not such an object, or a line that goes on past maxRequestBytes. Addresses that are not
// strings are left out; what the rest are is checked where they are used, like any outside text.
namespace InstanceMessage {

inline constexpr qint64 maxRequestBytes = 1024 * 1024;

// The request line for `addresses` (possibly none).
QByteArray request(const QStringList &addresses);

// The running instance's answer line: it took the request.
QByteArray answer();

// What the words a caller has sent so far come to.
struct Reading
{
    enum class Status {
        Incomplete, // no line yet: wait for more
        Bad,        // not a request: drop the caller
        Request,    // a whole request: answer it
    };
    Status status = Status::Incomplete;
    QStringList addresses; // a request's
};

// Reads the words received from a caller so far (everything from its first byte). An unreadable
// line is written to the console ("Ignored an unreadable request ...").
Reading read(const QByteArray &words);

} // namespace InstanceMessage
