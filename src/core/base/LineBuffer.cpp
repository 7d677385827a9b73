/*
 * Splits a stream of bytes into lines, carrying the unfinished tail from one append to the next
 * until finish hands it out.
 */
#include "base/LineBuffer.h"

QStringList LineBuffer::append(const QByteArray &bytes)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\n' && c != '\r')
            continue;
        m_pending.append(bytes.constData() + start, i - start);
        // Empty lines are dropped, so "a\r\nb\n" gives just "a" and "b".
        if (!m_pending.isEmpty())
            lines.append(QString::fromUtf8(m_pending));
        m_pending.clear();
        start = i + 1;
    }
    m_pending.append(bytes.constData() + start, bytes.size() - start);
    return lines;
}

QStringList LineBuffer::finish()
{
    QStringList lines;
    if (!m_pending.isEmpty())
        lines.append(QString::fromUtf8(m_pending));
    m_pending.clear();
    return lines;
}
