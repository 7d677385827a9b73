#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// A whole file's bytes; `ifUnreadable` when it cannot be read (by default a text no real content
// equals, so a missing file never passes for an expected one).
QByteArray readFile(const QString &path, const QByteArray &ifUnreadable = QByteArrayLiteral("<unreadable>"));

// Writes bytes to a file, replacing it; false when not all of them could be written.
bool writeFile(const QString &path, const QByteArray &data);

} // namespace testsupport
