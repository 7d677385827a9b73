// The check of the "Paste Link" button: isWebAddress on any text, as the clipboard may hold it.
//
// Input: two control bytes (which control character or line break to put into an accepted text,
// and where), then the text, read as UTF-8.
//
// Properties: an accepted text reads as an http or https address (any letter case of the scheme)
// with a non-empty host that holds no blank; it is one piece of text: no blank at either end, and
// no control character or line break anywhere (a pasted paragraph or a tab inside is not the
// address the user meant), so putting one anywhere into an accepted text makes it refused; blanks
// inside the path and query stay allowed.

#include "FuzzCheck.h"
#include "download/WebAddress.h"

#include <QUrl>

#include <array>

namespace {

bool breaksTheText(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

QString shown(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.unicode() < 0x20 || c.unicode() >= 0x7f
            ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
            : QString(c);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    static const std::array<QChar, 9> breaks = {QChar(u'\n'),     QChar(u'\r'),     QChar(u'\t'),
                                                QChar(u'\0'),     QChar(u'\x1b'),   QChar(u'\x7f'),
                                                QChar(u'\u0085'), QChar(u'\u2028'), QChar(u'\u2029')};
    const QChar inserted = breaks[input.byte() % breaks.size()];
    const uint8_t where = input.byte();
    const QString text = QString::fromUtf8(input.rest());

    const bool accepted = isWebAddress(text);
    const bool oneText = text == text.trimmed() && std::none_of(text.begin(), text.end(), breaksTheText);
    if (!oneText)
        FUZZ_CHECK(!accepted, QStringLiteral("accepted with a blank around or a break inside: ") + shown(text));
    if (!accepted)
        return 0;

    const QUrl url(text, QUrl::TolerantMode);
    FUZZ_CHECK(url.isValid(), shown(text));
    const QString scheme = url.scheme().toLower();
    FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"), shown(text));
    const QString host = url.host();
    FUZZ_CHECK(!host.isEmpty(), shown(text));
    FUZZ_CHECK(std::none_of(host.begin(), host.end(), [](QChar c) { return breaksTheText(c) || c.isSpace(); }),
               shown(text));

    // A break anywhere in an accepted text makes it refused.
    QString broken = text;
    broken.insert(where % (text.size() + 1), inserted);
    FUZZ_CHECK(!isWebAddress(broken), QStringLiteral("accepted: ") + shown(broken));
    return 0;
}
