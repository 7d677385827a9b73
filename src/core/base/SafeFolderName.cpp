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
    for (const QChar c : title)
        name.append(isForbidden(c) ? QChar(u'_') : c);
    name = name.trimmed();
    if (name.size() > maximumLength)
        name = name.left(maximumLength).trimmed();

    // Windows drops trailing dots and blanks; "." and ".." name other folders.
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == QLatin1Char('.'))
        --end;
    name.replace(end, name.size() - end, QString(name.size() - end, QLatin1Char('_')));

    static const QRegularExpression deviceName(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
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
