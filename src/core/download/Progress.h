#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace Progress {

// The first percentage in a line of yt-dlp output ("[download]  45.3% of ..." gives 45.3), held to
// 0..100 ("99999999999%" gives 100); nothing when the line has none or its number overflows.
std::optional<double> parse(QStringView line);

// A percentage held to 0..100; nothing for NaN or infinity. Every progress that is read or shown
// passes through here, so no display ever rounds a value outside 0..100.
std::optional<double> bounded(double percent);

// The status text for a percentage: exactly two decimals and "%" (45.3 gives "45.30%").
QString statusText(double percent);

} // namespace Progress
