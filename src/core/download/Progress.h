#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace Progress {

// The first percentage in a line of yt-dlp output ("[download]  45.3% of ..." gives 45.3).
std::optional<double> parse(QStringView line);

// The status text for a percentage: exactly two decimals and "%" (45.3 gives "45.30%").
QString statusText(double percent);

} // namespace Progress
