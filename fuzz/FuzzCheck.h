// What every fuzz target shares: a property check that stops the run with a readable reason, and a
// way to take a few control bytes off the front of the input.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property that must hold for every input. A failure prints what was expected and the value that
// broke it, then aborts, so libFuzzer keeps the input as a crash artifact.
#define FUZZ_CHECK(condition, detail)                                                                                  \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "Property failed at %s:%d: %s\n", __FILE__, __LINE__, #condition);                    \
            std::fprintf(stderr, "Detail: %s\n", qPrintable(QString(detail)));                                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// The input as a stream: control bytes are taken from the front, the rest is the payload.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    // The next byte, or 0 when none is left.
    uint8_t byte()
    {
        if (m_offset >= m_size)
            return 0;
        return m_data[m_offset++];
    }

    // Up to `count` bytes (fewer at the end).
    QByteArray take(size_t count)
    {
        const size_t n = count < m_size - m_offset ? count : m_size - m_offset;
        QByteArray bytes(reinterpret_cast<const char *>(m_data + m_offset), static_cast<qsizetype>(n));
        m_offset += n;
        return bytes;
    }

    QByteArray rest() { return take(m_size - m_offset); }
    bool atEnd() const { return m_offset >= m_size; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_offset = 0;
};

// The whole input as bytes.
inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}
