#include "app/FontsAhead.h"

#include "base/SideThread.h"

#include <QFontDatabase>
#include <QStringList>

#include <system_error>

FontsAhead::FontsAhead()
{
    try {
        m_thread = std::make_unique<SideThread>([] { QFontDatabase::families(); });
    } catch (const std::system_error &) {
        // No thread to be had: the window's first text reads the fonts, as without this.
    }
}

FontsAhead::~FontsAhead() = default;
