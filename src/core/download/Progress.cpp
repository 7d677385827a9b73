#include "download/Progress.h"

#include <QRegularExpression>

namespace Progress {

std::optional<double> parse(QStringView line)
{
    static const QRegularExpression percentage(QStringLiteral("(\\d+(\\.\\d+)?)%"));
    const QRegularExpressionMatch match = percentage.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.capturedView(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString statusText(double percent)
{
    return QString::number(percent, 'f', 2) + QLatin1Char('%');
}

} // namespace Progress
