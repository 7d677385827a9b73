/*
 * Sends console lines to Qt's logging at info level, without added quotes.
 */
#include "base/Console.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(quorConsole, "quor", QtInfoMsg)

void consoleLine(const QString &line)
{
    qCInfo(quorConsole).noquote() << line;
}
