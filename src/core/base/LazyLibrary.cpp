#include "base/LazyLibrary.h"

#include <QFile>

#if defined(Q_OS_LINUX)
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <unistd.h>
#endif

namespace {

// Where a module of the program is: the first folder of the program's library search path that
// holds it, else its bare file name. The program's run path names the module's folder: the
// build's, or the installed one beside the program. The system's loader would search it by itself
// only for calls from the program's own code, and a sanitizer's interceptor (or QLibrary, from Qt's
// library) makes the call from another library.
QString onProgramSearchPath(const QString &fileName)
{
#if defined(Q_OS_LINUX)
    void *program = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (program && dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
        const std::unique_ptr<Dl_serinfo, decltype(&std::free)> paths(
            static_cast<Dl_serinfo *>(std::malloc(size.dls_size)), &std::free);
        if (paths && dlinfo(program, RTLD_DI_SERINFOSIZE, paths.get()) == 0
            && dlinfo(program, RTLD_DI_SERINFO, paths.get()) == 0) {
            const QByteArray name = QFile::encodeName(fileName);
            for (unsigned int i = 0; i < paths->dls_cnt; ++i) {
                const QByteArray candidate = QByteArray(paths->dls_serpath[i].dls_name) + '/' + name;
                if (::access(candidate.constData(), R_OK) == 0)
                    return QFile::decodeName(candidate);
            }
        }
    }
#endif
    return fileName; // looked up as the system's, and the failure says what was not found
}

} // namespace

LazyLibrary::LazyLibrary(const QString &fileName, Origin origin)
{
    if (origin == Origin::Program) {
        m_library.setFileName(onProgramSearchPath(fileName));
        m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    } else {
        m_library.setFileName(fileName);
    }
}

bool LazyLibrary::load()
{
    return m_library.load();
}

QString LazyLibrary::errorString() const
{
    return m_library.errorString();
}
