#include "app/FontsAhead.h"

#include <QFontDatabase>
#include <QStringList>

#include <system_error>

FontsAhead::FontsAhead()
{
    try {
        m_thread = std::thread([] { QFontDatabase::families(); });
    } catch (const std::system_error &) {
        // No thread to be had: the window's first text reads the fonts, as without this.
    }
}

FontsAhead::~FontsAhead()
{
    if (m_thread.joinable())
        m_thread.join();
}
