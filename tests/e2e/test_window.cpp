// End to end through the window: an address on the clipboard, "Paste Link", and the download
// running to "Completed" in the recent downloads page, with real yt-dlp and ffmpeg.

#include "DashboardWindow.h"
#include "FixtureServer.h"
#include "Selectors.h"
#include "TestMainGui.h"
#include "VideoSite.h"
#include "app/QuorApp.h"
#include "base/Platform.h"
#include "base/Preferences.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"
#include "download/HistoryStore.h"
#include "screens/DashboardScreen.h"
#include "widgets/DownloadBar.h"
#include "widgets/DownloadRowDelegate.h"

#include <QClipboard>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace testsupport;

namespace {

// Whether a region of a picture holds a colour (give or take a little antialiasing).
bool holdsColour(const QImage &image, const QRect &region, const QColor &colour)
{
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - colour.red()) < 12 && qAbs(pixel.green() - colour.green()) < 12
                && qAbs(pixel.blue() - colour.blue()) < 12)
                return true;
        }
    }
    return false;
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void pastedAddressDownloadsToCompleted();
    void eachDownloadKeepsTheChoicesOfItsPaste();
};

void TestWindow::initTestCase()
{
    QuorApp::configureApplication(*qApp);
}

void TestWindow::init()
{
    // Each window starts with an empty list.
    HistoryStore::instance().clear();
}

void TestWindow::pastedAddressDownloadsToCompleted()
{
    FixtureServer server;
    QVERIFY(server.start());
    VideoSite site(server);
    const VideoSite::Video video =
        site.addVideo(QStringLiteral("clip"), QStringLiteral("Window Clip"), 65, 20, 150'000);
    QVERIFY(linkSystemTools(Platform::toolsFolder()));
    QTemporaryDir save;
    Preferences::instance().setText(QStringLiteral("downloadPath"), save.path());

    testsupport::DashboardWindow window(testsupport::quietWindowOptions());
    window.resize(1180, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RecentDownloadPage *page = window.recentDownloadKey();
    DownloadListModel *model = page->model();
    bool sawProgress = false;
    bool paintedBar = false;
    connect(model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &topLeft) {
        if (sawProgress || !topLeft.sibling(topLeft.row(), 0).data(DownloadListModel::ProgressRole).isValid())
            return;
        sawProgress = true;
        QTableView *table = page->table();
        const QRect cell = table->visualRect(table->model()->index(topLeft.row(), DownloadListModel::StatusColumn));
        const QImage picture = table->viewport()->grab().toImage();
        // The track of the bar, and the accent colour of its filled part once past a few percent.
        paintedBar = holdsColour(picture, cell, QColor(0xE0, 0xE0, 0xE0));
    });

    // The row as it first appears: the download's yt-dlp may have started during the lookup, so
    // the status can move on before a poll of the model would see it.
    QStringList firstRow;
    connect(model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first) {
        if (!firstRow.isEmpty())
            return;
        for (int column : {DownloadListModel::FilesColumn, DownloadListModel::DurationColumn,
                           DownloadListModel::QualityColumn, DownloadListModel::StatusColumn})
            firstRow << model->index(first, column).data().toString();
    });

    QApplication::clipboard()->setText(QStringLiteral("  ") + video.pageUrl + QStringLiteral("\n"));
    QTest::mouseClick(window.downloadBar()->pasteButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1, 60000);
    QCOMPARE(firstRow,
             (QStringList{QStringLiteral("Window Clip"), QStringLiteral("01:05"), QStringLiteral("320k"),
                          QStringLiteral("Starting...")}));

    QTRY_VERIFY_WITH_TIMEOUT(sawProgress, 60000);
    QVERIFY(paintedBar);
    QTRY_COMPARE_WITH_TIMEOUT(model->index(0, DownloadListModel::StatusColumn).data().toString(),
                              QStringLiteral("Completed"), 120000);
    QVERIFY(!model->index(0, 0).data(DownloadListModel::ProgressRole).isValid());

    // "Completed" is drawn in green.
    QTableView *table = page->table();
    const QImage picture = table->viewport()->grab().toImage();
    QVERIFY(holdsColour(picture, table->visualRect(table->model()->index(0, DownloadListModel::StatusColumn)),
                        DownloadRowDelegate::statusColor(DownloadStatus::Completed)));
    QVERIFY(QFileInfo::exists(save.filePath(QStringLiteral("QUOR/Window_Clip.mp3"))));
}

// What the bar shows when a link is pasted is what that download gets, however the bar changes
// while it waits its turn; its Quality cell says what it asked for.
void TestWindow::eachDownloadKeepsTheChoicesOfItsPaste()
{
    FixtureServer server;
    QVERIFY(server.start());
    VideoSite site(server);
    // The first arrives slowly, so the second is pasted while the first runs.
    const VideoSite::Video first = site.addVideo(QStringLiteral("first"), QStringLiteral("First Song"), 65, 10, 40'000);
    const VideoSite::Video second = site.addVideo(QStringLiteral("second-dash"), QStringLiteral("Second Clip"), 65, 2,
                                                  0, VideoSite::Delivery::SeparateStreams);
    QVERIFY(linkSystemTools(Platform::toolsFolder()));
    QTemporaryDir save;
    Preferences::instance().setText(QStringLiteral("downloadPath"), save.path());
    Preferences::instance().setText(QStringLiteral("downloadType"), QStringLiteral("Audio"));
    Preferences::instance().setText(QStringLiteral("audioFormat"), QStringLiteral("mp3"));

    testsupport::DashboardWindow window(testsupport::quietWindowOptions());
    window.resize(1180, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DownloadBar *bar = window.downloadBar();
    DownloadListModel *model = window.recentDownloadKey()->model();
    QApplication::clipboard()->setText(first.pageUrl);
    QTest::mouseClick(bar->pasteButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1, 60000);

    QVERIFY(choose(bar->typeSelector(), QStringLiteral("Video")));
    QVERIFY(choose(bar->formatSelector(), QStringLiteral("mp4")));
    QCOMPARE(bar->downloadType(), QStringLiteral("Video"));
    QApplication::clipboard()->setText(second.pageUrl);
    QTest::mouseClick(bar->pasteButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 60000);
    // Newest on top.
    for (int row : {0, 1})
        QTRY_COMPARE_WITH_TIMEOUT(model->index(row, DownloadListModel::StatusColumn).data().toString(),
                                  QStringLiteral("Completed"), 180000);
    QCOMPARE(model->index(0, DownloadListModel::FilesColumn).data().toString(), QStringLiteral("Second Clip"));
    QCOMPARE(model->index(0, DownloadListModel::QualityColumn).data().toString(), QStringLiteral("720p"));
    QCOMPARE(model->index(1, DownloadListModel::QualityColumn).data().toString(), QStringLiteral("320k"));
    QVERIFY(QFileInfo::exists(save.filePath(QStringLiteral("QUOR/First_Song.mp3"))));
    QVERIFY(QFileInfo::exists(save.filePath(QStringLiteral("QUOR/Second_Clip.mp4"))));
}

QUOR_TEST_MAIN_GUI(TestWindow)
#include "test_window.moc"
