/*
 * Checks the messages between program starts: raw bytes go through InstanceMessage::read() and
 * come out as a status with a list of addresses, and what request() builds must pass through
 * read() unchanged. Each test takes its cases from the _data() method of the same name, so a new
 * case is a new row. The rows at the size limit rely on lineOfSize() for valid lines of an exact
 * length. The tests share no state.
 */
#include "TestEnvironment.h"
#include "base/InstanceMessage.h"

#include <QtTest>

// What a later start says to the running one: a caller's words read at every length around the
// limit, and the request a start writes read back whole.
class TestInstanceMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data();
    void reading();
    void requestsReadBack_data();
    void requestsReadBack();
};

using Status = InstanceMessage::Reading::Status;

namespace {

// A request line whose text before the newline is exactly `size` bytes long.
QByteArray lineOfSize(qint64 size)
{
    // The frame is 18 bytes long, and its last three are the closing quote, the bracket and the
    // brace. Inserting at size() - 3 therefore puts the letters between the quotes. The size asked
    // for must be at least 18; the newline is added on top.
    const QByteArray frame = QByteArrayLiteral("{\"addresses\":[\"\"]}");
    QByteArray line = frame;
    line.insert(frame.size() - 3, QByteArray(size - frame.size(), 'a'));
    return line + '\n';
}

} // namespace

void TestInstanceMessage::reading_data()
{
    QTest::addColumn<QByteArray>("words");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QStringList>("addresses");
    const qint64 limit = InstanceMessage::maxRequestBytes;
    const QStringList none;
    QTest::newRow("nothing yet") << QByteArray() << Status::Incomplete << none;
    QTest::newRow("half a line") << QByteArrayLiteral("{\"addresses\":[") << Status::Incomplete << none;
    // Still incomplete, because the next byte could be the newline that ends a line of just the
    // allowed length.
    QTest::newRow("no line end at the limit") << QByteArray(limit, 'x') << Status::Incomplete << none;
    // One byte more and no newline can make the line valid, so it is refused without waiting for
    // its end.
    QTest::newRow("no line end past the limit") << QByteArray(limit + 1, 'x') << Status::Bad << none;
    // Of the allowed bytes 18 belong to the frame, which leaves limit - 18 letters for the
    // address.
    QTest::newRow("a line at the limit") << lineOfSize(limit) << Status::Request
                                         << QStringList{QString(limit - 18, QLatin1Char('a'))};
    QTest::newRow("a line past the limit") << lineOfSize(limit + 1) << Status::Bad << none;
    QTest::newRow("no addresses") << QByteArrayLiteral("{\"addresses\":[]}\n") << Status::Request << none;
    // Reading stops at the first newline; the second request is neither reported nor an error.
    QTest::newRow("what follows the line") << QByteArrayLiteral("{\"addresses\":[\"a\"]}\n{\"addresses\":[\"b\"]}\n")
                                           << Status::Request << QStringList{QStringLiteral("a")};
    // Entries that are not strings are skipped, and the others keep their order.
    QTest::newRow("addresses that are not text")
        << QByteArrayLiteral("{\"addresses\":[1,\"a\",null,[\"b\"],\"c\"]}\n") << Status::Request
        << QStringList{QStringLiteral("a"), QStringLiteral("c")};
    QTest::newRow("not JSON") << QByteArrayLiteral("open sesame\n") << Status::Bad << none;
    QTest::newRow("not an object") << QByteArrayLiteral("[\"a\"]\n") << Status::Bad << none;
    // An empty list is a valid request, but a string in place of the list is not.
    QTest::newRow("no list") << QByteArrayLiteral("{\"addresses\":\"a\"}\n") << Status::Bad << none;
    QTest::newRow("an empty line") << QByteArrayLiteral("\n") << Status::Bad << none;
}

void TestInstanceMessage::reading()
{
    QFETCH(QByteArray, words);
    QFETCH(Status, status);
    QFETCH(QStringList, addresses);
    const InstanceMessage::Reading reading = InstanceMessage::read(words);
    QCOMPARE(reading.status, status);
    // Compared for each status: an incomplete or bad reading must come without addresses.
    QCOMPARE(reading.addresses, addresses);
}

void TestInstanceMessage::requestsReadBack_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::newRow("none") << QStringList();
    // Quotes, a non-ASCII letter and a newline inside an address: characters that need escaping or
    // encoding on the way.
    QTest::newRow("two") << QStringList{QStringLiteral("https://example.test/a?b=1&c=\"2\""),
                                        QStringLiteral("https://example.test/\u00e9\n")};
}

// A start's request is one line, read back as it was sent; the answer is the line "ok".
void TestInstanceMessage::requestsReadBack()
{
    QFETCH(QStringList, addresses);
    const QByteArray request = InstanceMessage::request(addresses);
    // Since the newline ends the message, the one inside the second address has to travel escaped;
    // sent raw, it would raise the count to 2 and cut the request short.
    QCOMPARE(request.count('\n'), 1);
    QVERIFY(request.endsWith('\n'));
    const InstanceMessage::Reading reading = InstanceMessage::read(request);
    QCOMPARE(reading.status, Status::Request);
    QCOMPARE(reading.addresses, addresses);
    QCOMPARE(InstanceMessage::answer(), QByteArrayLiteral("ok\n"));
}

QUOR_TEST_MAIN_CORE(TestInstanceMessage)
#include "test_instancemessage.moc"
