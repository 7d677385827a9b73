/*
 * Searches /proc for processes whose command line holds a given text, leaving out the calling
 * process.
 */
#include "Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace testsupport {

QStringList processesMentioning(const QString &text)
{
    QStringList found;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid == self || pid.toLongLong() <= 0)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process may end between the folder listing and this open, so a failure just skips it.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QByteArray line = cmdline.readAll();
        if (line.isEmpty())
            continue; // a zombie
        // Arguments are NUL-separated; with spaces, a text spanning two arguments matches.
        line.replace('\0', ' ');
        const QString command = QString::fromLocal8Bit(line).trimmed();
        if (command.contains(text))
            found << pid + QLatin1Char(' ') + command;
    }
    return found;
}

} // namespace testsupport
