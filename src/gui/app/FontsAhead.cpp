#include "app/FontsAhead.h"

#include "base/SideThread.h"

#include <QFontDatabase>
#include <QStringList>

#include <memory>
#include <system_error>
#include <utility>

#if defined(QUOR_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

FontConfigurationAhead::FontConfigurationAhead()
{
#if defined(QUOR_HAVE_FONTCONFIG)
    auto read = std::make_shared<std::promise<void>>();
    std::shared_future<void> done = read->get_future().share();
    try {
        // Loads the configuration and makes it the current one, which the toolkit then finds.
        m_thread = std::make_unique<SideThread>([read] {
            FcInit();
            read->set_value();
        });
        m_done = std::move(done);
    } catch (const std::system_error &) {
        // No thread to be had: the toolkit reads the configuration itself, as without this.
    }
#endif
}

FontConfigurationAhead::~FontConfigurationAhead() = default;

void FontConfigurationAhead::wait() const
{
    if (m_done.valid())
        m_done.wait();
}

FontsAhead::FontsAhead(const FontConfigurationAhead &configuration)
{
    try {
        m_thread = std::make_unique<SideThread>([configured = configuration.done()] {
            if (configured.valid())
                configured.wait();
            QFontDatabase::families();
        });
    } catch (const std::system_error &) {
        // No thread to be had: the window's first text lists the fonts, as without this.
    }
}

FontsAhead::~FontsAhead() = default;
