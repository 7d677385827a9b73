// The real application as e2e.killtrials starts it again and again: started as main() starts it, on
// the environment the test gives it (its isolated HOME and XDG folders, the tools linked to the
// system's), driven as a person would drive it, until the test kills it.
//
//   e2e_killtrials_helper <home> <seed> <address>...
//
// <home> is the isolated home (named on the command line so that every copy of this program, the
// tools' watchers included, can be found by it). <seed> seeds every choice the helper makes. Once
// the main window is up, the helper keeps downloads coming back to back: it pastes one of the
// addresses (the next lookup runs while a download works) and now and then first picks another
// download type, quality or format in the download bar. It writes one line on standard output for
// each of these, flushed at once:
//   start <count>             the main window is up and its engine lists <count> downloads
//   choose <key>=<value>      a choice was made in the window; the value is not on disk yet
//   pref <key>=<value>        the preferences file on disk holds the value (read back from disk)
//   progress <id>             a download has reported its first progress
//   downloaded <id>           a download has reported 100%: its conversion follows
//   finishing <id> <status>   a download has just ended; the engine saves its history now
//   saved <id> <status>       the history file on disk holds the download with that status (read
//                             back from disk with the engine's own loader)
//   unreadable <what>: <why>  a file read back from disk did not load

#include "app/QuorApp.h"
#include "app/Startup.h"
#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "download/DownloadHistory.h"
#include "download/DownloadManager.h"
#include "download/DownloadPrefs.h"
#include "download/HistoryStore.h"
#include "screens/DashboardScreen.h"
#include "widgets/DownloadBar.h"
#include "widgets/DropdownButtonWithOverlay.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The preferences the download bar writes.
const QList<QLatin1String> watchedKeys = {PreferenceKeys::downloadType, PreferenceKeys::audioQuality,
                                          PreferenceKeys::audioFormat,  PreferenceKeys::videoQuality,
                                          PreferenceKeys::videoFormat,  PreferenceKeys::downloadPath};

bool isFinal(const QString &status)
{
    return status == QLatin1String("Completed") || status == QLatin1String("Failed");
}

class Driver : public QObject
{
public:
    Driver(QuorApp &app, QString home, quint32 seed, QStringList addresses)
        : m_app(app)
        , m_random(seed)
        , m_addresses(std::move(addresses))
        , m_readBack(std::move(home) + QStringLiteral("/killtrials-readback"))
    {
        QDir().mkpath(m_readBack);
        connect(&m_tick, &QTimer::timeout, this, [this] { tick(); });
        m_tick.start(40);
    }

private:
    void tick()
    {
        if (!m_window && !findWindow())
            return;
        readHistoryBack();
        readPreferencesBack();
        drive();
    }

    bool findWindow()
    {
        m_window = qobject_cast<DashboardScreen *>(m_app.navigator()->currentScreen());
        if (!m_window)
            return false;
        DownloadManager *manager = m_window->downloadManager();
        m_listedAtStart = manager->downloads().size();
        say(QStringLiteral("start %1").arg(m_listedAtStart));
        connect(manager, &DownloadManager::entryChanged, this, [this, manager](int index) {
            const DownloadEntry &entry = manager->downloads().at(index);
            const QString id = entry.text(u"id");
            const QString status = entry.text(u"status");
            if (status.endsWith(QLatin1Char('%')) && !m_progressing.contains(id)) {
                m_progressing.insert(id);
                say(QStringLiteral("progress ") + id);
            }
            if (status == QLatin1String("100.00%") && !m_downloaded.contains(id)) {
                m_downloaded.insert(id);
                say(QStringLiteral("downloaded ") + id);
            }
            if (isFinal(status) && m_finished.value(id) != status) {
                m_finished.insert(id, status);
                say(QStringLiteral("finishing %1 %2").arg(id, status));
            }
        });
        return true;
    }

    // What the history file on disk holds, as the engine loads it.
    void readHistoryBack()
    {
        QFile file(HistoryStore::instance().filePath());
        if (!file.open(QIODevice::ReadOnly))
            return;
        const DownloadHistory::Restored restored =
            DownloadHistory::restore(QString::fromUtf8(file.readAll()), QDateTime::currentMSecsSinceEpoch());
        if (restored.error) {
            say(QStringLiteral("unreadable history: ") + *restored.error);
            return;
        }
        for (const DownloadEntry &entry : restored.entries) {
            const QString id = entry.text(u"id");
            const QString status = entry.text(u"status");
            if (m_saved.contains(id) && m_saved.value(id) == status)
                continue;
            m_saved.insert(id, status);
            say(QStringLiteral("saved %1 %2").arg(id, status));
        }
    }

    // What the preferences file on disk holds. It is read from a copy under a name of its own:
    // QSettings shares one cached state per file name within a process, and the application's own
    // store holds values that are not on disk yet.
    void readPreferencesBack()
    {
        const QString copy = m_readBack + QStringLiteral("/preferences-%1.ini").arg(++m_copies);
        if (!QFile::copy(Preferences::instance().filePath(), copy))
            return;
        {
            QSettings stored(copy, QSettings::IniFormat);
            if (stored.status() != QSettings::NoError) {
                say(QStringLiteral("unreadable preferences: status %1").arg(stored.status()));
            } else {
                for (const QLatin1String &key : watchedKeys) {
                    const QVariant value = stored.value(key);
                    if (!value.isValid() || m_stored.value(key) == value.toString())
                        continue;
                    m_stored.insert(key, value.toString());
                    say(QStringLiteral("pref %1=%2").arg(key, value.toString()));
                }
            }
        }
        QFile::remove(copy);
    }

    // Keeps downloads coming back to back: the next address is pasted once the last one's lookup
    // is done, so it is looked up while the engine downloads, until three wait or run.
    void drive()
    {
        DownloadManager *manager = m_window->downloadManager();
        const qsizetype added = manager->downloads().size() - m_listedAtStart;
        const qsizetype lookups = m_pasted - added;
        const int backlog = manager->queuedCount() + (manager->isDownloading() ? 1 : 0);
        if (lookups >= 1 || backlog >= 3)
            return;
        if (m_random.bounded(3) == 0)
            changeAPreference();
        const QString address = m_addresses.at(static_cast<qsizetype>(m_random.bounded(m_addresses.size())));
        QApplication::clipboard()->setText(address);
        QTest::mouseClick(m_window->downloadBar()->pasteButton(), Qt::LeftButton);
        ++m_pasted;
    }

    // Opens one of the bar's selectors and clicks one of its choices, then says which values the
    // application now holds (it writes them to disk a little later, from its event loop).
    void changeAPreference()
    {
        DownloadBar *bar = m_window->downloadBar();
        DropdownButtonWithOverlay *selector = nullptr;
        switch (m_random.bounded(3)) {
        case 0:
            selector = bar->typeSelector();
            break;
        case 1:
            selector = bar->qualitySelector();
            break;
        default:
            selector = bar->formatSelector();
        }
        QHash<QString, QString> before;
        for (const QLatin1String &key : watchedKeys)
            before.insert(key, Preferences::instance().text(key, QString()));
        QTest::mouseClick(selector, Qt::LeftButton);
        if (!selector->overlay())
            return;
        const QList<QPushButton *> rows = selector->overlay()->findChildren<QPushButton *>();
        if (rows.isEmpty())
            return;
        QTest::mouseClick(rows.at(static_cast<qsizetype>(m_random.bounded(rows.size()))), Qt::LeftButton);
        for (const QLatin1String &key : watchedKeys) {
            const std::optional<QString> now = Preferences::instance().text(key);
            if (now && *now != before.value(key))
                say(QStringLiteral("choose %1=%2").arg(key, *now));
        }
    }

    QuorApp &m_app;
    QRandomGenerator m_random;
    const QStringList m_addresses;
    const QString m_readBack; // where the copies of the preferences file are read
    QTimer m_tick;
    DashboardScreen *m_window = nullptr;
    qsizetype m_listedAtStart = 0;
    qsizetype m_pasted = 0;
    int m_copies = 0;
    QHash<QString, QString> m_saved;    // id -> status, as last read back from disk
    QHash<QString, QString> m_stored;   // preference -> value, as last read back from disk
    QHash<QString, QString> m_finished; // id -> final status, as last announced
    QSet<QString> m_progressing;        // ids that have reported progress
    QSet<QString> m_downloaded;         // ids that have reported 100%
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fputs("usage: e2e_killtrials_helper <home> <seed> <address>...\n", stderr);
        return 2;
    }
    // The test's end is this program's end, even when the test itself is killed or aborts.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 1;
    Startup startup(argc, argv);
    Startup::Ahead ahead = startup.configure();
    QuorApp app;
    ahead.show(app);

    QStringList addresses;
    for (int i = 3; i < argc; ++i)
        addresses << QString::fromLocal8Bit(argv[i]);
    Driver driver(app, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]).toUInt(), addresses);
    return QApplication::exec();
}
