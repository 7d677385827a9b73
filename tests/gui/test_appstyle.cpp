// The application's style: flat scroll bars, measured and used on the offscreen platform.

#include "TestMainGui.h"
#include "app/QuorApp.h"
#include "style/AppStyle.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QtTest>

class TestAppStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void scrollBarParts_data();
    void scrollBarParts();
    void scrollBarByMouse();
    void handleColours();
    void dialogButtonsCarryWordsOnly();

private:
    // A scroll bar of the application's style, shown.
    std::unique_ptr<QScrollBar> shownBar(Qt::Orientation orientation, int length);
};

void TestAppStyle::initTestCase()
{
    QuorApp::configureApplication(*qApp);
    QVERIFY(qobject_cast<AppStyle *>(QApplication::style()));
}

std::unique_ptr<QScrollBar> TestAppStyle::shownBar(Qt::Orientation orientation, int length)
{
    auto bar = std::make_unique<QScrollBar>(orientation);
    const int extent = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar.get());
    bar->resize(orientation == Qt::Vertical ? QSize(extent, length) : QSize(length, extent));
    bar->show();
    return bar;
}

void TestAppStyle::scrollBarParts_data()
{
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("handleStart"); // along the bar; -1: anywhere inside
    QTest::addColumn<int>("handleLength");
    // A 400 px bar.
    QTest::newRow("half the content visible, at the top") << Qt::Vertical << 100 << 100 << 0 << 0 << 200;
    QTest::newRow("half the content visible, at the end") << Qt::Vertical << 100 << 100 << 100 << 200 << 200;
    QTest::newRow("a long list: the handle keeps its least length") << Qt::Vertical << 68000 << 500 << 0 << 0 << 32;
    QTest::newRow("a long list, at the end") << Qt::Vertical << 68000 << 500 << 68000 << 368 << 32;
    QTest::newRow("a long list, in the middle") << Qt::Vertical << 68000 << 500 << 34000 << 184 << 32;
    QTest::newRow("horizontal, a quarter visible") << Qt::Horizontal << 300 << 100 << 150 << 150 << 100;
    QTest::newRow("nothing to scroll: the handle fills the bar") << Qt::Vertical << 0 << 100 << 0 << 0 << 400;
}

// The handle is as long as the visible share of the content (not shorter than a finger's width),
// placed by the value; the pages fill the rest of the groove; there are no arrow buttons.
void TestAppStyle::scrollBarParts()
{
    QFETCH(Qt::Orientation, orientation);
    QFETCH(int, maximum);
    QFETCH(int, page);
    QFETCH(int, value);
    QFETCH(int, handleStart);
    QFETCH(int, handleLength);
    const auto bar = shownBar(orientation, 400);
    bar->setRange(0, maximum);
    bar->setPageStep(page);
    bar->setValue(value);
    QStyleOptionSlider option;
    option.initFrom(bar.get());
    option.orientation = orientation;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.subControls = QStyle::SC_All;
    QStyle *style = bar->style();
    const auto rect = [&](QStyle::SubControl part) {
        return style->subControlRect(QStyle::CC_ScrollBar, &option, part, bar.get());
    };
    const bool vertical = orientation == Qt::Vertical;
    const auto start = [vertical](const QRect &r) { return vertical ? r.top() : r.left(); };
    const auto length = [vertical](const QRect &r) { return vertical ? r.height() : r.width(); };

    const QRect handle = rect(QStyle::SC_ScrollBarSlider);
    QCOMPARE(start(handle), handleStart);
    QCOMPARE(length(handle), handleLength);
    QCOMPARE(rect(QStyle::SC_ScrollBarGroove), bar->rect());
    QVERIFY(rect(QStyle::SC_ScrollBarAddLine).isEmpty());
    QVERIFY(rect(QStyle::SC_ScrollBarSubLine).isEmpty());
    // Page before the handle, handle, page after it: the whole groove, without gaps or overlap.
    QCOMPARE(length(rect(QStyle::SC_ScrollBarSubPage)) + length(handle) + length(rect(QStyle::SC_ScrollBarAddPage)),
             400);
    QCOMPARE(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, handle.center(), bar.get()),
             QStyle::SC_ScrollBarSlider);
}

void TestAppStyle::scrollBarByMouse()
{
    const auto bar = shownBar(Qt::Vertical, 400);
    bar->setRange(0, 1000);
    bar->setPageStep(100);
    QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    // A click on the groove below the handle moves a page; the top end is no arrow button.
    QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(bar->width() / 2, 300));
    QCOMPARE(bar->value(), 100);
    QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(bar->width() / 2, 2));
    QCOMPARE(bar->value(), 0);
    // Dragging the handle to the end of the groove scrolls to the end.
    const QPoint grip(bar->width() / 2, 10);
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip.x(), 399), bar->mapToGlobal(QPointF(grip.x(), 399)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar.get(), &move);
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(grip.x(), 399));
    QCOMPARE(bar->value(), 1000);
}

// The groove is the view's base colour; the handle is a slim bar of its resting colour.
void TestAppStyle::handleColours()
{
    const auto bar = shownBar(Qt::Vertical, 400);
    bar->setRange(0, 100);
    bar->setPageStep(100);
    const QImage image = bar->grab().toImage();
    const int middle = bar->width() / 2;
    QCOMPARE(QColor(image.pixel(middle, 100)), AppStyle::handleColor(false, false));
    QCOMPARE(QColor(image.pixel(middle, 300)), bar->palette().color(QPalette::Base));
    QCOMPARE(QColor(image.pixel(0, 100)), bar->palette().color(QPalette::Base));
    QVERIFY(AppStyle::handleColor(true, false) != AppStyle::handleColor(false, false));
    QVERIFY(AppStyle::handleColor(false, true) != AppStyle::handleColor(true, false));
}

// OK, Cancel and Close show their words without the platform's pictures beside them.
void TestAppStyle::dialogButtonsCarryWordsOnly()
{
    AppStyle style;
    QCOMPARE(style.styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons.setStyle(&style);
    for (QAbstractButton *button : buttons.buttons())
        QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
}

QUOR_TEST_MAIN_GUI(TestAppStyle)
#include "test_appstyle.moc"
