#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// A tools folder with a stand-in for yt-dlp (tests/support/fake-yt-dlp.py, run by python3) and
// dummy ffmpeg and ffprobe programs, for engine tests that need no network and run in
// milliseconds. What each run of the fake does is chosen by its address, e.g.
//   http://fake.invalid/ok?title=Song&steps=8    eight progress lines, then "Song.mp3", exit 0
//   http://fake.invalid/fail?after=2             two progress lines, an error line, exit 1
//   http://fake.invalid/slow?stall=2             stalls at 50% until signalled; resumes to the end
//   http://fake.invalid/ok?formats=1&reused=fail  its lookup names the media, so the engine loads the
//                                                 answer (--load-info-json), and that run fails
// (the script's head lists every parameter). Every run is recorded; fakeRuns() reads the record.
struct FakeTools
{
    bool ytDlp = true;
    bool ffmpeg = true;
    bool ffprobe = true;
    // The answer to a playlist listing (--flat-playlist -J); a built-in two-video playlist when empty.
    QByteArray playlist;
};

// Creates the folder and puts the programs FakeTools names into it (replacing what is there); the
// ones it leaves out are removed. False when python3 or the script cannot be found, or a write fails.
bool makeFakeTools(const QString &toolsFolder, const FakeTools &tools = {});

// The address of a run of the fake: "http://fake.invalid/<mode>?title=<title>&<extra>".
QString fakeAddress(const QString &mode, const QString &title, const QString &extra = QString());

// One line of the fake's record: a run's "start" (with its arguments) or its "end".
struct FakeRun
{
    QString event; // "start" or "end"
    QString kind;  // "lookup" (-j), "listing" (--flat-playlist -J), "download", "unknown"
    qint64 pid = 0;
    QString address;          // the argument after "--" (a run from a lookup's answer: its "webpage_url")
    QStringList arguments;    // start lines only
    qint64 continuedFrom = 0; // downloads: the .part size the run went on from
    QString how;              // end lines: "exit" or "signal"
    int code = 0;             // the exit code, or the signal's number

    bool isDownloadStart() const { return event == QLatin1String("start") && kind == QLatin1String("download"); }
    bool hasArgument(const QString &argument) const { return arguments.contains(argument); }
    // The value after an option among the arguments, or empty.
    QString option(const QString &name) const;
};

// Everything the fake in the tools folder has recorded, oldest first.
QList<FakeRun> fakeRuns(const QString &toolsFolder);
// Only the starts of downloads (and resumes), oldest first.
QList<FakeRun> fakeDownloads(const QString &toolsFolder);

} // namespace testsupport
