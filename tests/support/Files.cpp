/*
 * Moves whole files in and out of memory in one call; the local QFile closes the file on return.
 */
#include "Files.h"

#include <QFile>

namespace testsupport {

QByteArray readFile(const QString &path, const QByteArray &ifUnreadable)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : ifUnreadable;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace testsupport
