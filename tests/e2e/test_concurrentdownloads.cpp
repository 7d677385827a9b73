// Two real yt-dlp downloads at once ("concurrentDownloads" = 2) from a slow video site on loopback:
// both run together, each ends with its own whole file, and pausing one leaves the other running.

#include "EngineFixture.h"
#include "Media.h"
#include "Processes.h"
#include "TestEnvironment.h"
#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <qcoro/qcorotask.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Slow enough that both downloads are caught running together: ~15 s each.
constexpr qint64 slowRate = 60'000;
constexpr double clipSeconds = 20;

std::optional<double> percentOf(const DownloadManager &manager, const QString &id)
{
    const int index = manager.indexOf(id);
    return index < 0 ? std::nullopt : manager.downloads().at(index).progress();
}

bool isDownloadingMedia(const DownloadManager &manager, const QString &id)
{
    const std::optional<double> percent = percentOf(manager, id);
    return manager.hasActiveProcess(id) && percent && *percent > 1 && *percent < 90;
}

QString statusOf(const DownloadManager &manager, const QString &id)
{
    const int index = manager.indexOf(id);
    return index < 0 ? QStringLiteral("<gone>") : manager.downloads().at(index).text(EntryKey::status);
}

} // namespace

class TestConcurrentDownloads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void twoDownloadsRunTogetherAndPauseApart();

private:
    EngineFixture m_fixture;
};

void TestConcurrentDownloads::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    QVERIFY(m_fixture.startSite());
}

void TestConcurrentDownloads::init()
{
    QVERIFY(m_fixture.newSandbox());
    m_fixture.server().clearRequests();
}

void TestConcurrentDownloads::cleanup()
{
    // Nothing a test started outlives it.
    QTRY_VERIFY_WITH_TIMEOUT(processesMentioning(m_fixture.sandbox().tools).isEmpty(), 20000);
    Preferences::instance().clear();
}

void TestConcurrentDownloads::twoDownloadsRunTogetherAndPauseApart()
{
    const auto alpha =
        m_fixture.site().addVideo(QStringLiteral("alpha"), QStringLiteral("Alpha"), 65, clipSeconds, slowRate);
    const auto beta =
        m_fixture.site().addVideo(QStringLiteral("beta"), QStringLiteral("Beta"), 65, clipSeconds, slowRate);
    QVERIFY(!alpha.pageUrl.isEmpty() && !beta.pageUrl.isEmpty());
    Preferences::instance().setText(PreferenceKeys::concurrentDownloads, QStringLiteral("2"));
    auto manager = m_fixture.makeManager();
    QCoro::waitFor(manager->addDownload(alpha.pageUrl));
    QCoro::waitFor(manager->addDownload(beta.pageUrl));
    QCOMPARE(manager->downloads().size(), 2);
    const QString first = manager->downloads().at(0).id();
    const QString second = manager->downloads().at(1).id();
    // The second did not wait for the first: nothing is queued behind it.
    QCOMPARE(manager->queuedCount(), 0);

    // At one moment both have media flowing, each in its own yt-dlp.
    QTRY_VERIFY_WITH_TIMEOUT(isDownloadingMedia(*manager, first) && isDownloadingMedia(*manager, second)
                                 && processesMentioning(m_fixture.sandbox().tools + QStringLiteral("/yt-dlp")).size()
                                     == 2,
                             60000);

    // Pausing one leaves the other running, and its progress goes on.
    manager->pauseDownload(first);
    QCOMPARE(statusOf(*manager, first), QStringLiteral("Paused"));
    QTRY_VERIFY_WITH_TIMEOUT(!manager->hasActiveProcess(first), 20000);
    QVERIFY(manager->hasActiveProcess(second));
    const double secondAtPause = percentOf(*manager, second).value_or(0);
    QTRY_VERIFY_WITH_TIMEOUT(percentOf(*manager, second).value_or(100) > secondAtPause
                                 || statusOf(*manager, second) == QLatin1String("Completed"),
                             60000);
    QCOMPARE(statusOf(*manager, first), QStringLiteral("Paused"));

    // The paused one resumes in its own file; both end whole.
    QCoro::waitFor(manager->resumeDownload(first));
    QCOMPARE(statusOf(*manager, first), QStringLiteral("Completed"));
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(*manager, second), QStringLiteral("Completed"), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->isIdle(), 10000);
    QCOMPARE(m_fixture.sandbox().savedFiles(), (QStringList{QStringLiteral("Alpha.mp3"), QStringLiteral("Beta.mp3")}));
    QCOMPARE(m_fixture.sandbox().unfinishedFiles(), QStringList());
    for (const QString &name : {QStringLiteral("Alpha.mp3"), QStringLiteral("Beta.mp3")})
        QVERIFY2(probeDuration(m_fixture.sandbox().save + QStringLiteral("/QUOR/") + name) > clipSeconds - 1,
                 qPrintable(name));

    // The file on disk holds both ends, whichever run saved last.
    HistoryStore::instance().forget();
    const QJsonArray stored =
        QJsonDocument::fromJson(HistoryStore::instance().read().value_or(QString()).toUtf8()).array();
    QCOMPARE(stored.size(), 2);
    for (const QJsonValue &entry : stored)
        QCOMPARE(entry[QStringLiteral("status")].toString(), QStringLiteral("Completed"));
}

QUOR_TEST_MAIN_CORE(TestConcurrentDownloads)
#include "test_concurrentdownloads.moc"
