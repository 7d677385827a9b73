#include "download/JobProgress.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Where the steps after the downloads begin: later when there is only metadata to embed.
constexpr double shareAfterMergeOrConversion = 10;
constexpr double shareAfterPlainDownload = 4;
// How far the steps after the downloads go before the job is complete: the last bit is the row's
// "Completed".
constexpr double lastBeforeComplete = 99;

// The size a report counts against, when it means something: a download in fragments estimates its
// size from the pieces it has, and from the header piece and the first fragment alone (its first
// two reports) that is no measure of anything yet.
std::optional<qint64> expectedSize(const Progress::Report &report)
{
    if (!report.total && report.fragmentCount && report.fragmentIndex.value_or(0) < 2)
        return std::nullopt;
    const std::optional<qint64> size = report.expected();
    return size && *size > 0 ? size : std::nullopt;
}

// Sizes added up, held below what a qint64 holds (each one read is at most 9e18 bytes).
qint64 plus(qint64 a, qint64 b)
{
    constexpr qint64 most = 9'000'000'000'000'000'000;
    return a > most - b ? most : a + b;
}

JobProgress::Phase phaseOf(const QString &step)
{
    if (step == QLatin1String("Merger"))
        return JobProgress::Phase::Merging;
    if (step == QLatin1String("ExtractAudio") || step == QLatin1String("VideoConvertor")
        || step == QLatin1String("VideoRemuxer") || step.startsWith(QLatin1String("Fixup")))
        return JobProgress::Phase::Converting;
    return JobProgress::Phase::Finishing;
}

} // namespace

JobProgress::JobProgress(bool convertsAfterwards, double from)
    : m_convertsAfterwards(convertsAfterwards)
    , m_percent(std::clamp(Progress::bounded(from).value_or(0.0), 0.0, lastBeforeComplete))
{
    m_streamSpan = shareOf(0);
}

double JobProgress::downloadShare() const
{
    const bool heavyAfter = m_convertsAfterwards || (m_planned && m_plan.streams > 1);
    return 100.0 - (heavyAfter ? shareAfterMergeOrConversion : shareAfterPlainDownload);
}

std::optional<qint64> JobProgress::plannedSize(int stream) const
{
    if (!m_planned || stream >= m_plan.streams)
        return std::nullopt;
    const std::optional<qint64> size =
        m_plan.streams == 1 ? (m_plan.size ? m_plan.size : m_plan.sizes[0]) : m_plan.sizes[stream];
    return size && *size > 0 ? size : std::nullopt;
}

double JobProgress::shareOf(int stream) const
{
    const int streams = m_planned ? m_plan.streams : 1;
    if (stream >= streams) // more than planned: what is left (called once m_streamStart is its start)
        return std::max(0.0, downloadShare() - m_streamStart);
    if (streams > 1) {
        const std::optional<qint64> first = plannedSize(0);
        const std::optional<qint64> second = plannedSize(1);
        if (first && second)
            return downloadShare() * static_cast<double>(*plannedSize(stream))
                / (static_cast<double>(*first) + static_cast<double>(*second));
    }
    return downloadShare() / streams;
}

bool JobProgress::raiseTo(double value)
{
    value = std::clamp(value, 0.0, lastBeforeComplete);
    if (value <= m_percent)
        return false;
    m_percent = value;
    return true;
}

bool JobProgress::take(const Progress::Reading &line)
{
    if (line.report)
        return takeReport(*line.report);
    if (line.step)
        return takeStep(*line.step);
    if (line.plan) {
        if (m_stream == 0 && !m_last) {
            m_plan = *line.plan;
            m_planned = true;
            m_streamSpan = shareOf(0);
        }
        return false;
    }
    // yt-dlp's own progress lines, from a yt-dlp that does not know the template.
    if (line.percent && m_phase == Phase::Downloading) {
        Progress::Report report;
        report.finished = *line.percent >= 100.0;
        report.downloaded = qRound64(*line.percent * 100);
        report.total = 100 * 100;
        const double before = m_percent;
        takeReport(report);
        m_last.reset(); // no bytes to show
        return m_percent != before;
    }
    return false;
}

bool JobProgress::takeReport(const Progress::Report &report)
{
    if (m_stepsStarted)
        return false;
    if (m_streamFinished && !report.finished) {
        // The next stream begins where the last one ended.
        m_finishedBytes = plus(m_finishedBytes, m_last && m_last->downloaded ? *m_last->downloaded : 0);
        m_streamStart += m_streamSpan;
        ++m_stream;
        m_streamSpan = shareOf(m_stream);
        m_streamFinished = false;
    }
    const bool changedBytes = !m_last || m_last->downloaded != report.downloaded || m_last->speed != report.speed
        || m_last->eta != report.eta || m_last->finished != report.finished;
    m_last = report;
    m_streamFinished = report.finished;
    std::optional<double> fraction;
    const std::optional<qint64> expected = expectedSize(report);
    if (report.finished)
        fraction = 1.0;
    else if (report.downloaded && expected)
        fraction = std::min(1.0, static_cast<double>(*report.downloaded) / static_cast<double>(*expected));
    const bool raised = fraction && raiseTo(m_streamStart + m_streamSpan * *fraction);
    return raised || changedBytes;
}

bool JobProgress::takeStep(const Progress::Step &step)
{
    const double before = m_percent;
    const Phase phaseBefore = m_phase;
    m_stepsStarted = true;
    raiseTo(downloadShare());
    const Phase phase = phaseOf(step.name);
    if (step.started) {
        // Metadata and the like after a merge or conversion are the end of that work.
        if (phase != Phase::Finishing || m_phase == Phase::Downloading)
            m_phase = phase;
    } else if (phase == Phase::Finishing) {
        raiseTo(m_percent + (lastBeforeComplete - m_percent) / 2);
    } else {
        raiseTo(downloadShare() + (lastBeforeComplete - downloadShare()) * 0.6);
    }
    return m_percent != before || m_phase != phaseBefore;
}

std::optional<qint64> JobProgress::downloaded() const
{
    if (!m_last || !m_last->downloaded)
        return std::nullopt;
    return plus(m_finishedBytes, *m_last->downloaded);
}

std::optional<qint64> JobProgress::total() const
{
    if (!m_last)
        return std::nullopt;
    std::optional<qint64> current = expectedSize(*m_last);
    if (m_last->finished && m_last->downloaded)
        current = m_last->downloaded;
    if (!current)
        return std::nullopt;
    qint64 sum = plus(m_finishedBytes, *current);
    const int streams = m_planned ? m_plan.streams : 1;
    for (int later = m_stream + 1; later < streams; ++later) {
        const std::optional<qint64> size = plannedSize(later);
        if (!size)
            return std::nullopt;
        sum = plus(sum, *size);
    }
    return sum;
}

std::optional<double> JobProgress::speed() const
{
    if (m_phase != Phase::Downloading || m_stepsStarted || !m_last || m_last->finished || !m_last->speed)
        return std::nullopt;
    // Below a byte a second nothing moves; above a pebibyte a second the figure is no measurement.
    const double rate = *m_last->speed;
    if (!(rate >= 1 && rate < 0x1p50))
        return std::nullopt;
    return rate;
}

std::optional<qint64> JobProgress::secondsLeft() const
{
    const std::optional<double> rate = speed();
    if (!rate)
        return std::nullopt;
    const std::optional<qint64> all = total();
    const std::optional<qint64> done = downloaded();
    if (all && done)
        return static_cast<qint64>(std::ceil(static_cast<double>(std::max<qint64>(0, *all - *done)) / *rate));
    // yt-dlp's own reckoning, when it has a size worth reckoning with.
    return expectedSize(*m_last) ? m_last->eta : std::nullopt;
}

JobProgress::Words JobProgress::words() const
{
    Words words;
    switch (m_phase) {
    case Phase::Merging:
        words.step = QStringLiteral("Merging\u2026");
        return words;
    case Phase::Converting:
        words.step = QStringLiteral("Converting\u2026");
        return words;
    case Phase::Finishing:
        words.step = QStringLiteral("Finishing\u2026");
        return words;
    case Phase::Downloading:
        break;
    }
    if (const std::optional<qint64> done = downloaded()) {
        words.sizes = words.shortSizes = sizeText(*done);
        if (const std::optional<qint64> all = total()) {
            const QString whole = sizeText(std::max(*all, *done));
            words.sizes = QStringLiteral("%1 of %2").arg(words.sizes, whole);
            // "12.4 of 48.0 MiB" when both have the same unit.
            const qsizetype unit = whole.lastIndexOf(QLatin1Char(' '));
            words.shortSizes = words.shortSizes.endsWith(QStringView(whole).mid(unit))
                ? QStringLiteral("%1 of %2")
                      .arg(words.shortSizes.left(words.shortSizes.lastIndexOf(QLatin1Char(' '))), whole)
                : words.sizes;
        }
    }
    if (const std::optional<double> rate = speed())
        words.speed = sizeText(qRound64(*rate)) + QStringLiteral("/s");
    if (const std::optional<qint64> left = secondsLeft())
        words.timeLeft = durationText(*left);
    return words;
}

QString JobProgress::details() const
{
    const Words shown = words();
    if (!shown.step.isEmpty())
        return shown.step;
    QStringList parts;
    for (const QString &part : {shown.sizes, shown.speed, shown.timeLeft})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString JobProgress::sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(std::max<qint64>(0, bytes)) + QStringLiteral(" B");
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    // 1023.96 KiB would read "1024.0 KiB": the next unit takes over from where rounding reaches 1024.
    while (value >= 1023.95 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString JobProgress::durationText(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
