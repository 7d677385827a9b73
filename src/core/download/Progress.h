#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace Progress {

// What yt-dlp is asked to print for each progress step of a download (its --progress-template):
// a marker word, then the fields of one Report in order, "NA" where yt-dlp has no value.
QString reportTemplate();

// One progress step of a download as yt-dlp reported it through reportTemplate(). Sizes in bytes,
// speed in bytes a second, time left in seconds; each one only when yt-dlp knew it.
struct Report
{
    bool finished = false; // the file is complete ("finished"), not still "downloading"
    std::optional<qint64> downloaded;
    std::optional<qint64> total;    // the size the server announced
    std::optional<qint64> estimate; // yt-dlp's guess when none was announced (fragments)
    std::optional<double> speed;
    std::optional<qint64> eta;
    std::optional<int> fragmentIndex; // of a download in fragments (HLS, DASH)
    std::optional<int> fragmentCount;

    // The size to count against: the announced one, else the estimate.
    std::optional<qint64> expected() const { return total ? total : estimate; }
    // 0..100 from the bytes; 100 once finished; nothing while the size is unknown.
    std::optional<double> percent() const;
};

// What yt-dlp is asked to print as each of its steps after the download starts and ends (merging
// streams, converting, embedding metadata...): a marker word, "started" or "finished", and the
// step's name. yt-dlp ends these lines with no line feed, so the template ends them with "\r".
QString stepTemplate();

// What yt-dlp is asked to print once its formats are chosen, before it downloads (a --print
// template): a marker word, the chosen format ids ("137+140" for two streams merged), the sizes
// announced for the first and the second stream, and the size announced for the whole format.
QString planTemplate();

// One step as printed through stepTemplate(): its name as yt-dlp calls it ("Merger",
// "ExtractAudio", "Metadata"...) and whether it has started or finished.
struct Step
{
    bool started = false;
    QString name;
};
std::optional<Step> parseStep(QStringView line);

// What a run is about to download, as printed through planTemplate(): the number of streams it
// fetches one after another, and each one's announced size where the site gave one.
struct Plan
{
    int streams = 1;
    std::optional<qint64> sizes[2];
    std::optional<qint64> size; // of the whole format, when it is a single one
};
std::optional<Plan> parsePlan(QStringView line);

// A line printed through reportTemplate(); nothing for any other line (those are read by parse()).
// Values out of their range (negative sizes, a speed that is not a number) count as unknown.
std::optional<Report> parseReport(QStringView line);

// One line of a download's output, read once for all that is taken from it: what it reports
// through one of the templates, its percentage (percentOf()) and whether it shows media
// (showsBytes()).
struct Reading
{
    std::optional<Report> report;
    std::optional<Step> step;
    std::optional<Plan> plan;
    std::optional<double> percent;
    bool showsBytes = false;
};
Reading read(QStringView line);

// The percentage of any line of a download's output: a report's (see Report::percent()), else for
// one of yt-dlp's own "[download]" lines the first percentage written in it (parse()). Any other
// line, such as a printed title, has none.
std::optional<double> percentOf(QStringView line);

// Whether the line tells that media has arrived: a report of some bytes (or of the end), or a
// percentage above 0.
bool showsBytes(QStringView line);

// The first percentage in a line of yt-dlp output ("[download]  45.3% of ..." gives 45.3), held to
// 0..100 ("99999999999%" gives 100); nothing when the line has none or its number overflows.
std::optional<double> parse(QStringView line);

// A percentage held to 0..100; nothing for NaN or infinity. Every progress that is read or shown
// passes through here, so no display ever rounds a value outside 0..100.
std::optional<double> bounded(double percent);

// The status text for a percentage: exactly two decimals and "%" (45.3 gives "45.30%").
QString statusText(double percent);

} // namespace Progress
