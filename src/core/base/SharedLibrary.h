// Calling into a shared library loaded at run time instead of linked.
#pragma once

#include <QLibrary>
#include <QString>

namespace SharedLibrary {

// Sets `function` to the function `name` of the loaded `library`, or to null when it has none. The
// first name missing is written to `failure` ("<file> has no <name>"), which keeps it after that.
template<typename Function>
void resolve(QLibrary &library, const char *name, Function &function, QString &failure)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    if (!function && failure.isEmpty())
        failure = QStringLiteral("%1 has no %2").arg(library.fileName(), QLatin1String(name));
}

} // namespace SharedLibrary
