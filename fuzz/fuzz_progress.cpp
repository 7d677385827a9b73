// yt-dlp's output as the engine reads it: bytes cut into lines by LineBuffer (in reads split at
// any points), then each line read for a percentage by Progress::parse, and as a report of the
// engine's progress template by Progress::parseReport and Progress::percentOf.
//
// Properties: the lines do not depend on where the reads were split; they are exactly the non-empty
// runs between "\n" and "\r", decoded as UTF-8; a percentage read is finite and within 0..100, and
// its status text is digits, a point, two decimals and "%"; a report's known values are not
// negative, and the percentage of any line is finite and within 0..100. The whole job's progress
// (JobProgress) fed with the lines never goes back, stays within 0..99 until the job completes,
// and its sizes are never negative.

#include "FuzzCheck.h"
#include "base/LineBuffer.h"
#include "download/JobProgress.h"
#include "download/Progress.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The lines as the engine must see them, computed without LineBuffer.
QStringList expectedLines(const QByteArray &bytes)
{
    QStringList lines;
    QByteArray current;
    for (const char c : bytes) {
        if (c == '\n' || c == '\r') {
            if (!current.isEmpty())
                lines.append(QString::fromUtf8(current));
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        lines.append(QString::fromUtf8(current));
    return lines;
}

QStringList readInOnePiece(const QByteArray &bytes)
{
    LineBuffer buffer;
    QStringList lines = buffer.append(bytes);
    lines += buffer.finish();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    // Up to 15 read sizes first, then the output itself.
    const int reads = input.byte() % 16;
    QList<int> readSizes;
    for (int i = 0; i < reads; ++i)
        readSizes.append(input.byte());
    const QByteArray output = input.rest();

    LineBuffer buffer;
    QStringList lines;
    qsizetype offset = 0;
    for (const int readSize : readSizes) {
        lines += buffer.append(output.mid(offset, readSize));
        offset += std::min<qsizetype>(readSize, output.size() - offset);
    }
    lines += buffer.append(output.mid(offset));
    lines += buffer.finish();
    FUZZ_CHECK(buffer.finish().isEmpty(), QStringLiteral("finish() twice gave lines"));

    const QStringList expected = expectedLines(output);
    FUZZ_CHECK(lines == expected,
               lines.join(QLatin1Char('|')) + QStringLiteral(" != ") + expected.join(QLatin1Char('|')));
    FUZZ_CHECK(readInOnePiece(output) == expected, QStringLiteral("one read differs"));

    static const QRegularExpression statusForm(QStringLiteral("^[0-9]{1,3}\\.[0-9]{2}%$"));
    JobProgress job(readSizes.size() % 2 == 1, readSizes.isEmpty() ? 0.0 : readSizes.first() - 20.0);
    for (const QString &line : lines) {
        const double before = job.percent();
        job.take(line);
        FUZZ_CHECK(std::isfinite(job.percent()) && job.percent() >= before && job.percent() <= 99.0,
                   line + QStringLiteral(" -> %1 after %2").arg(job.percent()).arg(before));
        FUZZ_CHECK(job.downloaded().value_or(0) >= 0 && job.total().value_or(0) >= 0
                       && job.secondsLeft().value_or(0) >= 0,
                   line);
        FUZZ_CHECK(!job.details().contains(QLatin1Char('-')), line + QStringLiteral(" -> ") + job.details());
        FUZZ_CHECK(!line.isEmpty() && !line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')), line);
        if (const std::optional<Progress::Report> report = Progress::parseReport(line)) {
            const auto notNegative = [](const auto &value) { return !value || *value >= 0; };
            FUZZ_CHECK(notNegative(report->downloaded) && notNegative(report->total) && notNegative(report->estimate)
                           && notNegative(report->eta) && notNegative(report->fragmentIndex)
                           && notNegative(report->fragmentCount),
                       line);
            FUZZ_CHECK(!report->speed || (std::isfinite(*report->speed) && *report->speed >= 0), line);
        }
        if (const std::optional<double> shown = Progress::percentOf(line))
            FUZZ_CHECK(std::isfinite(*shown) && *shown >= 0.0 && *shown <= 100.0, line);
        const std::optional<double> percent = Progress::parse(line);
        if (!percent)
            continue;
        FUZZ_CHECK(std::isfinite(*percent) && *percent >= 0.0 && *percent <= 100.0, line);
        const QString status = Progress::statusText(*percent);
        FUZZ_CHECK(statusForm.match(status).hasMatch(), line + QStringLiteral(" -> ") + status);
    }
    return 0;
}
