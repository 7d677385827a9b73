/*
 * Defines the lines yt-dlp is asked to print and reads them back. Each template function is paired
 * with a parser that relies on its marker, field order and field count, so the two must change
 * together. read() is the way in for a line of output: it picks the parser by the marker, and
 * falls back to the percentage in yt-dlp's own download lines. No progress is kept between lines;
 * adding them up is JobProgress's work.
 */
#include "download/Progress.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Progress {

namespace {

// read() tests how a line starts, and the parsers compare the whole first field. A marker must
// therefore contain no space, and none may be the beginning of another.
const QLatin1StringView reportMarker("quor-progress");
const QLatin1StringView stepMarker("quor-step");
const QLatin1StringView planMarker("quor-plan");

std::optional<qint64> count(QStringView field)
{
    bool ok = false;
    // yt-dlp prints some sizes as floats ("192324.0").
    const double value = field.toDouble(&ok);
    // "NA" already fails the conversion, while "nan" and "inf" pass it and are stopped here. The
    // bound lies just under the largest qint64, about 9.22e18, so the cast is defined.
    if (!ok || !std::isfinite(value) || value < 0 || value > 9.0e18)
        return std::nullopt;
    return static_cast<qint64>(value);
}

// The fraction is kept, and there is no upper bound because nothing is cast to an integer.
std::optional<double> rate(QStringView field)
{
    bool ok = false;
    const double value = field.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

std::optional<int> index(QStringView field)
{
    const std::optional<qint64> value = count(field);
    // A number too large for int becomes unknown instead of wrapping to a wrong, perhaps negative,
    // index.
    if (!value || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

QString reportTemplate()
{
    // The word before the colon tells yt-dlp which kind of output the template is for. The marker
    // and eight values make the nine fields that parseReport() requires.
    return QStringLiteral("download:") + reportMarker
        + QStringLiteral(" %(progress.status)s %(progress.downloaded_bytes)s %(progress.total_bytes)s"
                         " %(progress.total_bytes_estimate)s %(progress.speed)s %(progress.eta)s"
                         " %(progress.fragment_index)s %(progress.fragment_count)s");
}

QString stepTemplate()
{
    return QStringLiteral("postprocess:") + stepMarker
        + QStringLiteral(" %(progress.status)s %(progress.postprocessor)s\r");
}

QString planTemplate()
{
    // Names joined by a comma are alternatives: yt-dlp prints the first that has a value, so the
    // exact size is preferred to the approximate one. A single format has no requested_formats,
    // and its two stream sizes come out as "NA".
    return QStringLiteral("before_dl:") + planMarker
        + QStringLiteral(" %(format_id)s"
                         " %(requested_formats.0.filesize,requested_formats.0.filesize_approx)d"
                         " %(requested_formats.1.filesize,requested_formats.1.filesize_approx)d"
                         " %(filesize,filesize_approx)d");
}

std::optional<Step> parseStep(QStringView line)
{
    // Trimming also removes the "\r" that ends the template, which would otherwise stick to the
    // step's name.
    const QList<QStringView> fields = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() != 3 || fields.at(0) != stepMarker)
        return std::nullopt;
    Step step;
    if (fields.at(1) == QLatin1String("started"))
        step.started = true;
    else if (fields.at(1) != QLatin1String("finished"))
        return std::nullopt;
    step.name = fields.at(2).toString();
    return step;
}

std::optional<Plan> parsePlan(QStringView line)
{
    const QList<QStringView> fields = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() != 5 || fields.at(0) != planMarker || fields.at(1) == QLatin1String("NA"))
        return std::nullopt;
    Plan plan;
    // The streams are counted by the "+" signs: "137+140" gives 2 and "18" gives 1. The cap of 2
    // matches the two slots of Plan::sizes.
    plan.streams = std::clamp(int(fields.at(1).count(QLatin1Char('+'))) + 1, 1, 2);
    plan.sizes[0] = count(fields.at(2));
    plan.sizes[1] = count(fields.at(3));
    plan.size = count(fields.at(4));
    return plan;
}

std::optional<double> Report::percent() const
{
    // This comes first so that a finished stream counts as 100 even when its size was never known.
    if (finished)
        return 100.0;
    const std::optional<qint64> size = expected();
    // A size of 0 would divide by zero, so it counts as unknown. With 50 of 200 bytes the result
    // is 25; with 120 of an estimated 100, bounded() holds it to 100.
    if (!downloaded || !size || *size <= 0)
        return std::nullopt;
    return bounded(100.0 * static_cast<double>(*downloaded) / static_cast<double>(*size));
}

std::optional<Report> parseReport(QStringView line)
{
    const QList<QStringView> fields = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() != 9 || fields.at(0) != reportMarker)
        return std::nullopt;
    Report report;
    if (fields.at(1) == QLatin1String("finished"))
        report.finished = true;
    else if (fields.at(1) != QLatin1String("downloading"))
        return std::nullopt; // an error step, or not ours
    report.downloaded = count(fields.at(2));
    report.total = count(fields.at(3));
    report.estimate = count(fields.at(4));
    report.speed = rate(fields.at(5));
    report.eta = count(fields.at(6));
    report.fragmentIndex = index(fields.at(7));
    report.fragmentCount = index(fields.at(8));
    return report;
}

std::optional<double> parse(QStringView line)
{
    // Static, so the pattern is compiled once and not for each line of output.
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

namespace {

// The percentage of one of yt-dlp's own progress lines ("[download]  45.3% of ..."). Other lines,
// such as a title that a run prints ("Top 40% Hits"), tell nothing of the progress.
std::optional<double> ownLinePercent(QStringView line)
{
    if (!line.trimmed().startsWith(QLatin1String("[download]")))
        return std::nullopt;
    return parse(line);
}

} // namespace

Reading read(QStringView line)
{
    Reading reading;
    const QStringView text = line.trimmed();
    // Only a line with one of the templates' markers is split into fields.
    if (text.startsWith(reportMarker)) {
        // The assignment is intended: it stores the report and tests whether there is one. A
        // marked line that fails to parse goes on to the end of the function, where it yields no
        // percentage.
        if ((reading.report = parseReport(text))) {
            reading.percent = reading.report->percent();
            // The end of a stream counts as media even when yt-dlp gave no byte count.
            reading.showsBytes = reading.report->finished || reading.report->downloaded.value_or(0) > 0;
            return reading;
        }
    } else if (text.startsWith(stepMarker)) {
        if ((reading.step = parseStep(text)))
            return reading;
    } else if (text.startsWith(planMarker)) {
        if ((reading.plan = parsePlan(text)))
            return reading;
    }
    reading.percent = ownLinePercent(text);
    reading.showsBytes = reading.percent && *reading.percent > 0;
    return reading;
}

std::optional<double> percentOf(QStringView line)
{
    return read(line).percent;
}

bool showsBytes(QStringView line)
{
    return read(line).showsBytes;
}

std::optional<double> bounded(double percent)
{
    // NaN has to be caught before the clamp, which would return it unchanged because its
    // comparisons are all false.
    if (!std::isfinite(percent))
        return std::nullopt;
    return std::clamp(percent, 0.0, 100.0);
}

QString statusText(double percent)
{
    // Rounding can reach the next whole number: 99.999 is shown as "100.00%".
    return QString::number(percent, 'f', 2) + QLatin1Char('%');
}

} // namespace Progress
