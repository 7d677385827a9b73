// The pictures the build prepares for the window (the card's animated frames, the icons' masks):
// the same pixels as decoding or drawing them here, found for exactly what they were made for,
// and enough of them that the dashboard's first frames decode and draw nothing.

#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "app/Theme.h"
#include "screens/DashboardScreen.h"
#include "widgets/AnimatedPicture.h"
#include "widgets/BuiltIcons.h"
#include "widgets/IconDrawing.h"
#include "widgets/Icons.h"
#include "widgets/PreparedFrames.h"
#include "widgets/SidebarEntry.h"

#include <QtTest>

// Compares the frames and masks that FramePlayer and Icons hand out from the build with what
// PreparedFrames::decode and IconDrawing make at run time from the same resources. Lookups that
// differ from a built entry in size, pixel ratio, colour or path must come back empty, so a near
// match is never shown in its place. Icons::drawnFromSvg() is a count shared by the whole process:
// the dashboard test needs it at zero, while the last test measures only its growth. Qt Test calls
// the slots in the order they are declared, so new ones belong below the dashboard test.
class TestBuiltPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Runs first, while nothing has been drawn in this process.
    void dashboardDecodesAndDrawsNothing();
    void builtFramesAreTheDecodedOnes_data();
    void builtFramesAreTheDecodedOnes();
    void builtFramesOnlyForWhatWasBuilt_data();
    void builtFramesOnlyForWhatWasBuilt();
    void builtMasksDrawLikeTheirSvg();
    void otherSizesAreDrawnFromTheSvg();
};

namespace {

const QString logo = QStringLiteral(":/assets/images/quor_logo.gif");
const QString buy = QStringLiteral(":/assets/images/buy_me_quors.gif");

} // namespace

void TestBuiltPictures::initTestCase()
{
    QuorApp::configureApplication(*qApp);
}

void TestBuiltPictures::dashboardDecodesAndDrawsNothing()
{
    QCOMPARE(Icons::drawnFromSvg(), 0);
    DashboardScreen window;
    window.resize(1240, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *picture = window.findChild<AnimatedPicture *>(QStringLiteral("cardPicture"));
    auto *button = window.findChild<AnimatedIconButton *>(QStringLiteral("buyButton"));
    QVERIFY(picture && button);
    // Waits only for the first frame of each player. The exact counts below are then compared
    // once, without retrying, so a player that decodes its frames one after another would be
    // caught with too few.
    QTRY_VERIFY(picture->player()->decodedFrames() > 0 && button->picture()->player()->decodedFrames() > 0);
    // Every frame at once, from the build, for both pictures as the sidebar places them.
    QVERIFY(picture->player()->preparedByBuild());
    QCOMPARE(picture->player()->decodedFrames(), 12);
    QVERIFY(button->picture()->player()->preparedByBuild());
    QCOMPARE(button->picture()->player()->decodedFrames(), 8);
    // Each sidebar entry selected once: their larger, white icons are built too.
    for (const SidebarItem &item : window.sidebarItems()) {
        // A click changes the entry's state, but its icon is fetched only when the event loop gets
        // to paint it; the short wait gives it that turn before the next click.
        QTest::mouseClick(window.sidebarEntry(item.title), Qt::LeftButton);
        QTest::qWait(20);
    }
    QTest::mouseClick(window.sidebarEntry(QStringLiteral("Recents")), Qt::LeftButton);
    QTest::qWait(50);
    // Covers the whole walk above, start-up and each selected entry: a single icon missing from
    // the build in one size raises the count and fails here.
    QCOMPARE(Icons::drawnFromSvg(), 0);
}

void TestBuiltPictures::builtFramesAreTheDecodedOnes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<int>("frames");
    // The sizes, colours and frame counts repeat what the dashboard test expects of the sidebar
    // (12 and 8), so replacing a picture means changing both places.
    QTest::newRow("card logo") << logo << QSize(100, 100) << QColor(Qt::white) << 12;
    QTest::newRow("support button") << buy << QSize(25, 25) << Theme::accent << 8;
}

void TestBuiltPictures::builtFramesAreTheDecodedOnes()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(QColor, background);
    QFETCH(int, frames);
    const std::optional<PreparedFrames::Frames> built = FramePlayer::builtFrames(path, size, 1.0, background);
    // Has to come before the first use of built->, since QVERIFY leaves the function when the
    // optional is empty. The two size checks below guard the at(i) calls in the loop in the same
    // way.
    QVERIFY(built);
    const PreparedFrames::Frames decoded = PreparedFrames::decode(path, size, 1.0, background);
    QCOMPARE(decoded.images.size(), frames);
    QCOMPARE(built->images.size(), frames);
    QCOMPARE(built->delays, decoded.delays);
    for (int i = 0; i < frames; ++i) {
        QCOMPARE(built->images.at(i).size(), size);
        QVERIFY2(built->images.at(i) == decoded.images.at(i), qPrintable(QStringLiteral("frame %1").arg(i)));
    }
    // The frames differ: it is an animation, not one picture repeated.
    QVERIFY(std::any_of(built->images.cbegin(), built->images.cend(),
                        [&built](const QImage &image) { return image != built->images.first(); }));
}

void TestBuiltPictures::builtFramesOnlyForWhatWasBuilt_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QColor>("background");
    QTest::newRow("another size") << logo << QSize(90, 90) << 1.0 << QColor(Qt::white);
    QTest::newRow("another pixel ratio") << logo << QSize(100, 100) << 2.0 << QColor(Qt::white);
    // 50 x 50 at ratio 2 makes the same 100 device pixels as the card's logo, and is still
    // refused: the ratio counts by itself, not just the resulting pixels.
    QTest::newRow("half the size at twice the ratio") << logo << QSize(50, 50) << 2.0 << QColor(Qt::white);
    QTest::newRow("another colour") << logo << QSize(100, 100) << 1.0 << Theme::accent;
    QTest::newRow("no colour") << logo << QSize(100, 100) << 1.0 << QColor();
    // Alpha 254 instead of 255 is enough to miss, so the lookup has to compare the alpha channel
    // along with red, green and blue.
    QTest::newRow("the colour, not quite opaque") << buy << QSize(25, 25) << 1.0 << QColor(0xBB, 0x4F, 0x28, 254);
    // Size and colour are those built for the logo; they don't carry over to the other picture.
    QTest::newRow("another picture") << buy << QSize(100, 100) << 1.0 << QColor(Qt::white);
    QTest::newRow("not a resource path") << QStringLiteral("assets/images/quor_logo.gif") << QSize(100, 100) << 1.0
                                         << QColor(Qt::white);
}

void TestBuiltPictures::builtFramesOnlyForWhatWasBuilt()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(double, ratio);
    QFETCH(QColor, background);
    QVERIFY(!FramePlayer::builtFrames(path, size, ratio, background));
}

void TestBuiltPictures::builtMasksDrawLikeTheirSvg()
{
    QVERIFY(BuiltIcons::maskCount > 0);
    QSet<QString> icons;
    for (int i = 0; i < BuiltIcons::maskCount; ++i) {
        const BuiltIcons::Mask &mask = BuiltIcons::masks[i];
        const QString path = QString::fromLatin1(mask.path);
        const QSize pixels(mask.width, mask.height);
        icons << path;
        // The table holds resource paths while builtMask takes the asset's path, so the leading
        // ":/" is cut off: ":/assets/icons/pause.svg" is looked up as "assets/icons/pause.svg". A
        // failed lookup gives a null image, whose size can't match in the next line.
        const QImage built = Icons::builtMask(path.mid(2), pixels);
        QCOMPARE(built.size(), pixels);
        // One mask serves every colour, as tinting comes after the lookup; several colours show
        // that the mask holds the shape and its soft edges, not one finished picture.
        for (const QColor &color : {Theme::accent, QColor(Qt::white), Theme::inkSoft}) {
            const QImage fromSvg = IconDrawing::tint(IconDrawing::draw(path, pixels), color);
            QVERIFY2(IconDrawing::tint(built, color) == fromSvg,
                     qPrintable(QStringLiteral("%1 at %2 px in %3").arg(path).arg(mask.width).arg(color.name())));
        }
    }
    // Every icon of the assets is built.
    const QStringList files = QDir(QStringLiteral(":/assets/icons")).entryList({QStringLiteral("*.svg")});
    // With an empty list the loop below would pass without checking an icon.
    QVERIFY(!files.isEmpty());
    for (const QString &file : files)
        QVERIFY2(icons.contains(QStringLiteral(":/assets/icons/") + file), qPrintable(file));
}

void TestBuiltPictures::otherSizesAreDrawnFromTheSvg()
{
    const QString asset = QStringLiteral("assets/icons/pause.svg");
    QVERIFY(Icons::builtMask(asset, QSize(18, 18)).isNull() == false);
    QVERIFY(Icons::builtMask(asset, QSize(19, 19)).isNull());
    QVERIFY(Icons::builtMask(QStringLiteral("assets/icons/not_there.svg"), QSize(18, 18)).isNull());
    // The tests before this one may have drawn icons already, so the count is compared with its
    // value here and not with zero.
    const int before = Icons::drawnFromSvg();
    const QPixmap odd = Icons::tinted(asset, Theme::accent, QSize(19, 19));
    QCOMPARE(Icons::drawnFromSvg(), before + 1);
    QCOMPARE(odd.toImage(),
             IconDrawing::tint(IconDrawing::draw(Icons::resourcePath(asset), QSize(19, 19)), Theme::accent));
    // Twice the ratio: 38 device pixels, drawn too; 36 (18 at twice the ratio) is built.
    Icons::tinted(asset, Theme::accent, QSize(19, 19), 2.0);
    QCOMPARE(Icons::drawnFromSvg(), before + 2);
    // 18 at ratio 2 needs a 36 pixel mask, which is built, so the count stays where the two 19
    // pixel requests left it. The pixmap's size is in device pixels, hence 36 and not 18.
    const QPixmap sharp = Icons::tinted(asset, Theme::accent, QSize(18, 18), 2.0);
    QCOMPARE(Icons::drawnFromSvg(), before + 2);
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    QCOMPARE(sharp.size(), QSize(36, 36));
}

QUOR_TEST_MAIN_GUI(TestBuiltPictures)
#include "test_builtpictures.moc"
