// The versions of the tools in the tools folder, as the tools themselves report them.
#pragma once

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The versions of yt-dlp and ffmpeg, read from the programs (`yt-dlp --version`, `ffmpeg -version`),
// and the order of yt-dlp's versions. yt-dlp's versions are dates with an optional build number,
// "2023.03.04" or "2024.08.06.232", compared as numbers part by part.
namespace ToolVersions {

// Both tools' versions, as printed; nothing for a tool that is missing or does not report one.
struct Installed
{
    std::optional<QString> ytDlp;
    std::optional<QString> ffmpeg;
};

// The parts of a version made of whole numbers separated by dots ("2024.08.06" is 2024, 8, 6);
// nothing when the text is not such a version.
std::optional<QList<qint64>> parts(const QString &version);

// Negative, zero or positive as `a` is older than, the same as or newer than `b`; a missing part
// counts as 0 ("2024.08.06" is older than "2024.08.06.1"). Nothing when either is not a version.
std::optional<int> compare(const QString &a, const QString &b);

// True when `candidate` is a version newer than `installed` (both versions).
bool isNewer(const QString &candidate, const QString &installed);

// ffmpeg's version in the first line of `ffmpeg -version`: "ffmpeg version 5.1.6-0+deb12u1
// Copyright ..." gives "5.1.6-0+deb12u1"; empty when the line is not of that form.
QString ffmpegVersionFromLine(const QString &line);

// Runs `<yt-dlp> --version` and yields the version it prints (its first line). Throws QuorError
// when the program does not start, crashes, ends with a non-zero code, does not end within the
// time limit or prints no version.
QCoro::Task<QString> ytDlpVersion(QString program, std::chrono::milliseconds timeLimit);

// Runs `<ffmpeg> -version` and yields the version of its first line. Throws like ytDlpVersion().
QCoro::Task<QString> ffmpegVersion(QString program, std::chrono::milliseconds timeLimit);

// The versions of the tools folder's yt-dlp and ffmpeg (each run at the same time).
QCoro::Task<Installed> installed(QString toolsFolder, std::chrono::milliseconds timeLimit);

// "yt-dlp 2026.12.01, ffmpeg 6.1"; a tool without a version shows "unknown".
QString describe(const Installed &versions);

} // namespace ToolVersions
