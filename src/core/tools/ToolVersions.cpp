// Reading and ordering the tools' versions.

#include "tools/ToolVersions.h"

#include "base/Platform.h"
#include "base/ProcessRun.h"
#include "base/QuorError.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The first line of a program's standard output that holds anything, trimmed.
QString firstLine(const QByteArray &output)
{
    // Splitting at the line feed leaves a carriage return at the end of Windows lines; trimming
    // removes it, and lines holding only white space are passed over.
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (const QString text = line.trimmed(); !text.isEmpty())
            return text;
    }
    return QString();
}

// Runs `program argument` and yields the first line it printed. Throws QuorError when it does not
// run to a clean end.
QCoro::Task<QString> firstLineOf(QString program, QString argument, std::chrono::milliseconds timeLimit)
{
    const QStringList arguments{argument};
    const ProcessResult result = co_await runToCompletion(program, arguments, timeLimit);
    // A crash is checked first because the exit code of a crashed process says nothing.
    if (result.crashed)
        throw QuorError(QStringLiteral("%1 %2 crashed").arg(program, argument));
    if (result.exitCode != 0)
        throw QuorError(QStringLiteral("%1 %2 ended with exit code %3").arg(program, argument).arg(result.exitCode));
    co_return firstLine(result.standardOutput);
}

// Takes over a reading that is already under way and turns its failure into an empty result, so
// that one broken tool does not hide the version of the other.
QCoro::Task<std::optional<QString>> versionOrNothing(QCoro::Task<QString> reading)
{
    try {
        co_return co_await std::move(reading);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace

namespace ToolVersions {

std::optional<QList<qint64>> parts(const QString &version)
{
    // Up to 18 digits a part, so that every part fits.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,18}(\\.[0-9]{1,18})*$"));
    // Texts such as "", "v1.0", "1." and "1..2" are refused here, so the conversion below gets
    // digits in each part. Leading zeros do no harm: "08" is read as the decimal 8.
    if (!pattern.match(version).hasMatch())
        return std::nullopt;
    QList<qint64> numbers;
    for (const QString &part : version.split(QLatin1Char('.')))
        numbers.append(part.toLongLong());
    return numbers;
}

std::optional<int> compare(const QString &a, const QString &b)
{
    const std::optional<QList<qint64>> left = parts(a);
    const std::optional<QList<qint64>> right = parts(b);
    if (!left || !right)
        return std::nullopt;
    // The first part that differs decides. "2024.10" against "2024.9.5" gives 1, because 10 is
    // greater than 9, although as text "10" sorts before "9". The shorter version is filled up
    // with zeros, so "1" and "1.0" are equal.
    for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
        const qint64 l = i < left->size() ? left->at(i) : 0;
        const qint64 r = i < right->size() ? right->at(i) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

bool isNewer(const QString &candidate, const QString &installed)
{
    const std::optional<int> order = compare(candidate, installed);
    // A text that is no version gives no order, and so never counts as newer.
    return order && *order > 0;
}

QString ffmpegVersionFromLine(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*ffmpeg version (\\S+)"));
    // captured(1) is empty when the line does not match, which ffmpegVersion() takes as no
    // version.
    return pattern.match(line).captured(1);
}

QCoro::Task<QString> ytDlpVersion(QString program, std::chrono::milliseconds timeLimit)
{
    const QString version = co_await firstLineOf(program, QStringLiteral("--version"), timeLimit);
    // Unlike ffmpeg's version, which may be any text without spaces, this one must be made of
    // numbers, because it is compared later. The error message quotes at most 80 characters of
    // what was printed.
    if (!parts(version))
        throw QuorError(QStringLiteral("%1 --version printed no version%2")
                            .arg(program, version.isEmpty() ? QString() : QStringLiteral(": ") + version.left(80)));
    co_return version;
}

QCoro::Task<QString> ffmpegVersion(QString program, std::chrono::milliseconds timeLimit)
{
    const QString line = co_await firstLineOf(program, QStringLiteral("-version"), timeLimit);
    const QString version = ffmpegVersionFromLine(line);
    if (version.isEmpty())
        throw QuorError(QStringLiteral("%1 -version printed no version").arg(program));
    co_return version;
}

// A QCoro task starts running when it is called, not when it is awaited. The two programs
// therefore run side by side, and the wait is about that of the slower one, not the sum of both.
// Neither await throws for a tool that fails, since versionOrNothing() has already caught its
// std::exception.
QCoro::Task<Installed> installed(QString toolsFolder, std::chrono::milliseconds timeLimit)
{
    // Both start before either is awaited.
    QCoro::Task<std::optional<QString>> ytDlp =
        versionOrNothing(ytDlpVersion(Platform::toolPath(toolsFolder, Platform::Tool::YtDlp), timeLimit));
    QCoro::Task<std::optional<QString>> ffmpeg =
        versionOrNothing(ffmpegVersion(Platform::toolPath(toolsFolder, Platform::Tool::Ffmpeg), timeLimit));
    Installed versions;
    versions.ytDlp = co_await std::move(ytDlp);
    versions.ffmpeg = co_await std::move(ffmpeg);
    co_return versions;
}

QString describe(const Installed &versions)
{
    const QString unknown = QStringLiteral("unknown");
    // Both values go into a single arg() call, so a "%2" inside the first version would not be
    // replaced by the second.
    return QStringLiteral("yt-dlp %1, ffmpeg %2")
        .arg(versions.ytDlp.value_or(unknown), versions.ffmpeg.value_or(unknown));
}

} // namespace ToolVersions
