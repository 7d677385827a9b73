// A shared library loaded when it is first needed instead of linked: the one way the program loads
// code of its own choosing at run time (FFmpeg's and libarchive's libraries, the network module).
#pragma once

#include <QLibrary>
#include <QString>

// Once loaded, a library stays loaded for the rest of the run: what was taken from it may be used
// until the program ends. The caller keeps what it took (typically in a function-local static made
// by its first use), not the LazyLibrary.
class LazyLibrary
{
public:
    // Whose library it is, which says where it is looked for and how it is bound.
    enum class Origin {
        // The system's: looked up by its file name (Platform::sharedLibraryFile) as the system looks
        // up libraries; its functions are bound when first called.
        System,
        // The program's own module: looked up first in the program's own library search path (its
        // run path, which names the build's modules/ folder or ../lib/quor beside the installed
        // program), then as System's; bound whole when loaded, so that a module that does not fit
        // the program fails to load rather than at its first call.
        Program,
    };

    explicit LazyLibrary(const QString &fileName, Origin origin = Origin::System);
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    // Loads the library; false when it cannot be, and errorString() says why.
    bool load();
    QString errorString() const;

    // Sets `function` to the function `name` of the loaded library, or to null when it has none. The
    // first name missing is written to `failure` ("<file> has no <name>"), which keeps it after that.
    template<typename Function>
    void resolve(const char *name, Function &function, QString &failure)
    {
        function = reinterpret_cast<Function>(m_library.resolve(name));
        if (!function && failure.isEmpty())
            failure = QStringLiteral("%1 has no %2").arg(m_library.fileName(), QLatin1String(name));
    }

private:
    QLibrary m_library;
};
