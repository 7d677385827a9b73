#include "download/Progress.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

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
    return bounded(value);
}

std::optional<double> bounded(double percent)
{
    if (!std::isfinite(percent))
        return std::nullopt;
    return std::clamp(percent, 0.0, 100.0);
}

QString statusText(double percent)
{
    return QString::number(percent, 'f', 2) + QLatin1Char('%');
}

} // namespace Progress
