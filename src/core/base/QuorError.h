#pragma once

#include <QString>
#include <stdexcept>

// The error type thrown across coroutine steps; what() is UTF-8, message() the original text.
class QuorError : public std::runtime_error
{
public:
    explicit QuorError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The text of any exception, for console lines and status texts.
QString errorText(const std::exception &error);
