#pragma once

#include <QByteArray>
#include <QStringList>

// Cuts a child's output into whole lines. Bytes stay buffered until their line ends ("\n" or "\r"),
// so a line split across two reads (or a character split across two reads) is never seen in pieces.
class LineBuffer
{
public:
    // Adds bytes; returns the lines they complete, decoded as UTF-8, without their line ends.
    QStringList append(const QByteArray &bytes);
    // Returns what is left as a last line (if anything) and empties the buffer.
    QStringList finish();

private:
    QByteArray m_pending;
};
