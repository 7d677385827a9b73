// Pictures drawn by the window's style: cards drawn from pieces look like cards drawn whole, and
// tinted icons draw what Icons::tinted gives.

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

class TestPictures : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpApplication(); }
    void init() { setUpTest(); }
    void cleanup() { cleanUpTest(); }
    void cardsLookTheSameDrawnFromPieces_data();
    void cardsLookTheSameDrawnFromPieces();
    void iconsAreDrawnAsTheyAreShown_data();
    void iconsAreDrawnAsTheyAreShown();
};

void TestPictures::cardsLookTheSameDrawnFromPieces_data()
{
    QTest::addColumn<int>("radius"); // a card's; 0 for the sidebar's selected tile
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio"); // device pixels per logical pixel
    QTest::newRow("download bar") << 12 << QSize(1100, 96) << 1.0;
    QTest::newRow("downloads list") << 16 << QSize(1180, 640) << 1.0;
    QTest::newRow("narrow and tall") << 12 << QSize(40, 500) << 1.0;
    QTest::newRow("downloads list @2x") << 16 << QSize(1180, 640) << 2.0;
    QTest::newRow("download bar @1.5x") << 12 << QSize(1100, 96) << 1.5;
    QTest::newRow("narrow and tall @1.25x") << 12 << QSize(40, 500) << 1.25;
    // Smaller than two corners: drawn whole.
    QTest::newRow("tiny") << 16 << QSize(30, 30) << 1.0;
    // The sidebar's selected entry, with the margins around its tile.
    QTest::newRow("sidebar tile") << 0 << QSize(206, 56) << 1.0;
    QTest::newRow("sidebar tile @2x") << 0 << QSize(206, 56) << 2.0;
}

// A card (and the sidebar's selected tile) is painted from pieces of one small card; it must look
// exactly like the card drawn whole, outline by outline, at its size.
void TestPictures::cardsLookTheSameDrawnFromPieces()
{
    QFETCH(int, radius);
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);
    const bool tile = radius == 0;
    const Card::Look look = tile ? SidebarEntry::selectedTileLook() : Card::cardLook(radius);
    Card card(radius);
    card.resize(size);
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    const auto blank = [&] {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    };
    QImage whole = blank();
    {
        QPainter painter(&whole);
        Card::paintWhole(painter, QRectF(QPointF(0, 0), QSizeF(size)), look);
    }
    // The whole card, and a repaint of a band across its middle (as when a row below it changes).
    const auto piecesIn = [&](const QRect &area) {
        QImage image = blank();
        if (tile) {
            QPainter painter(&image);
            Card::paintFromPieces(painter, QRect(QPoint(0, 0), size), look, area);
        } else {
            card.render(&image, area.topLeft(), QRegion(area), QWidget::DrawChildren);
        }
        return image;
    };
    const QImage pieces = piecesIn(QRect(QPoint(0, 0), size));
    for (const QRect &area :
         {QRect(QPoint(0, 0), size), QRect(0, size.height() / 3, size.width(), size.height() / 3)}) {
        const QImage painted = piecesIn(area);
        // The device pixels wholly inside the area painted.
        const QRect inside(QPoint(qCeil(area.left() * ratio), qCeil(area.top() * ratio)),
                           QPoint(qFloor((area.right() + 1) * ratio) - 1, qFloor((area.bottom() + 1) * ratio) - 1));
        int worst = 0;
        QPoint where;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(painted.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const int difference = std::max({qAbs(qRed(a[x]) - qRed(b[x])), qAbs(qGreen(a[x]) - qGreen(b[x])),
                                                 qAbs(qBlue(a[x]) - qBlue(b[x])), qAbs(qAlpha(a[x]) - qAlpha(b[x]))});
                if (difference > worst) {
                    worst = difference;
                    where = QPoint(x, y);
                }
            }
        }
        QVERIFY2(worst <= 1,
                 qPrintable(QStringLiteral("differs by %1 at device pixel %2,%3 painting %4 rows from %5")
                                .arg(worst)
                                .arg(where.x())
                                .arg(where.y())
                                .arg(area.height())
                                .arg(area.top())));
    }
    if (tile) {
        // The tile's margins hold all of its shadow: drawn with room to spare, nothing falls outside.
        const int spare = 8;
        QImage roomy(pixels + QSize(2 * spare, 2 * spare) * ratio, QImage::Format_ARGB32_Premultiplied);
        roomy.setDevicePixelRatio(ratio);
        roomy.fill(Qt::transparent);
        {
            QPainter painter(&roomy);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF surface = QRectF(QPointF(spare, spare), QSizeF(size)).marginsRemoved(QMarginsF(look.margins));
            Card::paintShadow(painter, surface, look.radius, look.rings, look.firstAlpha, look.alphaStep);
        }
        const QRect bounds(QPoint(spare, spare) * ratio, pixels);
        for (int y = 0; y < roomy.height(); ++y) {
            for (int x = 0; x < roomy.width(); ++x) {
                if (!bounds.contains(x, y))
                    QVERIFY2(qAlpha(roomy.pixel(x, y)) == 0,
                             qPrintable(QStringLiteral("shadow at %1,%2").arg(x).arg(y)));
            }
        }
    }
    // The shadow is there: the corner is see-through, the middle white.
    QCOMPARE(qAlpha(pieces.pixel(0, 0)), 0);
    QCOMPARE(pieces.pixel(pixels.width() / 2, pixels.height() / 2), qRgb(255, 255, 255));
}

void TestPictures::iconsAreDrawnAsTheyAreShown_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("ratio 1") << qreal(1.0);
    QTest::newRow("ratio 2") << qreal(2.0);
    QTest::newRow("ratio 1.5") << qreal(1.5);
}

// A tinted icon draws its picture when asked, at the size and pixel ratio asked for: the same
// picture Icons::tinted gives, in the disabled colour while disabled, or greyed by the style when
// it has none.
void TestPictures::iconsAreDrawnAsTheyAreShown()
{
    QFETCH(qreal, ratio);
    const QString asset = QStringLiteral("assets/icons/pause.svg");
    const QSize size(20, 20);
    const QColor normal(0x33, 0x66, 0x99);
    const QColor disabled(0xCC, 0xCC, 0xCC);
    const QIcon icon = Icons::tintedIcon(asset, normal, size, disabled);
    const QIcon plain = Icons::tintedIcon(asset, normal, size);
    QCOMPARE(icon.pixmap(size, ratio).toImage(), Icons::tinted(asset, normal, size, ratio).toImage());
    QCOMPARE(icon.pixmap(size, ratio, QIcon::Disabled).toImage(),
             Icons::tinted(asset, disabled, size, ratio).toImage());
    const QImage greyed = plain.pixmap(size, ratio, QIcon::Disabled).toImage();
    QCOMPARE(greyed.size(), Icons::tinted(asset, normal, size, ratio).size());
    QVERIFY(greyed != Icons::tinted(asset, normal, size, ratio).toImage());
    // Never larger than made, smaller to fit.
    QCOMPARE(icon.actualSize(QSize(40, 40)), size);
    QCOMPARE(icon.actualSize(QSize(16, 16)), QSize(16, 16));
    QCOMPARE(icon.pixmap(QSize(16, 16), ratio).size(), (QSizeF(16, 16) * ratio).toSize());
    // Painted into a rectangle of its size, it is the picture itself.
    QImage painted((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(ratio);
    painted.fill(Qt::transparent);
    {
        QPainter painter(&painted);
        icon.paint(&painter, QRect(QPoint(0, 0), size));
    }
    QCOMPARE(painted, Icons::tinted(asset, normal, size, ratio).toImage().convertToFormat(painted.format()));
}

QUOR_TEST_MAIN_GUI(TestPictures)
#include "test_pictures.moc"
