#include "FakeYtDlp.h"

#include "Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUrl>

namespace testsupport {

namespace {

// Names the script uses beside itself (see fake-yt-dlp.py).
const QString runsFile = QStringLiteral("yt-dlp-runs.jsonl");
const QString playlistFile = QStringLiteral("fake-playlist.json");

QString scriptPath()
{
    const QString relative = QStringLiteral("tests/support/fake-yt-dlp.py");
    const QByteArray sourceDir = qgetenv("QUOR_SOURCE_DIR"); // set by ctest
    if (!sourceDir.isEmpty()) {
        const QString path = QDir(QFile::decodeName(sourceDir)).filePath(relative);
        if (QFileInfo(path).isFile())
            return path;
    }
    // Run by hand: the script sits beside this file's source.
    const QString beside =
        QFileInfo(QFile::decodeName(__FILE__)).absoluteDir().filePath(QStringLiteral("fake-yt-dlp.py"));
    return QFileInfo(beside).isFile() ? beside : QString();
}

QString pythonPath()
{
    // The system's interpreter first: a version manager's shim on PATH costs a second per start.
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

bool writeProgram(const QString &path, const QByteArray &text)
{
    // If the path is a link to a system tool, writing would go through it to the real program;
    // removing it first drops only the link. The result is ignored because there may be nothing to
    // remove.
    QFile::remove(path);
    return writeFile(path, text)
        && QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                     | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
}

bool placeOrRemove(const QString &path, bool wanted, const QByteArray &text)
{
    if (wanted)
        return writeProgram(path, text);
    // A tool that is already absent counts as success, so a folder can be set up again with fewer
    // tools.
    return !QFileInfo::exists(path) || QFile::remove(path);
}

} // namespace

bool makeFakeTools(const QString &toolsFolder, const FakeTools &tools)
{
    if (!QDir().mkpath(toolsFolder))
        return false;
    const QDir folder(toolsFolder);

    QByteArray ytDlp;
    if (tools.ytDlp) {
        const QString script = scriptPath();
        const QString python = pythonPath();
        if (script.isEmpty() || python.isEmpty())
            return false;
        // Only the text from the first newline on is kept below, so the old interpreter line goes
        // and the newline ends the new one: "#!/usr/bin/python3 -SE". The two flags are joined
        // because Linux passes everything after the interpreter as one argument.
        ytDlp = readFile(script, QByteArray());
        if (ytDlp.isEmpty())
            return false;
        // Its own interpreter line names python3 through env; this one is the fast, fixed one,
        // without site packages or PYTHON* variables (-S -E).
        ytDlp = "#!" + QFile::encodeName(python) + " -SE" + ytDlp.mid(ytDlp.indexOf('\n'));
    }
    const QByteArray dummy = "#!/bin/sh\nexit 0\n";
    bool ok = placeOrRemove(folder.filePath(QStringLiteral("yt-dlp")), tools.ytDlp, ytDlp)
        && placeOrRemove(folder.filePath(QStringLiteral("ffmpeg")), tools.ffmpeg, dummy)
        && placeOrRemove(folder.filePath(QStringLiteral("ffprobe")), tools.ffprobe, dummy);
    // The call stands before `&& ok` so that the playlist is placed or removed even when a tool
    // failed. An empty playlist removes the file of an earlier setup.
    ok = placeOrRemove(folder.filePath(playlistFile), !tools.playlist.isEmpty(), tools.playlist) && ok;
    return ok;
}

QString fakeAddress(const QString &mode, const QString &title, const QString &extra)
{
    // Encoding keeps the title one query value: "A & B" becomes "A%20%26%20B". Both arguments are
    // filled in one pass, so such percent signs aren't taken for place markers. `extra` is added
    // as it is and must already be encoded.
    QString address = QStringLiteral("http://fake.invalid/%1?title=%2")
                          .arg(mode, QString::fromLatin1(QUrl::toPercentEncoding(title)));
    if (!extra.isEmpty())
        address += QLatin1Char('&') + extra;
    return address;
}

QString FakeRun::option(const QString &name) const
{
    // What follows "--" is no option, so the search ends there. With "-o", "x", "--", "y" the end
    // is 2 and only index 0 is tried, which gives "x" for "-o". An option right before "--" has no
    // value and gives an empty string.
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    for (qsizetype i = 0; i + 1 < (end < 0 ? arguments.size() : end); ++i) {
        if (arguments.at(i) == name)
            return arguments.at(i + 1);
    }
    return QString();
}

QList<FakeRun> fakeRuns(const QString &toolsFolder)
{
    QList<FakeRun> runs;
    const QByteArray text = readFile(QDir(toolsFolder).filePath(runsFile), QByteArray());
    for (const QByteArray &line : text.split('\n')) {
        // The newline that ends the last entry leaves an empty piece after the split, which would
        // otherwise become a blank run.
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        FakeRun run;
        run.event = object.value(QStringLiteral("event")).toString();
        run.kind = object.value(QStringLiteral("kind")).toString();
        run.pid = object.value(QStringLiteral("pid")).toInteger();
        run.address = object.value(QStringLiteral("address")).toString();
        for (const QJsonValue &argument : object.value(QStringLiteral("args")).toArray())
            run.arguments.append(argument.toString());
        run.continuedFrom = object.value(QStringLiteral("continuedFrom")).toInteger();
        run.how = object.value(QStringLiteral("how")).toString();
        // The number's key depends on `how`, which must be read first: a run ended by signal 15
        // gets code 15 from "signal", others take theirs from "code". A missing key gives 0.
        run.code = object.value(run.how == QLatin1String("signal") ? QStringLiteral("signal") : QStringLiteral("code"))
                       .toInt();
        runs.append(run);
    }
    return runs;
}

// Reads the log again at each call and keeps its order, so a later call also sees downloads
// started since.
QList<FakeRun> fakeDownloads(const QString &toolsFolder)
{
    QList<FakeRun> downloads;
    for (const FakeRun &run : fakeRuns(toolsFolder)) {
        if (run.isDownloadStart())
            downloads.append(run);
    }
    return downloads;
}

} // namespace testsupport
