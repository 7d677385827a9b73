#pragma once

#include <QString>

// The names of the values in the preferences store, in one place for every reader and writer.
namespace PreferenceKeys {

inline constexpr QLatin1String downloadType{"downloadType"};
inline constexpr QLatin1String downloadPath{"downloadPath"};
inline constexpr QLatin1String audioQuality{"audioQuality"};
inline constexpr QLatin1String audioFormat{"audioFormat"};
inline constexpr QLatin1String videoQuality{"videoQuality"};
inline constexpr QLatin1String videoFormat{"videoFormat"};
// The end of the update check's quiet period (milliseconds since 1970-01-01 UTC).
inline constexpr QLatin1String lastUpdateCheck{"last_update_check"};
// "false" turns the automatic yt-dlp update checks off; they are on otherwise.
inline constexpr QLatin1String ytDlpAutoUpdate{"ytDlpAutoUpdate"};
// When the last yt-dlp update check ran (milliseconds since 1970-01-01 UTC).
inline constexpr QLatin1String ytDlpLastUpdateCheck{"ytDlpLastUpdateCheck"};
// How many downloads run at the same time (1 to 4; 1 when absent).
inline constexpr QLatin1String concurrentDownloads{"concurrentDownloads"};
// "false" keeps downloads that end from telling the desktop; they tell it otherwise.
inline constexpr QLatin1String notifications{"notifications"};
// The main window's size, position and maximised state as the window system last had them
// (QWidget::saveGeometry, in Base64).
inline constexpr QLatin1String windowGeometry{"windowGeometry"};

} // namespace PreferenceKeys
