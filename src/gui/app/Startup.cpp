#include "app/Startup.h"

#include "app/QuorApp.h"
#include "base/SideThread.h"
#include "download/DownloadManager.h"

#include <system_error>
#include <utility>

#if defined(QUOR_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

Startup::Startup(int &argc, char **argv)
{
#if defined(QUOR_HAVE_FONTCONFIG)
    auto read = std::make_shared<std::promise<void>>();
    std::shared_future<void> done = read->get_future().share();
    try {
        // Loads the configuration and makes it the current one, which the toolkit then finds.
        m_fontConfiguration = std::make_unique<SideThread>([read] {
            FcInit();
            read->set_value();
        });
        m_fontConfigurationRead = std::move(done);
    } catch (const std::system_error &) {
        // No thread to be had: the toolkit reads the configuration itself, at the first text.
    }
#endif
    m_application.emplace(argc, argv);
}

Startup::~Startup() = default;

void Startup::waitForFontConfiguration() const
{
    if (m_fontConfigurationRead.valid())
        m_fontConfigurationRead.wait();
}

Startup::Ahead Startup::configure()
{
    QuorApp::configureApplication(*m_application);
    return Ahead(*this);
}

Startup::Ahead::Ahead(const Startup &startup)
    : m_startup(&startup)
{
    DownloadManager::restoreHistoryAhead();
}

Startup::Ahead::~Ahead() = default;

void Startup::Ahead::show(QWidget &window)
{
    m_startup->waitForFontConfiguration();
    window.show();
}
