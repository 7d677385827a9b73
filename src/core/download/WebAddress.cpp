#include "download/WebAddress.h"

#include <QUrl>

#include <algorithm>

namespace {

// A control character (C0, DEL, C1) or a Unicode line or paragraph separator.
bool breaksTheText(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

} // namespace

bool isWebAddress(const QString &text)
{
    // QUrl's tolerant reading would take a newline or tab inside as part of the path.
    if (text != text.trimmed() || std::any_of(text.begin(), text.end(), breaksTheText))
        return false;
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    // Qt takes any text as the zone of a bracketed IPv6 host ("[fe80::1%a b]"); no host a
    // connection can be made to holds a blank.
    const QString host = url.host();
    if (host.isEmpty() || std::any_of(host.begin(), host.end(), [](QChar c) { return c.isSpace(); }))
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
