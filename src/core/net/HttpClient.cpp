// Where the HTTP client comes from: linked in, or loaded from the program's own module.

#include "net/HttpClient.h"

#include "base/QuorError.h"

#if !defined(QUOR_HTTP_CLIENT_LINKED)
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <unistd.h>
#endif

namespace {

#if !defined(QUOR_HTTP_CLIENT_LINKED)
using MakeFunction = HttpClient *();

// The module's entry point, or the reason it could not be loaded.
struct Module
{
    MakeFunction *make = nullptr;
    QString failure;
};

constexpr char moduleName[] = "libquor-network.so";

// Where the module is: the first folder of the program's library search path that holds it. The
// program's run path names the module's folder: the build's, or the installed one beside the
// program. dlopen() would search it by itself only for calls from the program's own code, and a
// sanitizer's interceptor makes the call from its own library.
QByteArray modulePath()
{
    void *program = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (program && dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
        const std::unique_ptr<Dl_serinfo, decltype(&std::free)> paths(
            static_cast<Dl_serinfo *>(std::malloc(size.dls_size)), &std::free);
        if (paths && dlinfo(program, RTLD_DI_SERINFOSIZE, paths.get()) == 0
            && dlinfo(program, RTLD_DI_SERINFO, paths.get()) == 0) {
            for (unsigned int i = 0; i < paths->dls_cnt; ++i) {
                const QByteArray candidate = QByteArray(paths->dls_serpath[i].dls_name) + '/' + moduleName;
                if (::access(candidate.constData(), R_OK) == 0)
                    return candidate;
            }
        }
    }
    return QByteArray(moduleName); // dlopen() searches, and says what it did not find
}

Module loadModule()
{
    // The module stays loaded: clients and their running transfers live in its code.
    Module module;
    void *handle = dlopen(modulePath().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        module.failure = QString::fromLocal8Bit(dlerror());
        return module;
    }
    module.make = reinterpret_cast<MakeFunction *>(dlsym(handle, "quorMakeHttpClient"));
    if (!module.make)
        module.failure = QStringLiteral("%1 has no quorMakeHttpClient").arg(QLatin1String(moduleName));
    return module;
}
#endif

} // namespace

std::unique_ptr<HttpClient> makeHttpClient()
{
#if defined(QUOR_HTTP_CLIENT_LINKED)
    return std::unique_ptr<HttpClient>(quorMakeHttpClient());
#else
    static const Module module = loadModule();
    if (!module.make)
        throw QuorError(
            QStringLiteral("Video Downloader's network module could not be loaded, so nothing was fetched: %1")
                .arg(module.failure));
    return std::unique_ptr<HttpClient>(module.make());
#endif
}
