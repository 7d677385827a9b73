#include "download/DownloadFilter.h"
#include "download/DownloadHistory.h"
#include "download/DownloadListModel.h"

#include <QAbstractListModel>
#include <QtTest>

namespace {

// Rows of a title and a status, as the downloads model gives them.
class Rows : public QAbstractListModel
{
public:
    struct Row
    {
        QString title;
        QString status; // empty: none stored
    };
    QList<Row> rows;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const Row &row = rows.at(index.row());
        if (role == DownloadListModel::FileRole)
            return row.title;
        if (role == DownloadListModel::StatusRole)
            return row.status.isEmpty() ? QStringLiteral("Pending") : row.status;
        if (role == DownloadListModel::StatusKindRole)
            return static_cast<int>(DownloadHistory::statusOf(QJsonValue(row.status)));
        return {};
    }
    void add(int at, const QString &title, const QString &status = {})
    {
        beginInsertRows({}, at, at);
        rows.insert(at, {title, status});
        endInsertRows();
    }
    void setStatus(int at, const QString &status)
    {
        rows[at].status = status;
        Q_EMIT dataChanged(index(at), index(at));
    }
};

} // namespace

// What the downloads list shows of its rows: the kinds of status, and rows that come and go as
// their status changes underneath.
class TestDownloadFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindOfStatus_data();
    void kindOfStatus();
    void rowsFollowTheirStatus();
};

void TestDownloadFilter::kindOfStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<DownloadFilter::Kind>("kind");
    using K = DownloadFilter::Kind;
    QTest::newRow("completed") << QStringLiteral("Completed") << K::Completed;
    QTest::newRow("failed") << QStringLiteral("Failed") << K::Failed;
    QTest::newRow("paused") << QStringLiteral("Paused") << K::Paused;
    QTest::newRow("cancelled") << QStringLiteral("Cancelled") << K::Cancelled;
    QTest::newRow("running") << QStringLiteral("45.00%") << K::Downloading;
    QTest::newRow("queued") << QStringLiteral("Queued") << K::Downloading;
    QTest::newRow("starting") << QStringLiteral("Starting...") << K::Downloading;
    QTest::newRow("resuming") << QStringLiteral("Resuming...") << K::Downloading;
    QTest::newRow("none stored") << QStringLiteral("Pending") << K::Downloading;
    // Words are the engine's exactly: another case is not a finished state.
    QTest::newRow("other case") << QStringLiteral("completed") << K::Downloading;
}

void TestDownloadFilter::kindOfStatus()
{
    QFETCH(QString, status);
    QFETCH(DownloadFilter::Kind, kind);
    // The stored word, read as the history reads it.
    QCOMPARE(DownloadFilter::kindOf(DownloadHistory::statusOf(status)), kind);
}

void TestDownloadFilter::rowsFollowTheirStatus()
{
    Rows rows;
    rows.add(0, QStringLiteral("First song"), QStringLiteral("12.00%"));
    rows.add(1, QStringLiteral("Second song"), QStringLiteral("Queued"));
    rows.add(2, QStringLiteral("Third"), QStringLiteral("Completed"));
    DownloadFilter filter;
    filter.setSourceModel(&rows);
    QVERIFY(!filter.isFiltering());
    QCOMPARE(filter.rowCount(), 3);

    filter.setKind(DownloadFilter::Kind::Downloading);
    QVERIFY(filter.isFiltering());
    QCOMPARE(filter.rowCount(), 2);
    // A download that completes leaves the view by itself; one that is retried comes back.
    rows.setStatus(0, QStringLiteral("Completed"));
    QCOMPARE(filter.rowCount(), 1);
    QCOMPARE(filter.index(0, 0).data(DownloadListModel::FileRole).toString(), QStringLiteral("Second song"));
    rows.setStatus(2, QStringLiteral("Resuming..."));
    QCOMPARE(filter.rowCount(), 2);
    // New rows are tested as they come, in the model's order.
    rows.add(0, QStringLiteral("Fourth song"));
    QCOMPARE(filter.rowCount(), 3); // no status yet: waiting, so downloading
    filter.setSearchText(QStringLiteral(" SONG "));
    QCOMPARE(filter.searchText(), QStringLiteral(" SONG "));
    QCOMPARE(filter.rowCount(), 2);
    QCOMPARE(filter.index(0, 0).data(DownloadListModel::FileRole).toString(), QStringLiteral("Fourth song"));
    // Blanks alone search for nothing.
    filter.setSearchText(QStringLiteral("   "));
    filter.setKind(DownloadFilter::Kind::All);
    QVERIFY(!filter.isFiltering());
    QCOMPARE(filter.rowCount(), 4);
    QCOMPARE(rows.rowCount(), 4);
}

QTEST_GUILESS_MAIN(TestDownloadFilter)
#include "test_downloadfilter.moc"
