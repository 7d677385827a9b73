// Where the HTTP client comes from: linked in, or loaded from the program's own module.

#include "net/HttpClient.h"

#include "base/QuorError.h"

#if !defined(QUOR_HTTP_CLIENT_LINKED)
#include "base/LazyLibrary.h"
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
    // The module stays loaded: clients and their running transfers live in its code. It is found
    // from the program's own run path (the build's modules/ folder, or ../lib/quor beside the
    // installed program).
    Module module;
    LazyLibrary library(QStringLiteral("libquor-network.so"), LazyLibrary::Origin::Program);
    if (!library.load()) {
        module.failure = library.errorString();
        return module;
    }
    library.resolve("quorMakeHttpClient", module.make, module.failure);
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
