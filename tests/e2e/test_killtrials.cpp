// The application killed at random moments loses nothing and leaves nothing behind. The real
// application (e2e_killtrials_helper: QuorApp with its real engine, history and preferences) runs
// downloads back to back in one isolated home, with the real tools, and changes its download bar's
// choices now and then; the test kills it with SIGKILL at a random moment, 30 times, starting it
// again each time. After each kill:
// - no yt-dlp, ffmpeg or ffprobe of the application is left running (nor any copy of it);
// - the history on disk loads with the engine's own loader and holds every download that the
//   application had read back from disk before it was killed, a finished one with its final status;
// - the preferences file loads and holds the last value read back from it (or one chosen later);
// - no temporary file of the history or preferences writers is left in their folder;
// and the next start lists exactly the downloads that the history holds.
//
// Each run picks a seed and prints it; QUOR_KILLTRIALS_SEED=<seed> replays the same choices (the
// moments of the kills and the helper's choices; the tools' own timing varies).

#include "FixtureServer.h"
#include "Processes.h"
#include "TestEnvironment.h"
#include "VideoSite.h"
#include "base/Platform.h"
#include "download/DownloadHistory.h"
#include "download/HistoryStore.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

using namespace testsupport;

namespace {

constexpr int trialCount = 30;

void note(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// What the moment of a kill is counted from.
enum class Anchor { Start, Progress, Downloaded, Finishing };

// What a kill waited for, in a trial's note.
QString awaited(Anchor anchor)
{
    switch (anchor) {
    case Anchor::Progress:
        return QStringLiteral("a download progressed");
    case Anchor::Downloaded:
        return QStringLiteral("a download was fully downloaded");
    case Anchor::Finishing:
        return QStringLiteral("a download ended");
    case Anchor::Start:
        break;
    }
    return QStringLiteral("the start");
}

bool isFinal(const QString &status)
{
    return status == QLatin1String("Completed") || status == QLatin1String("Failed");
}

// An address on 127.0.0.1 where nothing listens.
QString closedPortUrl()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return QStringLiteral("http://127.0.0.1:1");
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// What the application reported before it was killed (see killtrials_helper.cpp). It all holds
// across restarts: what was on disk must stay there.
struct Reports
{
    QHash<QString, QString> saved;                     // download id -> status last read back from disk
    QHash<QString, QString> stored;                    // preference -> value last read back from disk
    QHash<QString, QSet<QString>> chosenSinceReadBack; // preference -> values chosen after that
    std::optional<qsizetype> listedAtStart;            // of the current run
    bool progressing = false;                          // of the current run: a download has reported progress
    bool downloaded = false;                           // of the current run: a download has reported 100%
    bool finishing = false;                            // of the current run: a download has just ended
    QStringList unreadable;                            // of the current run
    int choices = 0;                                   // preferences chosen in the window
    int choicesOnDisk = 0;                             // of them, read back from disk before a kill

    void take(const QString &line)
    {
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (word == QLatin1String("start")) {
            listedAtStart = rest.toLongLong();
        } else if (word == QLatin1String("saved")) {
            saved.insert(rest.section(QLatin1Char(' '), 0, 0), rest.section(QLatin1Char(' '), 1));
        } else if (word == QLatin1String("progress")) {
            progressing = true;
        } else if (word == QLatin1String("downloaded")) {
            downloaded = true;
        } else if (word == QLatin1String("finishing")) {
            finishing = true;
        } else if (word == QLatin1String("pref") || word == QLatin1String("choose")) {
            const QString key = rest.section(QLatin1Char('='), 0, 0);
            const QString value = rest.section(QLatin1Char('='), 1);
            if (word == QLatin1String("pref")) {
                if (chosenSinceReadBack.value(key).contains(value))
                    ++choicesOnDisk;
                stored.insert(key, value);
                chosenSinceReadBack.remove(key);
            } else {
                ++choices;
                chosenSinceReadBack[key].insert(value);
            }
        } else if (word == QLatin1String("unreadable")) {
            unreadable << rest;
        }
    }
};

// What one kill found.
struct Findings
{
    int lostEntries = 0;
    int lostPreferences = 0;
    int corruptFiles = 0;
    int leftoverFiles = 0;
    int ytDlpLeft = 0;
    int ffmpegLeft = 0; // ffmpeg and ffprobe
    int otherLeft = 0;  // copies of the application (a tool's watcher)
    int notListed = 0;  // a start that did not list what the history holds
    int endedByItself = 0;
    QStringList interruptedWrites; // temporary files of the writers, left by the kill
    QStringList details;

    bool clean() const
    {
        return lostEntries + lostPreferences + corruptFiles + leftoverFiles + ytDlpLeft + ffmpegLeft + otherLeft
            + notListed + endedByItself
            == 0;
    }
};

} // namespace

class TestKillTrials : public QObject
{
    Q_OBJECT

public:
    static void initMain();

private Q_SLOTS:
    void initTestCase();
    void killedAtRandomMomentsLosesNothing();

private:
    QProcessEnvironment applicationEnvironment() const;
    // "yt-dlp", "ffmpeg" or "ffprobe" when the command line runs a tool of the tools folder.
    QString toolOf(const QString &command) const;
    // The phases the application's tools were in, from their command lines.
    QStringList phasesRunning() const;
    // Waits a bounded time for the application's processes to end; counts and ends what stays.
    void checkProcessesEnded(Findings &findings) const;
    // Loads the history and preferences files as the application would and checks them against
    // the reports; gives the number of downloads the history holds.
    qsizetype checkFiles(const Reports &reports, int trial, Findings &findings) const;

    FixtureServer m_server;
    std::unique_ptr<VideoSite> m_site;
    QStringList m_addresses;
    QString m_home;
    QString m_tools;
    QString m_configFolder;
    QString m_releaseApi;
    QTemporaryDir m_checks; // copies of the preferences file, read by the test
};

void TestKillTrials::initMain()
{
    // Thirty runs of the application take a few minutes, more on a busy machine.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "570000");
}

void TestKillTrials::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    QVERIFY(m_server.start());
    m_site = std::make_unique<VideoSite>(m_server);
    // Short clips (about 60 kB) that arrive in about a second, so each run reaches lookups, downloads,
    // conversions and saves within a few seconds.
    const QList<std::pair<QString, QString>> clips = {
        {QStringLiteral("first"), QStringLiteral("First Clip")},
        {QStringLiteral("second"), QStringLiteral("Second Clip")},
        {QStringLiteral("third"), QStringLiteral("Third Clip")},
    };
    for (const auto &[slug, title] : clips) {
        const VideoSite::Video video = m_site->addVideo(slug, title, 65, 4, 60'000);
        QVERIFY2(!video.pageUrl.isEmpty(), "no media could be made");
        m_addresses << video.pageUrl;
    }
    m_home = isolatedHome();
    m_tools = Platform::toolsFolder();
    QVERIFY2(m_tools.startsWith(m_home), qPrintable(m_tools));
    QVERIFY(linkSystemTools(m_tools));
    m_configFolder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QCOMPARE(QFileInfo(HistoryStore::instance().filePath()).absolutePath(), m_configFolder);
    m_releaseApi = closedPortUrl();
    QVERIFY(m_checks.isValid());
}

QProcessEnvironment TestKillTrials::applicationEnvironment() const
{
    // The same isolated folders on every start: the application finds what its last run left.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUOR_RELEASE_API_URL"), m_releaseApi);
    environment.remove(QStringLiteral("QUOR_UPDATE_SERVER_URL"));
    environment.remove(QStringLiteral("QUOR_FFMPEG_ARCHIVE_URL"));
    return environment;
}

QString TestKillTrials::toolOf(const QString &command) const
{
    // The program is the first word naming the tools folder (yt-dlp runs as "python3 <tools>/yt-dlp").
    // Paths after it, such as yt-dlp's "--ffmpeg-location <tools>/ffmpeg", are arguments.
    const QString prefix = m_tools + QLatin1Char('/');
    for (const QString &word : command.split(QLatin1Char(' '))) {
        if (word.startsWith(prefix))
            return word.mid(prefix.size());
    }
    return QString();
}

QStringList TestKillTrials::phasesRunning() const
{
    QSet<QString> phases;
    for (const QString &process : processesMentioning(m_tools)) {
        const QString command = process.section(QLatin1Char(' '), 1);
        const QString tool = toolOf(command);
        if (tool == QLatin1String("yt-dlp")) {
            if (command.contains(QLatin1String(" -j ")))
                phases << QStringLiteral("lookup");
            else if (command.contains(QLatin1String("--newline")))
                phases << QStringLiteral("download");
            else
                phases << QStringLiteral("tool check"); // the application's "--version"
        } else if (!tool.isEmpty()) {
            if (command.contains(QLatin1String(" -i ")) || command.contains(QLatin1String(" -show_")))
                phases << QStringLiteral("conversion");
            else
                phases << QStringLiteral("tool check"); // the application's, or yt-dlp's of ffmpeg
        }
    }
    QStringList sorted(phases.begin(), phases.end());
    sorted.sort();
    return sorted;
}

void TestKillTrials::checkProcessesEnded(Findings &findings) const
{
    QElapsedTimer waited;
    waited.start();
    QStringList left = processesMentioning(m_home);
    while (!left.isEmpty() && waited.elapsed() < 5000) {
        QTest::qWait(20);
        left = processesMentioning(m_home);
    }
    for (const QString &process : left) {
        const QString tool = toolOf(process.section(QLatin1Char(' '), 1));
        if (tool == QLatin1String("yt-dlp"))
            ++findings.ytDlpLeft;
        else if (!tool.isEmpty())
            ++findings.ffmpegLeft;
        else
            ++findings.otherLeft;
        findings.details << QStringLiteral("left running: ") + process;
        // What stays does not run on into the next trial.
        ::kill(static_cast<pid_t>(process.section(QLatin1Char(' '), 0, 0).toLongLong()), SIGKILL);
    }
}

qsizetype TestKillTrials::checkFiles(const Reports &reports, int trial, Findings &findings) const
{
    // The history, loaded as the engine loads it.
    QHash<QString, QString> held; // id -> status
    qsizetype listed = 0;
    QFile history(HistoryStore::instance().filePath());
    if (history.open(QIODevice::ReadOnly)) {
        const DownloadHistory::Restored restored =
            DownloadHistory::restore(QString::fromUtf8(history.readAll()), QDateTime::currentMSecsSinceEpoch());
        if (restored.error) {
            ++findings.corruptFiles;
            findings.details << QStringLiteral("the history does not load: ") + *restored.error;
        }
        listed = restored.entries.size();
        for (const DownloadEntry &entry : restored.entries)
            held.insert(entry.text(u"id"), entry.text(u"status"));
    }
    for (auto it = reports.saved.constBegin(); it != reports.saved.constEnd(); ++it) {
        if (!held.contains(it.key())) {
            ++findings.lostEntries;
            findings.details << QStringLiteral("lost download %1 (%2)").arg(it.key(), it.value());
        } else if (isFinal(it.value()) && held.value(it.key()) != it.value()) {
            ++findings.lostEntries;
            findings.details << QStringLiteral("download %1 was saved %2, now reads %3")
                                    .arg(it.key(), it.value(), held.value(it.key()));
        }
    }

    // The preferences, read from a copy under a name of its own (QSettings caches a file's state
    // within a process by its name).
    const QString preferences = QDir(m_configFolder).filePath(QStringLiteral("preferences.ini"));
    const QString copy = m_checks.filePath(QStringLiteral("preferences-%1.ini").arg(trial));
    if (QFile::copy(preferences, copy)) {
        QSettings stored(copy, QSettings::IniFormat);
        if (stored.status() != QSettings::NoError) {
            ++findings.corruptFiles;
            findings.details << QStringLiteral("the preferences do not load (status %1)").arg(stored.status());
        }
        for (auto it = reports.stored.constBegin(); it != reports.stored.constEnd(); ++it) {
            const QString value = stored.value(it.key()).toString();
            if (value != it.value() && !reports.chosenSinceReadBack.value(it.key()).contains(value)) {
                ++findings.lostPreferences;
                findings.details
                    << QStringLiteral("preference %1 was %2 on disk, now reads %3").arg(it.key(), it.value(), value);
            }
        }
    } else if (!reports.stored.isEmpty()) {
        findings.lostPreferences += static_cast<int>(reports.stored.size());
        findings.details << QStringLiteral("the preferences file is gone");
    }

    // Besides the two files: temporary files of writes that the kill cut short (QSaveFile's), and
    // the lock of a preferences write (QSettings's; the next write takes a stale one over).
    const QStringList known = {QFileInfo(HistoryStore::instance().filePath()).fileName(),
                               QStringLiteral("preferences.ini"), QStringLiteral("preferences.ini.lock")};
    for (const QString &name :
         QDir(m_configFolder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!known.contains(name))
            findings.interruptedWrites << name;
    }
    return listed;
}

void TestKillTrials::killedAtRandomMomentsLosesNothing()
{
    const QByteArray given = qgetenv("QUOR_KILLTRIALS_SEED");
    const quint32 seed = given.isEmpty() ? QRandomGenerator::system()->generate() : given.toUInt();
    note(QStringLiteral("kill trials: seed %1 (replay with QUOR_KILLTRIALS_SEED=%1)").arg(seed));
    QRandomGenerator random(seed);

    Reports reports;
    Findings total;
    std::optional<qsizetype> listedAfterLastKill = 0; // nothing is stored before the first start
    QHash<QString, int> landedIn;
    int starts = 0;
    QStringList leftByLastKill; // temporary files of the writers after the last kill
    int interruptedWrites = 0;

    // As if an earlier run had been killed in the middle of both writes: their temporary files
    // (QSaveFile's names, half of a text in them) lie beside the files. The first start removes them.
    QVERIFY(QDir().mkpath(m_configFolder));
    for (const QString &name : {QFileInfo(HistoryStore::instance().filePath()).fileName() + QStringLiteral(".kTrdQz"),
                                QStringLiteral("preferences.ini.WmxpRa")}) {
        QFile cut(QDir(m_configFolder).filePath(name));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write("[{\"id\":\"17");
        leftByLastKill << name;
    }

    // The trials, then one more start that only checks what the last kill left.
    for (int trial = 1; trial <= trialCount + 1; ++trial) {
        const bool lastStart = trial > trialCount;
        // The moment: a delay after the start (start-up, lookups, the first download), after a
        // download's first progress (its download), after its 100% (its conversion), or just after
        // a download has ended (while its history is being written).
        const Anchor anchor = lastStart ? Anchor::Start : static_cast<Anchor>(random.bounded(4));
        int delay = random.bounded(0, 30);
        if (anchor == Anchor::Start)
            delay = random.bounded(300, 5000);
        else if (anchor == Anchor::Progress)
            delay = random.bounded(0, 1200);
        else if (anchor == Anchor::Downloaded)
            delay = random.bounded(0, 600);
        const quint32 helperSeed = random.generate();

        reports.listedAtStart.reset();
        reports.progressing = false;
        reports.downloaded = false;
        reports.finishing = false;
        reports.unreadable.clear();
        QProcess helper;
        helper.setProcessEnvironment(applicationEnvironment());
        QStringList arguments = {m_home, QString::number(helperSeed)};
        arguments << m_addresses;
        helper.start(QStringLiteral(QUOR_KILLTRIALS_HELPER), arguments);
        QVERIFY2(helper.waitForStarted(), qPrintable(helper.errorString()));

        QByteArray pending;
        const auto readLines = [&] {
            pending += helper.readAllStandardOutput();
            qsizetype end = 0;
            while ((end = pending.indexOf('\n')) >= 0) {
                reports.take(QString::fromUtf8(pending.left(end)));
                pending.remove(0, end + 1);
            }
        };
        QElapsedTimer clock;
        clock.start();
        // When to kill, on the clock; notYet until the anchor is reached.
        constexpr qint64 notYet = -1;
        qint64 killAt = anchor == Anchor::Start ? delay : notYet;
        // A run that never gets there is killed all the same; until one download has been
        // saved, runs wait longer for theirs (a busy machine makes everything slow).
        const bool someFinished = std::any_of(reports.saved.cbegin(), reports.saved.cend(),
                                              [](const QString &status) { return isFinal(status); });
        const qint64 giveUpAt = someFinished ? 15000 : 90000;
        std::optional<qint64> windowAt;
        while (helper.state() == QProcess::Running) {
            readLines();
            if (reports.listedAtStart && !windowAt)
                windowAt = clock.elapsed();
            if (lastStart && reports.listedAtStart)
                break;
            const bool reached = (anchor == Anchor::Progress && reports.progressing)
                || (anchor == Anchor::Downloaded && reports.downloaded)
                || (anchor == Anchor::Finishing && reports.finishing);
            if (killAt == notYet && reached)
                killAt = clock.elapsed() + delay;
            const qint64 now = clock.elapsed();
            const qint64 until = killAt == notYet ? giveUpAt : killAt;
            if (now >= until)
                break;
            helper.waitForReadyRead(static_cast<int>(qBound(qint64(1), until - now, qint64(10))));
        }
        const qint64 killedAfter = clock.elapsed();
        const bool anchored = anchor == Anchor::Start || killAt != notYet;
        const QStringList phases =
            anchor == Anchor::Finishing && anchored ? QStringList{QStringLiteral("save")} : phasesRunning();
        const bool ranUntilKilled = helper.state() == QProcess::Running;
        helper.kill(); // SIGKILL
        QVERIFY(helper.waitForFinished(30000));
        readLines(); // what it said before it died
        const QByteArray errors = helper.readAllStandardError();

        Findings findings;
        if (!ranUntilKilled) {
            ++findings.endedByItself;
            findings.details << QStringLiteral("the application ended by itself (exit code %1)").arg(helper.exitCode());
        }
        if (reports.listedAtStart) {
            ++starts;
            if (listedAfterLastKill && *reports.listedAtStart != *listedAfterLastKill) {
                ++findings.notListed;
                findings.details << QStringLiteral("the window listed %1 downloads, the history holds %2")
                                        .arg(*reports.listedAtStart)
                                        .arg(*listedAfterLastKill);
            }
        }
        for (const QString &what : std::as_const(reports.unreadable)) {
            ++findings.corruptFiles;
            findings.details << QStringLiteral("the application read back an unreadable file: ") + what;
        }
        checkProcessesEnded(findings);
        listedAfterLastKill = checkFiles(reports, trial, findings);
        // A kill in the middle of a write may leave the writer's temporary file; the next run
        // removes it as it starts, so none piles up.
        for (const QString &name : std::as_const(findings.interruptedWrites)) {
            if (!reports.listedAtStart || !leftByLastKill.contains(name))
                continue;
            ++findings.leftoverFiles;
            findings.details << QStringLiteral("%1 in %2 is still there after a start").arg(name, m_configFolder);
        }
        for (const QString &name : std::as_const(findings.interruptedWrites)) {
            if (!leftByLastKill.contains(name))
                ++interruptedWrites;
        }
        leftByLastKill = findings.interruptedWrites;

        if (!lastStart) {
            for (const QString &phase : phases)
                ++landedIn[phase];
            if (phases.isEmpty())
                ++landedIn[reports.listedAtStart ? QStringLiteral("idle") : QStringLiteral("start-up")];
        }
        QString story = windowAt ? QStringLiteral("window up after %1 ms, ").arg(*windowAt) : QString();
        if (!findings.interruptedWrites.isEmpty())
            story +=
                QStringLiteral("beside the files: %1, ").arg(findings.interruptedWrites.join(QStringLiteral(", ")));
        note(QStringLiteral("%1 %2: %3 after %4 ms%5 (%6); %7%8 downloads saved so far, %9")
                 .arg(lastStart ? QStringLiteral("last start") : QStringLiteral("trial"))
                 .arg(trial)
                 .arg(anchor == Anchor::Start ? QStringLiteral("killed")
                                              : QStringLiteral("killed %1 ms after %2").arg(delay).arg(awaited(anchor)))
                 .arg(killedAfter)
                 .arg(anchored ? QString() : QStringLiteral(" (none did)"))
                 .arg(phases.isEmpty() ? QStringLiteral("no tool running") : phases.join(QStringLiteral(", ")))
                 .arg(story)
                 .arg(reports.saved.size())
                 .arg(findings.clean() ? QStringLiteral("all well") : findings.details.join(QStringLiteral("; "))));
        if (!findings.clean() || !ranUntilKilled)
            note(QStringLiteral("  application's console:\n") + QString::fromUtf8(errors));

        total.lostEntries += findings.lostEntries;
        total.lostPreferences += findings.lostPreferences;
        total.corruptFiles += findings.corruptFiles;
        total.leftoverFiles += findings.leftoverFiles;
        total.ytDlpLeft += findings.ytDlpLeft;
        total.ffmpegLeft += findings.ffmpegLeft;
        total.otherLeft += findings.otherLeft;
        total.notListed += findings.notListed;
        total.endedByItself += findings.endedByItself;
        total.details << findings.details;
    }

    QStringList landed;
    for (auto it = landedIn.constBegin(); it != landedIn.constEnd(); ++it)
        landed << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    landed.sort();
    const auto finished = std::count_if(reports.saved.cbegin(), reports.saved.cend(), isFinal);
    note(QStringLiteral("kill trials summary: seed %1, trials %2, downloads saved %3 (%16 of them finished), "
                        "preferences chosen %17 (read back from disk before a kill %4); "
                        "lost entries %5, lost preferences %6, corrupt files %7, leftover files %8 "
                        "(temporary files of writes cut short by a kill: %9, each gone after the next start), "
                        "processes left %10/%11 (yt-dlp/ffmpeg), other processes left %12, wrong start lists %13, "
                        "runs that ended by themselves %14; kills landed in: %15")
             .arg(seed)
             .arg(trialCount)
             .arg(reports.saved.size())
             .arg(reports.choicesOnDisk)
             .arg(total.lostEntries)
             .arg(total.lostPreferences)
             .arg(total.corruptFiles)
             .arg(total.leftoverFiles)
             .arg(interruptedWrites)
             .arg(total.ytDlpLeft)
             .arg(total.ffmpegLeft)
             .arg(total.otherLeft)
             .arg(total.notListed)
             .arg(total.endedByItself)
             .arg(landed.join(QStringLiteral(", ")))
             .arg(finished)
             .arg(reports.choices));

    // The trials must have reached what they test: runs that started, saved and chose.
    QVERIFY2(starts > 0, "the application never reached its main window");
    QVERIFY2(finished > 0, "no finished download was ever saved");
    QVERIFY2(!reports.stored.isEmpty(), "no preference was ever read back");
    QVERIFY2(total.clean(), qPrintable(total.details.join(QLatin1Char('\n'))));
}

QUOR_TEST_MAIN_CORE(TestKillTrials)
#include "test_killtrials.moc"
