#include "base/SafeFolderName.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype maximumLength = 150;

bool isForbidden(QChar c)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    return c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c);
}

} // namespace

QString safeFolderName(const QString &title)
{
    QString name;
    name.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title.at(i);
        if (c.isHighSurrogate() && i + 1 < title.size() && title.at(i + 1).isLowSurrogate()) {
            name.append(c);
            name.append(title.at(++i));
            continue;
        }
        // A surrogate without its partner is half a character: no system can store it.
        name.append(isForbidden(c) || c.isSurrogate() ? QChar(u'_') : c);
    }
    name = name.trimmed();
    if (name.size() > maximumLength) {
        name.truncate(maximumLength);
        if (name.back().isHighSurrogate()) // never keep half of a character cut at the limit
            name.chop(1);
        name = name.trimmed();
    }

    // Windows drops trailing dots and blanks; "." and ".." name other folders.
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == QLatin1Char('.'))
        --end;
    name.replace(end, name.size() - end, QString(name.size() - end, QLatin1Char('_')));

    // Windows also reads COM and LPT followed by a superscript 1, 2 or 3 as devices.
    static const QRegularExpression deviceName(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9\u00B9\u00B2\u00B3]|LPT[0-9\u00B9\u00B2\u00B3])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    if (deviceName.match(name).hasMatch())
        name.insert(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')), u'_');
    return name;
}

QString escapeOutputTemplate(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
}
