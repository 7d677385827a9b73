// Where the HTTP client comes from: linked in, or loaded from the program's own module.

#include "net/HttpClient.h"

#include "base/QuorError.h"

#if !defined(QUOR_HTTP_CLIENT_LINKED)
#include <dlfcn.h>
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

Module loadModule()
{
    // By name, not by path: called from this program, dlopen() looks in the program's run path,
    // which names the module's folder: the build's, or the installed one next to the program.
    // The module stays loaded: clients and their running transfers live in its code.
    Module module;
    void *handle = dlopen("libquor-network.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        module.failure = QString::fromLocal8Bit(dlerror());
        return module;
    }
    module.make = reinterpret_cast<MakeFunction *>(dlsym(handle, "quorMakeHttpClient"));
    if (!module.make)
        module.failure = QStringLiteral("libquor-network.so has no quorMakeHttpClient");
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
