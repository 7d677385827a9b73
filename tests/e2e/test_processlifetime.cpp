// Nothing of ours outlives us: no yt-dlp or ffmpeg started by the application survives it, whether
// it is killed (SIGKILL: none of its code runs) or quits normally while a lookup hangs. The
// application is played by e2e_processlifetime_helper, a real engine with the real tools.

#include "FixtureServer.h"
#include "Media.h"
#include "Processes.h"
#include "SilentServer.h"
#include "TaskRun.h"
#include "TestEnvironment.h"
#include "VideoSite.h"
#include "base/ProcessRun.h"
#include "download/MetadataLookup.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

QCoro::Task<> runInto(ProcessResult &result, QString program, QStringList arguments)
{
    result = co_await runToCompletion(std::move(program), std::move(arguments), 60s);
}

QCoro::Task<> lookUp(QString address, std::optional<LinkMetadata> &metadata, bool &answered)
{
    metadata = co_await MetadataLookup::run(QStringLiteral("/usr/bin/yt-dlp"), std::move(address), 2min);
    answered = true;
}

} // namespace

class TestProcessLifetime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void toolsEndWithTheApplication_data();
    void toolsEndWithTheApplication();
    void nothingStaysAfterAToolEnds();
    void quitEndsRunningLookups();

private:
    QString addressFor(const QString &stage);
    QStringList leftOver() const { return processesMentioning(m_folder->path()); }

    FixtureServer m_server;
    std::unique_ptr<VideoSite> m_site;
    std::unique_ptr<SilentServer> m_silent;  // never answers
    std::unique_ptr<SilentServer> m_stalled; // answers with the start of a media file, then nothing
    std::unique_ptr<QTemporaryDir> m_folder; // everything of one helper run, and so a mark on its tools
};

void TestProcessLifetime::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    QVERIFY(m_server.start());
    m_site = std::make_unique<VideoSite>(m_server);
    m_silent = std::make_unique<SilentServer>(QByteArray());
    QVERIFY(m_silent->isListening());
    const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 4000000\r\n\r\n";
    m_stalled = std::make_unique<SilentServer>(start + QByteArray(400'000, '\0'));
    QVERIFY(m_stalled->isListening());
}

void TestProcessLifetime::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestProcessLifetime::cleanup()
{
    // What a failed run left behind does not run on into the next one.
    for (const QString &process : leftOver())
        ::kill(static_cast<pid_t>(process.section(QLatin1Char(' '), 0, 0).toLongLong()), SIGKILL);
    m_folder.reset();
}

QString TestProcessLifetime::addressFor(const QString &stage)
{
    if (stage == QLatin1String("download")) {
        // A tenth of the media arrives, then the connection stalls: yt-dlp waits without a word.
        // (A download that keeps reporting progress would also end by itself, of a broken pipe.)
        FixtureResponse page;
        page.contentType = "text/html; charset=utf-8";
        page.body = videoPageHtml(QStringLiteral("Stalled"), m_site->thumbnailUrl(), 65,
                                  m_stalled->url(QStringLiteral("/media/stalled.mp4")));
        m_server.setResponse(QStringLiteral("/watch/stalled"), page);
        return m_server.url(QStringLiteral("/watch/stalled"));
    }
    if (stage == QLatin1String("convert")) // 20 minutes of sound: ffmpeg works on it for a while
        return m_site->addVideo(QStringLiteral("long"), QStringLiteral("Long"), 1200, 1200).pageUrl;
    return m_silent->url(QStringLiteral("/watch?v=silent")); // never answers
}

void TestProcessLifetime::toolsEndWithTheApplication_data()
{
    QTest::addColumn<QString>("stage"); // what the helper's download is doing when the application ends
    QTest::addColumn<bool>("killed");   // SIGKILL, or else a normal quit
    QTest::newRow("yt-dlp downloading (stalled), application killed") << "download" << true;
    QTest::newRow("ffmpeg converting, application killed") << "convert" << true;
    QTest::newRow("lookup hanging, application killed") << "lookup" << true;
    QTest::newRow("lookup hanging, application quits") << "lookup" << false;
}

void TestProcessLifetime::toolsEndWithTheApplication()
{
    QFETCH(QString, stage);
    QFETCH(bool, killed);
    const QString address = addressFor(stage);
    QVERIFY(!address.isEmpty());

    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(QUOR_PROCESSLIFETIME_HELPER), {m_folder->path(), stage, address});
    QVERIFY2(helper.waitForStarted(), qPrintable(helper.errorString()));
    QByteArray said;
    const auto announced = [&] {
        said += helper.readAllStandardOutput();
        return said.contains(stage.toUtf8() + '\n');
    };
    QTRY_VERIFY_WITH_TIMEOUT(announced() || helper.state() == QProcess::NotRunning, 240000);
    QVERIFY2(announced(), said.constData());
    QVERIFY(!leftOver().isEmpty());

    if (killed) {
        helper.kill(); // SIGKILL
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    } else {
        helper.write("quit\n");
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    }

    // The application's end takes every tool of it along: yt-dlp, the ffmpeg yt-dlp started, and
    // any copy of the application itself (the helper's command line names the folder too).
    QTRY_VERIFY2_WITH_TIMEOUT(leftOver().isEmpty(), qPrintable(leftOver().join(QLatin1Char('\n'))), 3000);
}

void TestProcessLifetime::nothingStaysAfterAToolEnds()
{
    // A tool that ends by itself leaves nothing running: no copy of this program waits on.
    QFile ownCommand(QStringLiteral("/proc/self/cmdline"));
    QVERIFY(ownCommand.open(QIODevice::ReadOnly));
    const QString self = QString::fromLocal8Bit(ownCommand.readAll().replace('\0', ' ')).trimmed();
    for (int run = 0; run < 3; ++run) {
        ProcessResult result;
        const std::optional<QString> error =
            errorOf(runInto(result, QStringLiteral("/usr/bin/yt-dlp"), {QStringLiteral("--version")}));
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!result.standardOutput.trimmed().isEmpty()); // the output arrived in full
    }
    const auto copiesOfSelf = [&self] {
        QStringList copies = processesMentioning(self);
        copies.removeIf([&self](const QString &process) { return process.section(QLatin1Char(' '), 1) != self; });
        return copies;
    };
    QTRY_COMPARE_WITH_TIMEOUT(copiesOfSelf(), QStringList(), 10000);
}

void TestProcessLifetime::quitEndsRunningLookups()
{
    // A lookup whose coroutine is never resumed again (its QProcess is never destroyed) still ends
    // when the application is about to quit, before the application itself has ended.
    const QString address = m_silent->url(QStringLiteral("/watch?v=lookup-at-quit"));
    std::optional<LinkMetadata> metadata = LinkMetadata{};
    bool answered = false;
    QCoro::Task<> lookup = lookUp(address, metadata, answered);
    QTRY_VERIFY_WITH_TIMEOUT(!processesMentioning(address).isEmpty(), 60000);

    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec(); // returns at once, after aboutToQuit

    QTRY_COMPARE_WITH_TIMEOUT(processesMentioning(address), QStringList(), 10000); // yt-dlp itself waits 20 s
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    QVERIFY(!metadata);
}

QUOR_TEST_MAIN_CORE(TestProcessLifetime)
#include "test_processlifetime.moc"
