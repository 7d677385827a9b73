#pragma once

// Only for tests that link the window: the support library itself does not.
#include "screens/DashboardScreen.h"
#include "services/AppContext.h"

#include <chrono>
#include <memory>

namespace testsupport {

namespace detail {
struct OwnedContext
{
    std::unique_ptr<AppContext> ownedContext;
};
} // namespace detail

// The main window as the application makes it, with a context of its own made from `options`:
// the engine and its services live exactly as long as the window, as in one run of the
// application. Deleting it through a DashboardScreen pointer deletes both.
class DashboardWindow : private detail::OwnedContext, public DashboardScreen
{
public:
    explicit DashboardWindow(AppContext::Options options = {})
        : detail::OwnedContext{std::make_unique<AppContext>(std::move(options))}
        , DashboardScreen(*ownedContext)
    {
    }
};

// The options of a window in a test: no update check, nothing opened on the desktop and no folder
// dialog (each says no), and the pause between downloads given.
inline AppContext::Options quietWindowOptions(std::chrono::milliseconds pause = std::chrono::milliseconds(300))
{
    AppContext::Options options;
    options.engine.pauseBetweenDownloads = pause;
    options.checkForUpdate = false;
    options.hooks.files.openUrl = [](const QUrl &) { return false; };
    options.hooks.files.showInFolder = [](const QString &) {};
    options.hooks.pickFolder = [](QWidget *, const QString &) { return std::optional<QString>(); };
    return options;
}

} // namespace testsupport
