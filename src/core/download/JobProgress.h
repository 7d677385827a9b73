#pragma once

#include "download/Progress.h"

#include <QString>
#include <QStringView>

#include <optional>

// How far a whole download job has got, read from its yt-dlp output line by line: one value from 0
// to 100 over every step of the job (each stream it fetches, then the merging or converting and
// the rest of yt-dlp's work on the file), which never goes back.
//
// The downloads share most of the way: by their announced sizes when yt-dlp printed them before
// starting (Progress::planTemplate()), else in equal parts of what is left. yt-dlp's steps on the
// finished file share the rest: a larger part when streams are merged or the file is converted,
// a small one otherwise, because embedding the metadata rewrites the file too.
class JobProgress
{
public:
    enum class Phase {
        Downloading,
        Merging,    // yt-dlp joins the video and the audio stream
        Converting, // the file becomes another format (audio extraction, remuxing, fix-ups)
        Finishing,  // metadata, thumbnail, moving the file into place
    };

    // convertsAfterwards: the job turns what it downloads into another format (audio).
    // from: where an earlier run of the same job got to; the value starts there.
    explicit JobProgress(bool convertsAfterwards = false, double from = 0);

    // Takes one line of the run's output; returns whether anything shown changed.
    bool take(QStringView line) { return take(Progress::read(line)); }
    bool take(const Progress::Reading &line);

    // 0..100 over the whole job; never lower than any value before it.
    double percent() const { return m_percent; }
    Phase phase() const { return m_phase; }
    // Bytes of the job fetched so far, and of the whole job when every part's size is known.
    std::optional<qint64> downloaded() const;
    std::optional<qint64> total() const;
    // Bytes a second (from one a second to a pebibyte) and seconds left, while something downloads.
    std::optional<double> speed() const;
    std::optional<qint64> secondsLeft() const;

    // What the row says of it, each part empty while unknown.
    struct Words
    {
        QString sizes;      // "12.4 MiB of 48.0 MiB", or "12.4 MiB" while the whole is unknown
        QString shortSizes; // the same for a narrow place: "12.4 of 48.0 MiB"
        QString speed;      // "1.2 MiB/s"
        QString timeLeft;   // "0:34"
        QString step;       // after the downloads: "Merging…", "Converting…" or "Finishing…"
    };
    Words words() const;
    // All of it in one line: "12.4 MiB of 48.0 MiB · 1.2 MiB/s · 0:34", or the step.
    QString details() const;

    // A size in bytes as a person reads it: "512 B", "12.4 KiB", "48.0 MiB", "1.2 GiB".
    static QString sizeText(qint64 bytes);
    // Seconds as "0:34", "12:05" or "1:02:03".
    static QString durationText(qint64 seconds);

private:
    // Where the downloads end and yt-dlp's work on the file begins.
    double downloadShare() const;
    // The part of the way a stream takes; a stream beyond the plan takes what is left.
    double shareOf(int stream) const;
    std::optional<qint64> plannedSize(int stream) const;
    bool raiseTo(double value);
    bool takeReport(const Progress::Report &report);
    bool takeStep(const Progress::Step &step);

    bool m_convertsAfterwards = false;
    Progress::Plan m_plan;
    bool m_planned = false;
    int m_stream = 0;              // the stream now downloading
    bool m_streamFinished = false; // its last report said "finished"
    qint64 m_finishedBytes = 0;    // of the streams before it
    double m_streamStart = 0;      // where the stream now downloading began, and its part
    double m_streamSpan = 0;
    std::optional<Progress::Report> m_last; // the last report of the stream now downloading
    double m_percent = 0;
    Phase m_phase = Phase::Downloading;
    bool m_stepsStarted = false;
};
