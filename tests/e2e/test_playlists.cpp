// Playlists: listed by the playlist service (or by yt-dlp without a service key), queued one row
// per video, downloaded into one folder named after the playlist.

#include "EngineFixture.h"
#include "TestEnvironment.h"
#include "base/Preferences.h"
#include "download/DownloadManager.h"

#include <QtTest>
#include <qcoro/qcorotask.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Drives a DownloadManager against a fixture server and checks what a pasted playlist address
// leads to: the rows added, the request sent, the order of the downloads and the files on disk.
// Each test sets the answer for the playlist request, builds a manager, waits for addDownload to
// finish and then compares. The fixture site and its three videos are shared by all the tests,
// while init renews the key, the sandbox and the request log. Rows are compared while still
// queued, files only once the downloads have completed.
const QByteArray serviceKey = "0123456789abcdefghij0123456789abcdefghij0123456789";
const QString playlistAddress = QStringLiteral("https://www.youtube.com/playlist?list=PLmix42");

// The rows as a person sees them.
QStringList rows(const DownloadManager &manager)
{
    QStringList shown;
    for (const DownloadEntry &entry : manager.downloads()) {
        // The status is part of the text, so take the rows straight after addDownload returns;
        // once a download moves on, the same entry gives a different line.
        shown << QStringList{entry.text(u"file"),      entry.text(u"duration"),
                             entry.text(u"quality"),   entry.text(EntryKey::status),
                             entry.text(u"thumbnail"), entry.text(u"playlistTitle", QStringLiteral("<null>"))}
                     .join(QLatin1String(" | "));
    }
    return shown;
}

} // namespace

class TestPlaylists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void serviceListsVideosThatDownloadOneByOne();
    void withoutKeyYtDlpListsTheSameRows();
    void playlistTitleBecomesOneFolder_data();
    void playlistTitleBecomesOneFolder();
    void serviceFailuresAddNothing_data();
    void serviceFailuresAddNothing();

private:
    std::unique_ptr<DownloadManager> makeManager(std::function<void()> onUpdate = {})
    {
        return m_fixture.makeManager({.pause = 200ms, .onUpdate = std::move(onUpdate)});
    }
    void serveAnswer(const QByteArray &body, int status = 200);
    QStringList filesUnderSaveFolder() const;

    EngineFixture m_fixture;
    // Names the videos registered in initTestCase, in the order the rows must appear; the expected
    // videoId list is compared with it directly.
    const QStringList m_slugs{QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3")};
};

void TestPlaylists::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    QVERIFY(m_fixture.startSite());
    // The lengths are in seconds and give the expected durations: 65 is 01:05, 125 is 02:05, and
    // 3599 is 59:59, the last value that needs no hours.
    m_fixture.site().addVideo(QStringLiteral("v1"), QStringLiteral("First Song"), 65);
    m_fixture.site().addVideo(QStringLiteral("v2"), QStringLiteral("Second Song"), 125);
    m_fixture.site().addVideo(QStringLiteral("v3"), QStringLiteral("Third Song"), 3599);
    m_fixture.standInForServices();
}

void TestPlaylists::init()
{
    // Set again before each test because withoutKeyYtDlpListsTheSameRows unsets it, and the
    // environment belongs to the whole process.
    qputenv("QUOR_PLAYLIST_SERVICE_KEY", serviceKey);
    QVERIFY(m_fixture.newSandbox());
    // Tests search the log or look at its first request, so calls from an earlier test or data row
    // must not remain in it.
    m_fixture.server().clearRequests();
}

void TestPlaylists::serveAnswer(const QByteArray &body, int status)
{
    FixtureResponse answer;
    answer.status = status;
    answer.contentType = "application/json";
    answer.body = body;
    m_fixture.server().setResponse(QStringLiteral("/playlist"), answer);
}

QStringList TestPlaylists::filesUnderSaveFolder() const
{
    QStringList files;
    // Hidden files count too, so a leftover dot file makes the exact comparison fail. Empty
    // folders are not seen.
    QDirIterator it(m_fixture.sandbox().save, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(m_fixture.sandbox().save).relativeFilePath(it.next());
    // QDirIterator promises no order; sorting lets callers compare with a fixed list.
    files.sort();
    return files;
}

void TestPlaylists::serviceListsVideosThatDownloadOneByOne()
{
    serveAnswer(m_fixture.site().playlistServiceAnswer(QStringLiteral("My Mix"), m_slugs));
    ConsoleCapture console;
    auto manager = makeManager();
    // Every status change, in the order they happened.
    QStringList events;
    // Connected before addDownload, so that no early change is missed.
    connect(manager.get(), &DownloadManager::entryChanged, this, [&](int index) {
        const DownloadEntry &entry = manager->downloads().at(index);
        // An entry can change without its status changing; only immediate repeats of the same id
        // and status are dropped, which keeps the order intact.
        if (events.isEmpty() || events.last() != entry.id() + QLatin1Char(' ') + entry.text(EntryKey::status))
            events << entry.id() + QLatin1Char(' ') + entry.text(EntryKey::status);
    });

    QCoro::waitFor(manager->addDownload(playlistAddress));
    const QString thumb = m_fixture.site().thumbnailUrl();
    QCOMPARE(
        rows(*manager),
        (QStringList{QStringLiteral("First Song | 01:05 | 320k | Queued | ") + thumb + QStringLiteral(" | My Mix"),
                     QStringLiteral("Second Song | 02:05 | 320k | Queued | ") + thumb + QStringLiteral(" | My Mix"),
                     QStringLiteral("Third Song | 59:59 | 320k | Queued | ") + thumb + QStringLiteral(" | My Mix")}));
    QStringList videoIds;
    for (const DownloadEntry &entry : manager->downloads()) {
        videoIds << entry.text(u"videoId");
        // The id carries the video's own id as its ending, for example "_v1" for the first row.
        QVERIFY(entry.id().endsWith(QLatin1Char('_') + entry.text(u"videoId")));
    }
    QCOMPARE(videoIds, m_slugs);

    const QList<FixtureRequest> requests = m_fixture.server().requests();
    // The log may hold other requests besides the playlist call, so it is looked up by path
    // instead of by position.
    const auto call =
        std::find_if(requests.begin(), requests.end(), [](const FixtureRequest &r) { return r.path == "/playlist"; });
    QVERIFY(call != requests.end());
    QCOMPARE(call->method, QByteArray("GET"));
    // The service gets the value of the address's list parameter under the name id: list=PLmix42
    // becomes id=PLmix42.
    QCOMPARE(call->query, QByteArray("id=PLmix42"));
    QCOMPARE(call->headers.value("x-rapidapi-host"), QByteArray("youtube-search-and-download.p.rapidapi.com"));
    QCOMPARE(call->headers.value("x-rapidapi-key"), serviceKey);

    // The limit applies to each row in turn, so three rows may take up to six minutes together.
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(i).text(EntryKey::status), QStringLiteral("Completed"),
                                  120000);
    QCOMPARE(filesUnderSaveFolder(),
             (QStringList{QStringLiteral("QUOR/My Mix/First_Song.mp3"), QStringLiteral("QUOR/My Mix/Second_Song.mp3"),
                          QStringLiteral("QUOR/My Mix/Third_Song.mp3")}));
    // One after another: each started only after the one before it had completed.
    for (int i = 1; i < 3; ++i) {
        const QString previousDone = manager->downloads().at(i - 1).id() + QStringLiteral(" Completed");
        const QString id = manager->downloads().at(i).id();
        const auto firstProgress = std::find_if(events.begin(), events.end(), [&id](const QString &event) {
            // The space ends the id, so an id that merely begins with this one does not match.
            return event.startsWith(id + QLatin1Char(' '));
        });
        // Any change to a row counts as its start, even one that leaves it queued. If the previous
        // row's Completed is event 3, this row's first event must be 4 or later.
        QVERIFY(events.indexOf(previousDone) < firstProgress - events.begin());
    }
    for (const QString &line : console.lines())
        QVERIFY(!line.contains(QString::fromLatin1(serviceKey)));
}

void TestPlaylists::withoutKeyYtDlpListsTheSameRows()
{
    serveAnswer(m_fixture.site().playlistServiceAnswer(QStringLiteral("My Mix"), m_slugs));
    auto withService = makeManager();
    QCoro::waitFor(withService->addDownload(playlistAddress));
    const QStringList expected = rows(*withService);
    // The first manager must be gone before the key, the request log and the sandbox change
    // beneath it; its queued downloads have no part in the second half.
    withService.reset();

    qunsetenv("QUOR_PLAYLIST_SERVICE_KEY");
    m_fixture.server().clearRequests();
    m_fixture.site().servePlaylistFeed(QStringLiteral("My Mix"), m_slugs);
    QVERIFY(m_fixture.newSandbox());

    auto manager = makeManager();
    QCoro::waitFor(manager->addDownload(playlistAddress));
    // Status and thumbnail are compared as well, so both ways of listing must give identical rows,
    // not just the same titles.
    QCOMPARE(rows(*manager), expected);
    for (const FixtureRequest &request : m_fixture.server().requests())
        QVERIFY(!request.headers.contains("x-rapidapi-key"));
    // Tells the two routes apart: yt-dlp asks with the address's own list parameter, whereas the
    // service call would have id=PLmix42.
    QCOMPARE(m_fixture.server().requests().first().query, QByteArray("list=PLmix42"));

    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().at(i).text(EntryKey::status), QStringLiteral("Completed"),
                                  120000);
    QCOMPARE(filesUnderSaveFolder(),
             (QStringList{QStringLiteral("QUOR/My Mix/First_Song.mp3"), QStringLiteral("QUOR/My Mix/Second_Song.mp3"),
                          QStringLiteral("QUOR/My Mix/Third_Song.mp3")}));
}

void TestPlaylists::playlistTitleBecomesOneFolder_data()
{
    // A QJsonValue column can hold a string, null or Undefined, and Undefined marks the row whose
    // answer gets no title.
    QTest::addColumn<QJsonValue>("title");
    QTest::addColumn<QString>("file");
    // Unchanged, ".." would mean the parent folder and "." the folder itself, so each dot becomes
    // an underscore.
    QTest::newRow("two dots") << QJsonValue(QStringLiteral("..")) << "QUOR/__/First_Song.mp3";
    QTest::newRow("one dot") << QJsonValue(QStringLiteral(".")) << "QUOR/_/First_Song.mp3";
    // Either kind of slash would split the title into two folder levels; the result must stay one
    // folder.
    QTest::newRow("slash") << QJsonValue(QStringLiteral("a/b")) << "QUOR/a_b/First_Song.mp3";
    QTest::newRow("backslash") << QJsonValue(QStringLiteral("a\\b")) << "QUOR/a_b/First_Song.mp3";
    // CON is a reserved device name on Windows, and the added underscore makes it an ordinary
    // name.
    QTest::newRow("device name") << QJsonValue(QStringLiteral("CON")) << "QUOR/CON_/First_Song.mp3";
    // Each forbidden character is replaced singly: the colon gives one underscore, the asterisk
    // and question mark two more.
    QTest::newRow("forbidden characters") << QJsonValue(QStringLiteral("x:y*?")) << "QUOR/x_y__/First_Song.mp3";
    // "%(id)s" is yt-dlp's output template syntax; it must reach the disk literally, not be filled
    // in with the video's id.
    QTest::newRow("template field") << QJsonValue(QStringLiteral("50% %(id)s")) << "QUOR/50% %(id)s/First_Song.mp3";
    // Without a usable title there is no playlist folder, and the file lands directly in QUOR.
    QTest::newRow("empty") << QJsonValue(QStringLiteral("")) << "QUOR/First_Song.mp3";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "QUOR/First_Song.mp3";
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "QUOR/First_Song.mp3";
}

void TestPlaylists::playlistTitleBecomesOneFolder()
{
    QFETCH(QJsonValue, title);
    QFETCH(QString, file);
    QJsonObject answer =
        QJsonDocument::fromJson(m_fixture.site().playlistServiceAnswer(QString(), {QStringLiteral("v1")}, false))
            .object();
    if (!title.isUndefined())
        answer.insert(QStringLiteral("title"), title);
    serveAnswer(QJsonDocument(answer).toJson());
    auto manager = makeManager();
    QCoro::waitFor(manager->addDownload(playlistAddress));
    QCOMPARE(manager->downloads().size(), 1);
    // The entry keeps the title exactly as received; only the folder name is altered. A missing
    // title is stored as null.
    QCOMPARE(manager->downloads().first().value(u"playlistTitle"),
             title.isUndefined() ? QJsonValue(QJsonValue::Null) : title);
    QTRY_COMPARE_WITH_TIMEOUT(manager->downloads().first().text(EntryKey::status), QStringLiteral("Completed"), 120000);
    QCOMPARE(filesUnderSaveFolder(), QStringList{file});
}

void TestPlaylists::serviceFailuresAddNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("errorLine");
    QTest::newRow("403") << 403 << QByteArray(R"({"message":"You are not subscribed to this API."})") << true;
    QTest::newRow("429") << 429 << QByteArray(R"({"message":"Too many requests"})") << true;
    // 204 is a success status, but with no body there is no list to read, so it counts as a
    // failure.
    QTest::newRow("204") << 204 << QByteArray() << true;
    QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>") << true;
    // The first element is valid, yet one without a video rejects the whole answer: v1 must not be
    // queued alone.
    QTest::newRow("element without video") << 200
                                           << QByteArray(R"({"title":"T","contents":[{"video":{"videoId":"v1"}},)"
                                                         R"({"channel":{}}]})")
                                           << true;
    QTest::newRow("contents not a list") << 200 << QByteArray(R"({"title":"T","contents":{}})") << true;
}

void TestPlaylists::serviceFailuresAddNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, errorLine);
    serveAnswer(body, status);
    ConsoleCapture console;
    // Declared before the manager, which holds a callback referring to it, so the counter outlives
    // the manager.
    int updates = 0;
    auto manager = makeManager([&updates] { ++updates; });
    QCoro::waitFor(manager->addDownload(playlistAddress));
    QCOMPARE(manager->downloads().size(), 0);
    // A failed lookup still reports exactly one update, although no row was added.
    QCOMPARE(updates, 1);
    const QStringList lines = console.lines(QStringLiteral("quor"));
    QVERIFY2(lines.contains(QStringLiteral("Failed to fetch playlist details.")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    // Only the beginning is matched, since the rest of the line depends on the kind of failure.
    const bool hasError = std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("Error fetching playlist details: "));
    });
    QCOMPARE(hasError, errorLine);
    // Error text could quote the request it came from, so the key is looked for in every captured
    // line.
    for (const QString &line : lines)
        QVERIFY(!line.contains(QString::fromLatin1(serviceKey)));
}

QUOR_TEST_MAIN_CORE(TestPlaylists)
#include "test_playlists.moc"
