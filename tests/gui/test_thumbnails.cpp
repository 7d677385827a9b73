// The downloads list's thumbnails: fetched side by side, read whatever their server calls them,
// kept on disk for the next start within a limit, and a placeholder drawn for every scale.

#include "WindowTestCase.h"

#include "DashboardWindow.h"
#include "FakeYtDlp.h"
#include "FixtureServer.h"
#include "Selectors.h"
#include "SilentServer.h"
#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "base/Platform.h"
#include "base/Preferences.h"
#include "desktop/FileLauncher.h"
#include "download/DownloadFilter.h"
#include "download/DownloadHistory.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"
#include "download/DownloadPrefs.h"
#include "download/HistoryStore.h"
#include "screens/DashboardScreen.h"
#include "screens/PlaylistFoldersScreen.h"
#include "screens/RecentDownloadPage.h"
#include "screens/VideoFilesScreen.h"
#include "style/Card.h"
#include "style/Icons.h"
#include "style/Theme.h"
#include "widgets/AnimatedPicture.h"
#include "widgets/DownloadBar.h"
#include "widgets/DownloadRowDelegate.h"
#include "widgets/DropdownButtonWithOverlay.h"
#include "widgets/ListHeader.h"
#include "widgets/MessageBar.h"
#include "widgets/SidebarEntry.h"
#include "widgets/ThumbnailCache.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QBuffer>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>
#include <qcoro/qcorotask.h>

using namespace testsupport;

using namespace windowtests;

namespace {

QByteArray encodedPicture(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filledPicture(QSize size, const QColor &colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

// Serves `body` as `contentType` at "/thumb" (any query).
void serveThumbnail(testsupport::FixtureServer &server, const QByteArray &body, const QByteArray &contentType)
{
    FixtureResponse response;
    response.contentType = contentType;
    response.body = body;
    server.setResponse(QStringLiteral("/thumb"), response);
}

// Loads `url` through `cache` and waits until it is shown or has failed for good.
bool loadThrough(ThumbnailCache &cache, const QString &url)
{
    cache.pixmapFor(url, 48, 1.0);
    return QTest::qWaitFor([&] { return cache.isLoaded(url) || cache.hasFailed(url); }, 10000) && cache.isLoaded(url);
}

QColor middleOf(ThumbnailCache &cache, const QString &url)
{
    return cache.pixmapFor(url, 48, 1.0).toImage().pixelColor(24, 24);
}

} // namespace

class TestThumbnails : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpApplication(); }
    void init() { setUpTest(); }
    void cleanup() { cleanUpTest(); }
    void placeholderIsDrawnForEveryScale();
    void thumbnailsReadWhateverTheirServerCallsThem_data();
    void thumbnailsReadWhateverTheirServerCallsThem();
    void thumbnailsDoNotWaitForEachOther();
    void thumbnailsAreKeptForTheNextStart_data();
    void thumbnailsAreKeptForTheNextStart();
    void aDamagedKeptThumbnailIsFetchedAgain_data();
    void aDamagedKeptThumbnailIsFetchedAgain();
    void keptThumbnailsAreLimitedToTheMostRecentlyShown();
    void thumbnailsShowWhereNothingCanBeKept();
};

// A row without a picture shows a square drawn at the screen's own scale: as many pixels as the
// scale asks for, no dark line along any edge, the accent's play mark in the middle.
void TestThumbnails::placeholderIsDrawnForEveryScale()
{
    for (const qreal scale : {1.0, 2.0}) {
        const QPixmap pixmap = ThumbnailCache(QString()).placeholder(40, scale);
        QCOMPARE(pixmap.devicePixelRatio(), scale);
        const QImage image = pixmap.toImage();
        QCOMPARE(image.size(), QSize(qRound(40 * scale), qRound(40 * scale)));
        const int last = image.width() - 1;
        for (int i = 0; i < image.width(); ++i) {
            for (const QPoint edge : {QPoint(i, 0), QPoint(i, last), QPoint(0, i), QPoint(last, i)}) {
                const QColor pixel = image.pixelColor(edge);
                QVERIFY2(
                    pixel.alpha() < 40 || pixel.lightness() > 200,
                    qPrintable(
                        QStringLiteral("%1x: %2 at %3,%4").arg(scale).arg(pixel.name()).arg(edge.x()).arg(edge.y())));
            }
        }
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
        QVERIFY2(qAbs(middle.red() - Theme::accent.red()) < 40 && middle.blue() < 100, qPrintable(middle.name()));
    }
}

void TestThumbnails::thumbnailsReadWhateverTheirServerCallsThem_data()
{
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 60));
    const auto encoded = [](const QImage &image, const char *format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    // A real picture over the 8 MiB a thumbnail may take: noise does not compress.
    QImage noise(1800, 1800, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000 | (random.generate() & 0xffffff);
    }
    const QByteArray huge = encoded(noise, "PNG");
    QVERIFY(huge.size() > 8 * 1024 * 1024);
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("loads");
    QTest::newRow("jpeg called jpeg") << 200 << QByteArray("image/jpeg") << encoded(picture, "JPEG") << true;
    // As video sites serve them: read at the size kept.
    QImage large(1280, 720, QImage::Format_RGB32);
    large.fill(QColor(30, 140, 60));
    QTest::newRow("a large jpeg") << 200 << QByteArray("image/jpeg") << encoded(large, "JPEG") << true;
    QTest::newRow("a large png") << 200 << QByteArray("image/png") << encoded(large, "PNG") << true;
    QImage strip(4000, 100, QImage::Format_RGB32);
    strip.fill(QColor(30, 140, 60));
    QTest::newRow("a long thin strip") << 200 << QByteArray("image/png") << encoded(strip, "PNG") << true;
    QTest::newRow("png with parameters") << 200 << QByteArray("image/png; charset=binary") << encoded(picture, "PNG")
                                         << true;
    QTest::newRow("png called jpeg") << 200 << QByteArray("image/jpeg") << encoded(picture, "PNG") << true;
    QTest::newRow("jpeg called nothing") << 200 << QByteArray() << encoded(picture, "JPEG") << true;
    QTest::newRow("jpeg called a page") << 200 << QByteArray("text/html") << encoded(picture, "JPEG") << true;
    QTest::newRow("a page called jpeg") << 200 << QByteArray("image/jpeg") << QByteArray("<html>no picture</html>")
                                        << false;
    QTest::newRow("a picture with an error status")
        << 404 << QByteArray("image/png") << encoded(picture, "PNG") << false;
    QTest::newRow("a picture over the size cap") << 200 << QByteArray("image/png") << huge << false;
}

// The reader is told the format the server names, so it need not load every format plugin to ask
// each; a wrong or missing name still reads the picture the bytes hold. What the server refuses,
// and what is too large to be a thumbnail, keeps the placeholder.
void TestThumbnails::thumbnailsReadWhateverTheirServerCallsThem()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, loads);
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    FixtureResponse response;
    response.status = status;
    response.contentType = contentType;
    response.body = body;
    server.setResponse(QStringLiteral("/thumb"), response);
    const QString url =
        server.url(QStringLiteral("/thumb?")
                   + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(QTest::currentDataTag()))));
    const QTemporaryDir kept;
    ThumbnailCache cache(kept.path());
    QSignalSpy ready(&cache, &ThumbnailCache::thumbnailReady);
    cache.pixmapFor(url, 48, 1.0);
    QTRY_VERIFY(cache.isLoaded(url) || cache.hasFailed(url));
    QCOMPARE(cache.isLoaded(url), loads);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toString(), url);
    const QImage shown = cache.pixmapFor(url, 48, 1.0).toImage();
    QCOMPARE(shown != cache.placeholder(48, 1.0).toImage(), loads);
    if (loads) {
        const QColor middle = shown.pixelColor(24, 24);
        QVERIFY2(qAbs(middle.green() - 140) < 12 && middle.red() < 50, qPrintable(middle.name()));
    }
}

// Pictures are fetched side by side: one server that never answers holds none of the others up.
void TestThumbnails::thumbnailsDoNotWaitForEachOther()
{
    testsupport::SilentServer silent{QByteArray()};
    QVERIFY(silent.isListening());
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    server.setResponse(QStringLiteral("/thumb"), greenPicture());

    // The fetch from the server that never answers cannot end before the test program does: its
    // cache is kept until the program ends, so that the suspended fetch is not taken for a leak.
    static const QTemporaryDir kept;
    static ThumbnailCache *const held = new ThumbnailCache(kept.path());
    ThumbnailCache &cache = *held;
    const QString stuck = silent.url(QStringLiteral("/stuck.png"));
    cache.pixmapFor(stuck, 48, 1.0);
    QStringList urls;
    for (int i = 0; i < 8; ++i) {
        urls << server.url(QStringLiteral("/thumb?side-by-side-%1").arg(i));
        cache.pixmapFor(urls.last(), 48, 1.0);
    }
    for (const QString &url : std::as_const(urls))
        QTRY_VERIFY(cache.isLoaded(url));
    QVERIFY(!cache.isLoaded(stuck) && !cache.hasFailed(stuck));
}

void TestThumbnails::thumbnailsAreKeptForTheNextStart_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("keptAs");
    QTest::addColumn<QColor>("middle");
    const QColor green(30, 140, 60);
    QTest::newRow("a photo") << encodedPicture(filledPicture({1280, 720}, green), "JPEG") << QByteArray("image/jpeg")
                             << QByteArray("\xFF\xD8\xFF") << green;
    QTest::newRow("a small png") << encodedPicture(filledPicture({64, 36}, green), "PNG") << QByteArray("image/png")
                                 << QByteArray("\xFF\xD8\xFF") << green;
    const QColor clear(0, 0, 0, 0);
    QTest::newRow("a transparent png") << encodedPicture(filledPicture({64, 64}, clear, QImage::Format_ARGB32), "PNG")
                                       << QByteArray("image/png") << QByteArray("\x89PNG") << clear;
}

// A picture fetched once is kept on disk at the size it is kept in memory: the next start (a new
// cache over the same folder) shows it without the network, and its transparency stays.
void TestThumbnails::thumbnailsAreKeptForTheNextStart()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, keptAs);
    QFETCH(QColor, middle);
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    serveThumbnail(server, body, contentType);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString kept = folder.filePath(QStringLiteral("thumbnails"));
    const QString url = server.url(QStringLiteral("/thumb?kept"));

    ThumbnailCache first(kept);
    QVERIFY(loadThrough(first, url));
    first.waitForDisk();
    QFile file(first.storedFile(url));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith(keptAs));
    QCOMPARE(QImage(file.fileName()).height(), 160);
    QCOMPARE(QFileInfo(kept).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    QCOMPARE(server.requestCount(QStringLiteral("/thumb")), 1);

    ThumbnailCache next(kept);
    QSignalSpy ready(&next, &ThumbnailCache::thumbnailReady);
    QVERIFY(loadThrough(next, url));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(server.requestCount(QStringLiteral("/thumb")), 1);
    QVERIFY(!next.usedNetwork());
    const QColor shown = middleOf(next, url);
    QVERIFY2(qAbs(shown.green() - middle.green()) < 12 && qAbs(shown.red() - middle.red()) < 12
                 && qAbs(shown.alpha() - middle.alpha()) < 12,
             qPrintable(shown.name(QColor::HexArgb)));
    // A picture the network could not give is not kept, and is asked for again next time.
    server.removeRoute(QStringLiteral("/thumb"));
    const QString missing = server.url(QStringLiteral("/missing.png"));
    QVERIFY(!loadThrough(next, missing));
    next.waitForDisk();
    QVERIFY(!QFile::exists(next.storedFile(missing)));
}

void TestThumbnails::aDamagedKeptThumbnailIsFetchedAgain_data()
{
    const QByteArray photo = encodedPicture(filledPicture({284, 160}, QColor(30, 140, 60)), "JPEG");
    QTest::addColumn<QByteArray>("damaged");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << photo.left(photo.size() / 3);
    QTest::newRow("not a picture") << QByteArray("<html>no picture</html>");
    QTest::newRow("a picture of another format") << encodedPicture(filledPicture({20, 20}, Qt::red), "BMP");
    QTest::newRow("far too large") << photo + QByteArray(3 * 1024 * 1024, '\0');
}

// A kept file that is not a picture the cache could have written is fetched again and replaced;
// the row never shows it.
void TestThumbnails::aDamagedKeptThumbnailIsFetchedAgain()
{
    QFETCH(QByteArray, damaged);
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    serveThumbnail(server, encodedPicture(filledPicture({320, 180}, QColor(30, 140, 60)), "JPEG"), "image/jpeg");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString url = server.url(QStringLiteral("/thumb?damaged"));
    ThumbnailCache cache(folder.path());
    QFile file(cache.storedFile(url));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(damaged), damaged.size());
    file.close();

    QVERIFY(loadThrough(cache, url));
    QCOMPARE(server.requestCount(QStringLiteral("/thumb")), 1);
    QVERIFY(qAbs(middleOf(cache, url).green() - 140) < 12);
    cache.waitForDisk();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("\xFF\xD8\xFF"));
}

// The folder keeps at most its limit of pictures: those shown least recently go first, a picture
// shown again counts as recent, and files that are not the cache's own stay.
void TestThumbnails::keptThumbnailsAreLimitedToTheMostRecentlyShown()
{
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    serveThumbnail(server, encodedPicture(filledPicture({320, 180}, QColor(30, 140, 60)), "JPEG"), "image/jpeg");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ThumbnailCache cache(folder.path(), 3);
    const QByteArray picture = encodedPicture(filledPicture({284, 160}, QColor(30, 140, 60)), "JPEG");
    const auto keepOld = [&](const QString &url, int daysAgo) {
        QFile file(cache.storedFile(url));
        if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() || !file.flush())
            return false;
        return file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-daysAgo), QFileDevice::FileModificationTime);
    };
    const QString shownAgain = server.url(QStringLiteral("/thumb?shown-again"));
    const QString forgotten = server.url(QStringLiteral("/thumb?forgotten"));
    QVERIFY(keepOld(shownAgain, 3));
    QVERIFY(keepOld(forgotten, 2));
    QFile notes(folder.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    QVERIFY(notes.setFileTime(QDateTime::currentDateTimeUtc().addDays(-9), QFileDevice::FileModificationTime));
    notes.close();

    QVERIFY(loadThrough(cache, shownAgain));
    QCOMPARE(server.requestCount(QStringLiteral("/thumb")), 0);
    const QStringList fresh{server.url(QStringLiteral("/thumb?new-1")), server.url(QStringLiteral("/thumb?new-2"))};
    for (const QString &url : fresh) {
        QVERIFY(loadThrough(cache, url));
        cache.waitForDisk();
    }
    QCOMPARE(server.requestCount(QStringLiteral("/thumb")), 2);
    QStringList expected{QFileInfo(cache.storedFile(shownAgain)).fileName(), QStringLiteral("notes.txt")};
    for (const QString &url : fresh)
        expected << QFileInfo(cache.storedFile(url)).fileName();
    QStringList found = QDir(folder.path()).entryList(QDir::Files);
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

// A cache folder that cannot be made (a file is in its way) keeps nothing, and the pictures show.
void TestThumbnails::thumbnailsShowWhereNothingCanBeKept()
{
    testsupport::FixtureServer server;
    QVERIFY(server.start());
    serveThumbnail(server, encodedPicture(filledPicture({320, 180}, QColor(30, 140, 60)), "JPEG"), "image/jpeg");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile inTheWay(folder.filePath(QStringLiteral("cache")));
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    ThumbnailCache cache(folder.filePath(QStringLiteral("cache/thumbnails")));
    const QString url = server.url(QStringLiteral("/thumb?nowhere"));
    QVERIFY(loadThrough(cache, url));
    QVERIFY(qAbs(middleOf(cache, url).green() - 140) < 12);
    cache.waitForDisk();
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("cache")});
}

QUOR_TEST_MAIN_GUI(TestThumbnails)
#include "test_thumbnails.moc"
