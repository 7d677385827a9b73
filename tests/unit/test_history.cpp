// The download history store: what is saved, what comes back, and what a
// damaged or interrupted store leaves.

#include "EngineFixture.h"
#include "FakeYtDlp.h"
#include "TestEnvironment.h"
#include "base/ReplaceFile.h"
#include "download/DownloadHistory.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"

#include <QDateTime>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include <limits>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// A fixed moment in milliseconds since 1970, and an hour in the same unit. Most tests set the
// engine's clock relative to savedAt, so entry ages don't depend on when the suite runs.
constexpr qint64 savedAt = 1'750'000'000'000;
constexpr qint64 hour = 3'600'000;

// Builds an entry without a timestamp, because DownloadHistory::encode() adds that key for the
// whole list. A test that compares a restored entry with this one has to insert the stamp first.
// Progress is an explicit JSON null rather than a missing key.
DownloadEntry makeEntry(const QString &id, const QString &status = QStringLiteral("Completed"))
{
    DownloadEntry entry;
    entry.insert(QStringLiteral("id"), id);
    entry.insert(QStringLiteral("file"), QStringLiteral("Title ") + id);
    entry.insert(QStringLiteral("duration"), QStringLiteral("01:05"));
    entry.insert(QStringLiteral("quality"), QStringLiteral("N/A"));
    entry.insert(QStringLiteral("status"), status);
    entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
    entry.insert(QStringLiteral("thumbnail"), QStringLiteral("https://i.example.test/") + id + QStringLiteral(".jpg"));
    return entry;
}

// Asks the store rather than opening the file. A store that gives no value reads as an empty
// string here, so a comparison against expected text fails instead of dereferencing an empty
// optional.
QString stored()
{
    return HistoryStore::instance().read().value_or(QString());
}

} // namespace

// Each test puts a text into the one HistoryStore of the process, loads it through an engine with
// a fixed clock, and compares both the engine's list and the text still stored. Qt Test runs the
// private slots by name, feeds a slot from the one with the same name plus "_data", and calls
// init() before each data row, so rows don't see each other's history.
class TestHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void restoredOnlyWithin24Hours_data();
    void restoredOnlyWithin24Hours();
    void savedFormKeepsEveryKeyInOrder();
    void emptyListSavesAnEmptyArray();
    void loadingAppendsAfterExistingEntries();
    void deleteRemovesTheStoredRecordAtOnce();
    void damagedStoreIsSurvivedAndLeftInPlace_data();
    void damagedStoreIsSurvivedAndLeftInPlace();
    void absurdTimestampsAreOutsideTheWindow_data();
    void absurdTimestampsAreOutsideTheWindow();
    void storedProgressIsHeldToAPercentage_data();
    void storedProgressIsHeldToAPercentage();
    void storedValuesComeBackAsTheyWere_data();
    void storedValuesComeBackAsTheyWere();
    void killedWhileSavingLeavesAReadableStore();
    // It has to stay a private slot: the parent test starts this same executable with "writerLoop"
    // as its argument, and Qt Test finds only slots that way.
    void writerLoop();
    void interruptedSavesAreCleared_data();
    void interruptedSavesAreCleared();
    void restoreLaterIsARestoreThen_data();
    void restoreLaterIsARestoreThen();
    void restoreStartedAheadGivesWhatALoadGives_data();
    void restoreStartedAheadGivesWhatALoadGives();

private:
    // An engine whose clock stands at `now`, over an empty tools folder (unless a test fills it).
    std::unique_ptr<DownloadManager> engineAt(qint64 now, std::function<void()> onUpdate = {}) const
    {
        // The clock captures `now` by value and does not advance, so an age in a test is exact to
        // the millisecond however long the test takes.
        return m_fixture.makeManager({.pause = 10ms, .onUpdate = std::move(onUpdate), .clock = [now] { return now; }});
    }
    // Holds the sandbox that init() renews, so an engine made by a test should not outlive that
    // test.
    EngineFixture m_fixture;
};

void TestHistory::initTestCase()
{
    // The application name becomes the folder under the configuration path: writerLoop() expects
    // "/quor/downloadHistory.json". It is set here, before a test asks the store for its path.
    QCoreApplication::setApplicationName(QStringLiteral("quor"));
    // As the writer child of killedWhileSavingLeavesAReadableStore, write where the parent reads.
    const QByteArray writerConfig = qgetenv("QUOR_HISTORY_WRITER_CONFIG");
    // An unset variable reads as empty bytes, so a normal run keeps its configuration folder.
    if (!writerConfig.isEmpty())
        qputenv("XDG_CONFIG_HOME", writerConfig);
}

void TestHistory::init()
{
    // The writer child of killedWhileSavingLeavesAReadableStore touches nothing but the store.
    if (!qEnvironmentVariableIsEmpty("QUOR_HISTORY_WRITER_CONFIG"))
        return;
    // The store is a singleton that outlives each test, so without this a row would start with the
    // history the previous one wrote.
    HistoryStore::instance().clear();
    QVERIFY(m_fixture.newSandbox(Tools::None));
}

void TestHistory::restoredOnlyWithin24Hours_data()
{
    QTest::addColumn<qint64>("saved"); // the clock when the list was saved
    QTest::addColumn<qint64>("age");
    QTest::addColumn<int>("restored");
    // The window is open at its far end: 24 hours is 86,400,000 ms, and an entry aged 86,399,999
    // ms comes back while one aged exactly 86,400,000 ms does not. Two entries are saved with one
    // stamp, so the count is either 2 or 0.
    QTest::newRow("23 hours") << savedAt << 23 * hour << 2;
    QTest::newRow("just under 24 hours") << savedAt << 24 * hour - 1 << 2;
    QTest::newRow("exactly 24 hours") << savedAt << 24 * hour << 0;
    QTest::newRow("25 hours") << savedAt << 25 * hour << 0;
    // The stamp is saved with all its digits: as a double it would round.
    QTest::newRow("saved at 2^53 + 1") << (qint64(1) << 53) + 1 << 23 * hour << 2;
    // The age has to be zero here, since the test computes the clock as saved + age and anything
    // more would overflow.
    QTest::newRow("saved at the largest qint64") << std::numeric_limits<qint64>::max() << qint64(0) << 2;
}

void TestHistory::restoredOnlyWithin24Hours()
{
    QFETCH(qint64, saved);
    QFETCH(qint64, age);
    QFETCH(int, restored);
    // The second entry is "Paused" rather than "Completed", to show that an unfinished download is
    // restored under its own status and is not resumed.
    HistoryStore::instance().write(DownloadHistory::encode(
        {makeEntry(QStringLiteral("a")), makeEntry(QStringLiteral("b"), QStringLiteral("Paused"))}, saved));
    const QString before = stored();
    int updates = 0;
    auto manager = engineAt(saved + age, [&updates] { ++updates; });
    manager->loadDownloadHistory();
    QCOMPARE(manager->downloads().size(), restored);
    // The load reports one update whether it restored two entries or none.
    QCOMPARE(updates, 1);
    if (restored) {
        DownloadEntry expected = makeEntry(QStringLiteral("b"), QStringLiteral("Paused"));
        expected.insert(QStringLiteral("timestamp"), QJsonValue(saved));
        QCOMPARE(manager->downloads().at(1), expected);
        // toInteger() reads the stamp without passing through a double, which would turn
        // 9007199254740993 (2^53 + 1) into 9007199254740992.
        QCOMPARE(manager->downloads().at(1).value(u"timestamp").toInteger(), saved);
    }
    // Nothing restored is queued, and the stored text stays until the next save.
    QCOMPARE(manager->queuedCount(), 0);
    QVERIFY(!manager->isDownloading());
    QCOMPARE(stored(), before);
}

void TestHistory::savedFormKeepsEveryKeyInOrder()
{
    // The keys are deliberately not in alphabetical order, and the text mixes a null, a nested
    // value, an unknown key, escaped quotes and a newline. A save that sorted keys, dropped nulls
    // or kept only known keys would fail the comparison. Both %1 places receive the same stamp.
    const QString text =
        QStringLiteral(
            R"([{"id":"1","file":"Song","duration":"01:05","quality":"N/A","status":"45.30%","progress":45.3,)"
            R"("thumbnail":"t.jpg","playlistTitle":null,"videoId":"v1","url":"https://x.test/w?v=1",)"
            R"("extra":{"nested":[1,"two"]},"filePath":"/m/a.mp3","timestamp":%1},)"
            R"({"id":"2","file":"Say \"hi\"\n","duration":"--:--","quality":"N/A","status":"Failed","progress":null,)"
            R"("thumbnail":"assets/images/thumb_placeholder.png","timestamp":%1}])")
            .arg(savedAt);
    HistoryStore::instance().write(text);
    auto manager = engineAt(savedAt + hour);
    manager->loadDownloadHistory();
    QCOMPARE(manager->downloads().size(), 2);
    QCOMPARE(manager->downloads().at(0).progress(), std::optional<double>(45.3));

    // A save stamps every entry with the engine's clock, so 1750000000000 becomes 1750003600000 in
    // both records. That is the only difference allowed, which is why the expected text is made by
    // replacing those digits; they must not occur elsewhere in the text.
    manager->saveDownloadHistory();
    QString expected = text;
    expected.replace(QString::number(savedAt), QString::number(savedAt + hour));
    QCOMPARE(stored(), expected);
}

void TestHistory::emptyListSavesAnEmptyArray()
{
    // The store is filled but not loaded, so the engine's own list is empty. Saving writes that
    // list and does not merge it with what was stored: the old record goes, and a valid empty
    // array remains.
    HistoryStore::instance().write(DownloadHistory::encode({makeEntry(QStringLiteral("a"))}, savedAt));
    auto manager = engineAt(savedAt);
    manager->saveDownloadHistory();
    QCOMPARE(stored(), QStringLiteral("[]"));
}

void TestHistory::loadingAppendsAfterExistingEntries()
{
    HistoryStore::instance().write(
        DownloadHistory::encode({makeEntry(QStringLiteral("old1")), makeEntry(QStringLiteral("old2"))}, savedAt));
    // The new download is still running when the history is loaded: its end saves the list.
    QVERIFY(makeFakeTools(m_fixture.sandbox().tools));
    // The clock stands an hour after the save, so both old entries are well inside the window.
    auto manager = m_fixture.makeManager({.pause = 5s, .clock = [] { return savedAt + hour; }});
    const QString address = fakeAddress(QStringLiteral("slow"), QStringLiteral("New"), QStringLiteral("every=0"));
    // Waits for the coroutine to finish, so the new download is already in the list when the
    // history is loaded behind it. The order checked below depends on that.
    QCoro::waitFor(manager->addDownload(address));
    manager->loadDownloadHistory();
    QCOMPARE(manager->downloads().size(), 3);
    QCOMPARE(manager->downloads().at(0).text(u"url"), address);
    QCOMPARE(manager->downloads().at(1).id(), QStringLiteral("old1"));
    QCOMPARE(manager->downloads().at(2).id(), QStringLiteral("old2"));
}

void TestHistory::deleteRemovesTheStoredRecordAtOnce()
{
    HistoryStore::instance().write(DownloadHistory::encode({makeEntry(QStringLiteral("a")),
                                                            makeEntry(QStringLiteral("b"), QStringLiteral("Failed")),
                                                            makeEntry(QStringLiteral("c"))},
                                                           savedAt));
    int updates = 0;
    auto manager = engineAt(savedAt + 2 * hour, [&updates] { ++updates; });
    manager->loadDownloadHistory();
    // The load itself reported an update; from here on only the deletions are counted.
    updates = 0;

    // Removes the middle entry and then the first, so "c" moves from index 2 to 0 and the lookup
    // by id has to follow the shifts.
    for (const char *id : {"b", "a"}) {
        manager->deleteDownload(QString::fromLatin1(id));
        QCOMPARE(manager->indexOf(QString::fromLatin1(id)), -1);
    }
    QCOMPARE(updates, 2);
    QCOMPARE(manager->downloads().size(), 1);
    QCOMPARE(manager->indexOf(QStringLiteral("c")), 0);

    const QJsonArray array = QJsonDocument::fromJson(stored().toUtf8()).array();
    QCOMPARE(array.size(), 1);
    QCOMPARE(array.at(0)[QStringLiteral("id")].toString(), QStringLiteral("c"));
    // The surviving record still has its original stamp although the engine's clock stands two
    // hours later. Deleting takes one record out of the stored text; it does not save the list
    // anew, which would restart the 24 hours for the others. The double is exact here because
    // savedAt is far below 2^53.
    QCOMPARE(array.at(0)[QStringLiteral("timestamp")].toDouble(), static_cast<double>(savedAt));

    // An id that is not listed changes nothing.
    ConsoleCapture console;
    const QString before = stored();
    manager->deleteDownload(QStringLiteral("nope"));
    QCOMPARE(stored(), before);
    QCOMPARE(updates, 2);
    QVERIFY(console.lines(QStringLiteral("quor")).isEmpty());
}

void TestHistory::damagedStoreIsSurvivedAndLeftInPlace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("restored");
    const QString ts = QString::number(savedAt);
    QTest::newRow("not JSON") << "{not json" << QStringList{};
    QTest::newRow("an object") << R"({"id":"a","timestamp":1})" << QStringList{};
    QTest::newRow("not objects") << "[1,2,3]" << QStringList{};
    // Restoring stops at the first record without a usable timestamp. "a" was read before it and
    // is kept, while "c" is lost although its own stamp is good.
    QTest::newRow("second without timestamp")
        << QStringLiteral(R"([{"id":"a","timestamp":%1},{"id":"b"},{"id":"c","timestamp":%1}])").arg(ts)
        << QStringList{QStringLiteral("a")};
    QTest::newRow("timestamp as text") << QStringLiteral(R"([{"id":"a","timestamp":"%1"}])").arg(ts) << QStringList{};
    QTest::newRow("fractional timestamp") << R"([{"id":"a","timestamp":1.5}])" << QStringList{};
    // Only the timestamp has to be well formed. Other keys may hold the wrong type: the numeric id
    // 7 comes back through id() as the text "7".
    QTest::newRow("odd values kept")
        << QStringLiteral(R"([{"id":7,"file":null,"status":true,"progress":"x","timestamp":%1}])").arg(ts)
        << QStringList{QStringLiteral("7")};
}

void TestHistory::damagedStoreIsSurvivedAndLeftInPlace()
{
    QFETCH(QString, text);
    QFETCH(QStringList, restored);
    HistoryStore::instance().write(text);
    ConsoleCapture console;
    int updates = 0;
    auto manager = engineAt(savedAt + hour, [&updates] { ++updates; });
    manager->loadDownloadHistory();
    QStringList ids;
    for (const DownloadEntry &entry : manager->downloads())
        ids << entry.id();
    QCOMPARE(ids, restored);
    QCOMPARE(stored(), text);
    // The table does not say which texts count as errors. Instead the two signs must agree: a load
    // that reports an error announces no update, and one that reports none announces exactly one.
    const bool failed = console.contains(QStringLiteral("Error loading download history: "));
    QCOMPARE(updates, failed ? 0 : 1);

    // A store that is not a list of objects stays as it is when a download is deleted.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const bool listOfObjects = document.isArray()
        && std::all_of(document.array().begin(), document.array().end(),
                       [](const QJsonValue &element) { return element.isObject(); });
    if (!restored.isEmpty()) {
        // These texts are lists of objects, so the deletion may change the store; only the
        // engine's list is checked.
        manager->deleteDownload(restored.first());
        QCOMPARE(manager->indexOf(restored.first()), -1);
    }
    if (!listOfObjects) {
        // Called directly because the texts that get here restore nothing, and deleteDownload()
        // with an id that is not listed would not reach the store.
        manager->_removeFromDownloadHistory(QStringLiteral("a"));
        QCOMPARE(stored(), text);
    }
    // The next save replaces it.
    manager->saveDownloadHistory();
    // A load that failed does not block saving: the engine's current list, even an empty one,
    // replaces the damaged text with a valid array.
    QVERIFY(QJsonDocument::fromJson(stored().toUtf8()).isArray());
}

void TestHistory::absurdTimestampsAreOutsideTheWindow_data()
{
    // In the last row the clock is the smallest qint64 plus an hour, so "a" and "c" are stamped
    // with the smallest qint64 itself. The age of "b" is then about -2^64, and plain 64-bit
    // subtraction would wrap it to 3,600,001 ms, just over an hour, and restore it.
    QTest::addColumn<qint64>("now"); // "a" and "c" are saved an hour before
    QTest::addColumn<QString>("timestamp");
    const qint64 now = savedAt + hour;
    QTest::newRow("25 hours old, for comparison") << now << QString::number(savedAt + hour - 25 * hour);
    // The true age is 2^63 + 1750003600000, more than a qint64 holds. Wrapped around it would be
    // hugely negative, and a bare "less than 24 hours" test would let the entry in.
    QTest::newRow("smallest qint64: the age overflows") << now << QStringLiteral("-9223372036854775808");
    QTest::newRow("below qint64") << now << QStringLiteral("-9223372036854775809");
    QTest::newRow("far below, as a double") << now << QStringLiteral("-1e300");
    // Such a stamp lies in the far future, yet it is skipped like an old one. A stamp slightly
    // ahead of the clock is treated differently: see the "clock set back" row of
    // restoreStartedAheadGivesWhatALoadGives_data().
    QTest::newRow("2^63, just past qint64") << now << QStringLiteral("9223372036854775808");
    QTest::newRow("far beyond, as a double") << now << QStringLiteral("1e300");
    // An age that overflows the other way (far ahead of a clock far back) is old all the same.
    QTest::newRow("largest qint64 at a clock near the smallest")
        << std::numeric_limits<qint64>::min() + hour << QStringLiteral("9223372036854775807");
}

// An entry whose timestamp is out of any sensible range is skipped like a too-old one: the
// entries around it still come back and nothing is reported.
void TestHistory::absurdTimestampsAreOutsideTheWindow()
{
    QFETCH(qint64, now);
    QFETCH(QString, timestamp);
    // The odd timestamp is pasted in as raw JSON text, since several of the values fit no qint64
    // and could not be passed as a number. It sits between two good records, so a load that
    // stopped at it would lose "c".
    const QString text =
        QStringLiteral(R"([{"id":"a","timestamp":%1},{"id":"b","timestamp":%2},{"id":"c","timestamp":%1}])")
            .arg(now - hour)
            .arg(timestamp);
    HistoryStore::instance().write(text);
    ConsoleCapture console;
    int updates = 0;
    auto manager = engineAt(now, [&updates] { ++updates; });
    manager->loadDownloadHistory();
    QStringList ids;
    for (const DownloadEntry &entry : manager->downloads())
        ids << entry.id();
    QCOMPARE(ids, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    QVERIFY(!console.contains(QStringLiteral("Error loading download history: ")));
    QCOMPARE(updates, 1);
    QCOMPARE(stored(), text);
}

void TestHistory::storedProgressIsHeldToAPercentage_data()
{
    QTest::addColumn<QString>("progress");
    QTest::addColumn<double>("restored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("in range, kept") << QStringLiteral("45.3") << 45.3 << QStringLiteral("Paused \u00B7 45%");
    QTest::newRow("whole 100, kept") << QStringLiteral("100") << 100.0 << QStringLiteral("Paused \u00B7 100%");
    // 99999999999 does not fit a 32-bit int, so the value has to be limited before it is converted
    // for display.
    QTest::newRow("beyond an int") << QStringLiteral("99999999999") << 100.0 << QStringLiteral("Paused \u00B7 100%");
    QTest::newRow("huge double") << QStringLiteral("1e300") << 100.0 << QStringLiteral("Paused \u00B7 100%");
    // The limit applies to the exact value, not the displayed one: 100.4 would be shown as 100%
    // either way, but must be restored as 100.0.
    QTest::newRow("just over 100") << QStringLiteral("100.4") << 100.0 << QStringLiteral("Paused \u00B7 100%");
    QTest::newRow("negative") << QStringLiteral("-5") << 0.0 << QStringLiteral("Paused \u00B7 0%");
    QTest::newRow("hugely negative") << QStringLiteral("-1e300") << 0.0 << QStringLiteral("Paused \u00B7 0%");
}

void TestHistory::storedProgressIsHeldToAPercentage()
{
    QFETCH(QString, progress);
    QFETCH(double, restored);
    QFETCH(QString, shown);
    HistoryStore::instance().write(
        QStringLiteral(R"([{"id":"a","status":"Paused","progress":%1,"timestamp":%2}])").arg(progress).arg(savedAt));
    auto manager = engineAt(savedAt + hour);
    manager->loadDownloadHistory();
    QCOMPARE(manager->downloads().size(), 1);
    QCOMPARE(manager->downloads().at(0).progress(), std::optional<double>(restored));
    // The same number is checked at three places: the entry, the status text, which shows whole
    // percent, and ReachedRole, which keeps the fraction. A stored 45.3 gives "45%" in the text
    // and 45.3 in the role.
    const DownloadListModel model(manager.get());
    QCOMPARE(model.data(model.index(0, DownloadListModel::StatusColumn)).toString(), shown);
    QCOMPARE(model.data(model.index(0, 0), DownloadListModel::ReachedRole).toDouble(), restored);
}

void TestHistory::storedValuesComeBackAsTheyWere_data()
{
    // "value" is the stored JSON text of an extra key; "saved" the text a save writes for it,
    // when that differs (another spelling of the same value).
    QTest::addColumn<QString>("value");
    // Left empty when the save must give back exactly the stored spelling.
    QTest::addColumn<QString>("saved");
    QTest::newRow("lone high surrogate") << QStringLiteral(R"("a\ud800b")") << QString();
    QTest::newRow("lone low surrogate") << QStringLiteral(R"("\udc00")") << QString();
    QTest::newRow("high surrogate last") << QStringLiteral(R"("x\udbff")") << QString();
    QTest::newRow("pair in reverse order") << QStringLiteral(R"("\udc00\ud800")") << QString();
    QTest::newRow("lone surrogate as a key") << QStringLiteral(R"({"\ud800":1})") << QString();
    QTest::newRow("a whole pair stays text") << QStringLiteral("\"\U0001F600\"") << QString();
    QTest::newRow("an escaped pair is written as text")
        << QStringLiteral(R"("\ud83d\ude00")") << QStringLiteral("\"\U0001F600\"");
    // 2^53 + 1 is the first whole number a double cannot hold, so this row fails if integers take
    // a detour through double.
    QTest::newRow("integer above 2^53") << QStringLiteral("9007199254740993") << QString();
    QTest::newRow("largest qint64") << QStringLiteral("9223372036854775807") << QString();
    QTest::newRow("smallest qint64") << QStringLiteral("-9223372036854775808") << QString();
    QTest::newRow("integers in a list") << QStringLiteral(R"([9007199254740993,"\ud800"])") << QString();
    QTest::newRow("a tenth") << QStringLiteral("0.1") << QString();
    // Qt reads a number no qint64 holds as a double: the save gives back that double.
    QTest::newRow("2^63, read as a double")
        << QStringLiteral("9223372036854775808") << QStringLiteral("9223372036854776000");
    // A different spelling is fine as long as it parses to the same double. 1e17 is written out in
    // full, and the 9223372036854776000 above is 192 more than 2^63 but still nearest to that same
    // double.
    QTest::newRow("whole double") << QStringLiteral("1e17") << QStringLiteral("100000000000000000");
    // Two more keys beside "extra", one beyond U+FFFF written escaped, one below it written as it
    // is: Qt may read such keys in either order; they are saved by name, the same at every load.
    QTest::newRow("other keys keep one order")
        << QStringLiteral("1,\"\\ud83d\\ude00\":2,\"\uE000\":3") << QStringLiteral("1,\"\U0001F600\":2,\"\uE000\":3");
}

// A value kept from the stored history is written back as the same value, through the file.
void TestHistory::storedValuesComeBackAsTheyWere()
{
    QFETCH(QString, value);
    QFETCH(QString, saved);
    // The value is spliced in as raw text, so a row can also carry further keys after "extra". In
    // the last row these are saved in the order of their UTF-16 units: U+1F600 begins with D83D
    // and so precedes U+E000, though its code point is higher.
    const QString element = QStringLiteral(R"([{"id":"a","status":"Completed","extra":%1,"timestamp":%2}])");
    HistoryStore::instance().write(element.arg(value).arg(savedAt));
    auto manager = engineAt(savedAt + hour);
    manager->loadDownloadHistory();
    QCOMPARE(manager->downloads().size(), 1);
    manager->saveDownloadHistory();
    // The test reads the file itself next, so the write has to have reached the disk first.
    HistoryStore::instance().waitForWrites();

    QFile file(HistoryStore::instance().filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(QString::fromUtf8(bytes), element.arg(saved.isEmpty() ? value : saved).arg(savedAt + hour));
    const QJsonValue original =
        QJsonDocument::fromJson(element.arg(value).arg(savedAt).toUtf8()).array().at(0)[QStringLiteral("extra")];
    // Comparing the parsed values as well covers the rows whose spelling changes: the text may
    // differ, the value may not.
    QCOMPARE(QJsonDocument::fromJson(bytes).array().at(0)[QStringLiteral("extra")], original);
}

// Saves two large histories in turn, each written to disk, until killed. Run in a child process by
// killedWhileSavingLeavesAReadableStore(); does nothing in a normal run.
void TestHistory::writerLoop()
{
    const QByteArray folder = qgetenv("QUOR_HISTORY_WRITER_CONFIG");
    if (folder.isEmpty())
        QSKIP("runs only as the child of killedWhileSavingLeavesAReadableStore");
    QList<DownloadEntry> first;
    QList<DownloadEntry> second;
    // Both lists have 3000 entries, so the parent can expect that number whichever of the two was
    // saved last. Their size also makes a save long enough for a kill to land inside it.
    for (int i = 0; i < 3000; ++i) {
        first << makeEntry(QStringLiteral("first-%1").arg(i));
        second << makeEntry(QStringLiteral("second-%1").arg(i));
    }
    HistoryStore &store = HistoryStore::instance();
    // Stops the child before its first write if the store is not in the parent's temporary folder.
    QCOMPARE(store.filePath(), QString::fromLocal8Bit(folder) + QStringLiteral("/quor/downloadHistory.json"));
    for (qint64 round = 0;; ++round) {
        store.write(DownloadHistory::encode(round % 2 ? second : first, savedAt + round));
        store.waitForWrites();
        // Tells the parent that one complete save is on disk. Output to a pipe is buffered, so
        // without the flush the line could stay in the child while the parent waits.
        std::fputs("saved\n", stdout);
        std::fflush(stdout);
    }
}

void TestHistory::killedWhileSavingLeavesAReadableStore()
{
    QTemporaryDir config;
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUOR_HISTORY_WRITER_CONFIG"), config.path());
    writer.setProcessEnvironment(environment);
    // The child is this same test program, told to run just writerLoop().
    writer.setProgram(QCoreApplication::applicationFilePath());
    writer.setArguments({QStringLiteral("writerLoop")});
    const QString file = config.path() + QStringLiteral("/quor/downloadHistory.json");

    // A fixed seed gives the same series of delays on each run, though where a kill lands in a
    // save still depends on the machine.
    QRandomGenerator random(20261216);
    int readable = 0;
    // All rounds share one folder, so each child after the first starts beside whatever the killed
    // one before it left.
    for (int round = 0; round < 12; ++round) {
        writer.start();
        QVERIFY(writer.waitForStarted());
        // Let it save at least once, then kill it at some moment of a later save.
        QByteArray output;
        // The macro evaluates its expression again at each poll, and each time the new output is
        // appended. "saved" is therefore found even when it arrives in pieces.
        QTRY_VERIFY_WITH_TIMEOUT((output += writer.readAllStandardOutput()).contains("saved"), 30000);
        // Waits 5 to 119 ms; the upper bound is exclusive.
        QTest::qWait(static_cast<int>(random.bounded(5, 120)));
        writer.kill(); // SIGKILL; TerminateProcess on Windows
        QVERIFY(writer.waitForFinished());

        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(stored.readAll());
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        QVERIFY2(document.isArray(), qPrintable(QStringLiteral("round %1: %2 characters").arg(round).arg(text.size())));
        const QJsonArray array = document.array();
        // A file cut short would either fail to parse or hold fewer records, so the full count
        // shows that one whole save survived, old or new.
        QCOMPARE(array.size(), 3000);
        ++readable;
    }
    QCOMPARE(readable, 12);
}

// What a save killed half-way left beside the file goes at the next start; what only resembles it
// stays.
void TestHistory::interruptedSavesAreCleared_data()
{
    QTest::addColumn<QString>("name"); // beside "downloadHistory.json"
    QTest::addColumn<bool>("removed");
    // Together the rows fix the pattern: the full file name, a dot, then exactly six letters with
    // both small and capital ones among them. "backup" and "BACKUP" also have six letters and are
    // spared only because they keep to one case.
    QTest::newRow("a save's temporary file") << QStringLiteral("downloadHistory.json.kTrdQz") << true;
    QTest::newRow("another one") << QStringLiteral("downloadHistory.json.Abcdef") << true;
    QTest::newRow("a person's copy, small letters") << QStringLiteral("downloadHistory.json.backup") << false;
    QTest::newRow("a person's copy, capitals") << QStringLiteral("downloadHistory.json.BACKUP") << false;
    QTest::newRow("a digit") << QStringLiteral("downloadHistory.json.kT9dQz") << false;
    QTest::newRow("five letters") << QStringLiteral("downloadHistory.json.kTrdQ") << false;
    QTest::newRow("seven letters") << QStringLiteral("downloadHistory.json.kTrdQzz") << false;
    QTest::newRow("another file's") << QStringLiteral("preferences.ini.kTrdQz") << false;
    QTest::newRow("the name inside a longer one") << QStringLiteral("old.downloadHistory.json.kTrdQz") << false;
    QTest::newRow("the file itself") << QStringLiteral("downloadHistory.json") << false;
}

void TestHistory::interruptedSavesAreCleared()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("downloadHistory.json"));
    QFile file(folder.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A record broken off in the middle, as a killed save would leave it. The rows that must stay
    // have the same content, so the name alone decides.
    file.write("[{\"id\":\"17");
    file.close();
    // A folder of such a name is never touched.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("downloadHistory.json.FolDer")));

    removeInterruptedSaves(target);
    // Removal is judged by whether the file is gone; the folder "FolDer" fits the name pattern and
    // shows that only files are removed.
    QCOMPARE(!QFileInfo::exists(folder.filePath(name)), removed);
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("downloadHistory.json.FolDer"))).isDir());
}

void TestHistory::restoreLaterIsARestoreThen_data()
{
    QTest::addColumn<qint64>("later");
    QTest::newRow("at once") << qint64(0);
    QTest::newRow("a minute") << qint64(60'000);
    // The oldest entry goes from 22.5 to 24.5 hours and drops out, while the next reaches 22 and
    // stays. After 30 hours even the entry of age zero is too old.
    QTest::newRow("one entry ages out") << 2 * hour;
    QTest::newRow("all age out") << 30 * hour;
}

// A restore made earlier and held against the retention time again is the restore made then.
void TestHistory::restoreLaterIsARestoreThen()
{
    QFETCH(qint64, later);
    // Saved 22.5, 20, 12, 1 and 0 hours before the first restore.
    const qint64 ages[] = {45 * hour / 2, 20 * hour, 12 * hour, hour, 0};
    QStringList elements;
    for (int i = 0; i < 5; ++i) {
        // encode() gives a whole list one stamp, so each entry is encoded by itself. Cutting off
        // the first and last character removes the array brackets, and the five objects are then
        // joined into one array.
        const QString one = DownloadHistory::encode({makeEntry(QString::number(i))}, savedAt - ages[i]);
        elements << one.mid(1, one.size() - 2);
    }
    const QString text = QLatin1Char('[') + elements.join(QLatin1Char(',')) + QLatin1Char(']');
    const DownloadHistory::Restored first = DownloadHistory::restore(text, savedAt);
    QCOMPARE(first.entries.size(), 5);
    const DownloadHistory::Restored then = DownloadHistory::restore(text, savedAt + later);
    // The shortcut receives only the earlier result and the new time, not the text. Its entries
    // and its error must both equal those of a full restore at that time.
    const DownloadHistory::Restored held = DownloadHistory::restoredLater(first, savedAt + later);
    QCOMPARE(held.entries, then.entries);
    QCOMPARE(held.error, then.error);
}

void TestHistory::restoreStartedAheadGivesWhatALoadGives_data()
{
    // The stored entries are 23 hours and 1 hour old at the start. Two hours on they are 25 and 3,
    // so only "new" is left. With the clock set back two hours they are 21 and -1, and both are
    // restored: a stamp slightly in the future counts as recent.
    QTest::addColumn<bool>("fresh");         // this run has not read the history before, as at start-up
    QTest::addColumn<bool>("rewritten");     // the stored history changes after the restore has started
    QTest::addColumn<qint64>("loadedAfter"); // the engine's clock against the time it started
    QTest::addColumn<QStringList>("ids");
    const QStringList both{QStringLiteral("old"), QStringLiteral("new")};
    QTest::newRow("as it was") << false << false << qint64(0) << both;
    QTest::newRow("as at start-up") << true << false << qint64(0) << both;
    QTest::newRow("rewritten meanwhile") << false << true << qint64(0) << QStringList{QStringLiteral("other")};
    QTest::newRow("loaded two hours on") << false << false << 2 * hour << QStringList{QStringLiteral("new")};
    QTest::newRow("as at start-up, two hours on") << true << false << 2 * hour << QStringList{QStringLiteral("new")};
    QTest::newRow("clock set back") << false << false << -2 * hour << both;
}

// At start-up the history is restored on a worker thread while the window is built; a load takes
// that result only where it is what the load itself would give.
void TestHistory::restoreStartedAheadGivesWhatALoadGives()
{
    QFETCH(bool, fresh);
    QFETCH(bool, rewritten);
    QFETCH(qint64, loadedAfter);
    QFETCH(QStringList, ids);
    // The real clock is used here because restoreAhead() is given no time, so the stamps must be
    // laid out around the present.
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    const QString older = DownloadHistory::encode({makeEntry(QStringLiteral("old"))}, start - 23 * hour);
    const QString newer = DownloadHistory::encode({makeEntry(QStringLiteral("new"))}, start - hour);
    // Joins two arrays into one by dropping the closing bracket of the first and the opening
    // bracket of the second.
    const QString stored = older.chopped(1) + QLatin1Char(',') + newer.mid(1);
    HistoryStore::instance().write(stored);
    HistoryStore::instance().waitForWrites();
    // Comes after the wait above, so that the text is already in the file when the store has to
    // read it again.
    if (fresh)
        HistoryStore::instance().forget();
    HistoryStore::instance().restoreAhead();
    const QString other = DownloadHistory::encode({makeEntry(QStringLiteral("other"))}, start);
    // The write comes after the restore has started, so its result describes a text that is no
    // longer stored. The load must give "other", not the two entries read ahead.
    if (rewritten) {
        HistoryStore::instance().write(other);
        HistoryStore::instance().waitForWrites();
    }
    auto manager = engineAt(QDateTime::currentMSecsSinceEpoch() + loadedAfter);
    manager->loadDownloadHistory();
    QStringList loaded;
    for (const DownloadEntry &entry : manager->downloads())
        loaded << entry.id();
    QCOMPARE(loaded, ids);
    // The text read ahead is the stored text from then on.
    QCOMPARE(HistoryStore::instance().read(), std::optional<QString>(rewritten ? other : stored));
    // It is taken once: the next load restores the stored text itself, to the same list.
    auto second = engineAt(QDateTime::currentMSecsSinceEpoch() + loadedAfter);
    // The second clock is read slightly later than the first, but restored entries keep their
    // stored stamps, so the two lists can be compared whole.
    second->loadDownloadHistory();
    QCOMPARE(second->downloads(), manager->downloads());
}

QUOR_TEST_MAIN_CORE(TestHistory)
#include "test_history.moc"
