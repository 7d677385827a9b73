#include "base/SafeFolderName.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype maximumLength = 150;

bool isForbidden(QChar c)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    return c.category() == QChar::Other_Control || forbidden.contains(c);
}

// The name within the length limit, never cut inside a character, with an end Windows keeps: no
// blank, and trailing dots made "_" (Windows drops them; "." and ".." name other folders). Leading
// dots are made "_" too: a folder whose name starts with one is hidden, and the files screens
// never list it.
QString fitted(QString name)
{
    if (name.size() > maximumLength) {
        name.truncate(maximumLength);
        if (name.back().isHighSurrogate()) // never keep half of a character cut at the limit
            name.chop(1);
        name = name.trimmed();
    }
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == QLatin1Char('.'))
        --end;
    name.replace(end, name.size() - end, QString(name.size() - end, QLatin1Char('_')));
    for (qsizetype i = 0; i < name.size() && name.at(i) == QLatin1Char('.'); ++i)
        name[i] = QLatin1Char('_');
    return name;
}

} // namespace

QString safeFolderName(const QString &title)
{
    // Blanks and line breaks around the title go first: a blank title gives no name.
    const QString text = title.trimmed();
    QString name;
    name.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            name.append(c);
            name.append(text.at(++i));
            continue;
        }
        // A surrogate without its partner is half a character: no system can store it.
        name.append(isForbidden(c) || c.isSurrogate() ? QChar(u'_') : c);
    }
    name = fitted(name);

    // Windows reads the part before the first dot, without the blanks that end it, as a device
    // name, also COM and LPT followed by a superscript 1, 2 or 3.
    static const QRegularExpression deviceName(
        QStringLiteral(
            "^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|COM[0-9\u00B9\u00B2\u00B3]|LPT[0-9\u00B9\u00B2\u00B3]) *(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch device = deviceName.match(name);
    if (device.hasMatch()) {
        name.insert(device.capturedEnd(1), u'_');
        name = fitted(name); // the mark may take it past the limit
    }
    return name;
}

QString escapeOutputTemplate(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
}
