// The one table of rows under every list of the window: how it lays out its columns, what its
// keys and gestures hand to the screen, and when it frames the keyboard's row.
#include "TestMainGui.h"
#include "style/Theme.h"
#include "widgets/RowTable.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// A table of `rows` rows and the given column titles, in a window of its own.
struct Fixture
{
    // The layout makes both widgets children of `window`, which deletes them. `model` is declared
    // before `window` and so destroyed after it, which means the table never outlives its model.
    explicit Fixture(const QStringList &titles, int rows = 5)
        : model(rows, int(titles.size()))
    {
        // One label for each column. Only column 0 gets items below; the other cells stay empty
        // but still have valid indexes, so they can be clicked.
        model.setHorizontalHeaderLabels(titles);
        for (int row = 0; row < rows; ++row)
            model.setItem(row, 0, new QStandardItem(QStringLiteral("Row %1").arg(row)));
        auto *layout = new QVBoxLayout(&window);
        // Margins here, or a frame on the table, would take pixels from the viewport, and
        // columnsFillTheWidth() expects the viewport to be exactly as wide as the window.
        layout->setContentsMargins(0, 0, 0, 0);
        // Added ahead of the table, so that it also comes before the table in the window's Tab
        // order.
        layout->addWidget(before);
        layout->addWidget(table);
        table->setFrameShape(QFrame::NoFrame);
        table->setModel(&model);
    }

    QStandardItemModel model;
    QWidget window;
    QLineEdit *before = new QLineEdit; // where Tab into the table comes from
    RowTable *table = new RowTable;
};

// Every signal the table sent the screen, as "name(arguments)", in order.
class Signals : public QObject
{
public:
    // Records from the moment it is built, so a test creates it after its set-up steps to keep
    // them out of `sent`.
    explicit Signals(RowTable *table)
    {
        // Builds a slot for a signal with two numbers: two("tapped") called with 2 and 1 appends
        // "tapped(2,1)". The slot keeps the bare pointer `name`, so it must be given a string
        // literal, which lives as long as the program.
        const auto two = [this](const char *name) {
            return [this, name](int a, int b) {
                sent << QStringLiteral("%1(%2,%3)").arg(QLatin1String(name)).arg(a).arg(b);
            };
        };
        const auto one = [this](const char *name) {
            return [this, name](int a) { sent << QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(a); };
        };
        connect(table, &RowTable::rowTapped, this, two("tapped"));
        connect(table, &RowTable::rowActivated, this, two("activated"));
        connect(table, &RowTable::buttonClicked, this, two("button"));
        connect(table, &RowTable::rowLongPressed, this, one("longPressed"));
        connect(table, &RowTable::spacePressed, this, one("space"));
        connect(table, &RowTable::deletePressed, this, one("delete"));
        connect(table, &RowTable::keyboardMoved, this, one("moved"));
        // The position is dropped, since it depends on the layout; the row alone is compared.
        connect(table, &RowTable::menuRequested, this,
                [this](int row, const QPoint &) { sent << QStringLiteral("menu(%1)").arg(row); });
    }

    QStringList sent;
};

// The point is in the viewport's coordinates, so the mouse events go to table->viewport() and not
// to the table. The window must be shown first, or the rows have no final geometry.
QPoint cellCentre(RowTable *table, int row, int column = 0)
{
    return table->visualRect(table->model()->index(row, column)).center();
}

} // namespace

// Qt Test runs each private slot as a test, and calls a slot once for each row of its `_data`
// partner. Every test builds its own Fixture, so no state passes from one to the next.
class TestRowTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columnsFillTheWidth_data();
    void columnsFillTheWidth();
    void noColumnIsNarrowerThanItsHeader();
    void keysReachTheScreen_data();
    void keysReachTheScreen();
    void theFrameShowsWhileTheKeyboardIsUsed();
    void gesturesReachTheScreen();
};

// A positive part is a share of the width, a negative one a fixed width in pixels. `fill` is the
// column that takes what the others leave, or -1 for none.
void TestRowTable::columnsFillTheWidth_data()
{
    QTest::addColumn<QList<int>>("parts");
    QTest::addColumn<int>("fill");
    QTest::addColumn<int>("leastOfColumn3"); // 0: none
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("widths");
    // 600 over 4 + 1 + 1 = 6 parts is 100 a part.
    QTest::newRow("parts") << QList<int>{4, 1, 1} << -1 << 0 << 600 << QList<int>{400, 100, 100};
    // 601 over 3 parts is 200 each with 1 pixel over, which the last column takes, so the widths
    // still add up to 601.
    QTest::newRow("leftover to the last shared column")
        << QList<int>{1, 1, 1} << -1 << 0 << 601 << QList<int>{200, 200, 201};
    // The 64 pixels come off first; the one share gets the remaining 536.
    QTest::newRow("a fixed column") << QList<int>{1, -64} << -1 << 0 << 600 << QList<int>{536, 64};
    // 803 over 8 parts is 100 a part, rounded down. The four single shares take 400, and column 0
    // takes the other 403, more than four times 100.
    QTest::newRow("the first column fills")
        << QList<int>{4, 1, 1, 1, 1} << 0 << 0 << 803 << QList<int>{403, 100, 100, 100, 100};
    // 800 over 8 parts is 100 a part. Column 3 is raised to 150, and the 50 extra pixels come out
    // of column 0: 400 - 50 = 350.
    QTest::newRow("a least width takes from the filling column")
        << QList<int>{4, 1, 1, 1, 1} << 0 << 150 << 800 << QList<int>{350, 100, 100, 150, 100};
    QTest::newRow("a least width below the share changes nothing")
        << QList<int>{4, 1, 1, 1, 1} << 0 << 40 << 800 << QList<int>{400, 100, 100, 100, 100};
}

void TestRowTable::columnsFillTheWidth()
{
    QFETCH(QList<int>, parts);
    QFETCH(int, fill);
    QFETCH(int, leastOfColumn3);
    QFETCH(int, width);
    QFETCH(QList<int>, widths);
    // Blank titles and no rows: neither header texts nor a vertical scroll bar can influence the
    // widths.
    QStringList titles;
    for (int column = 0; column < parts.size(); ++column)
        titles << QString();
    Fixture fixture(titles, 0);
    RowTable::Columns columns;
    columns.parts = parts;
    columns.fill = fill;
    // With 0 the function stays unset, so the table is also laid out without one.
    if (leastOfColumn3 > 0)
        columns.least = [leastOfColumn3](int column) { return column == 3 ? leastOfColumn3 : 0; };
    fixture.table->setColumns(columns);
    fixture.window.resize(width, 400);
    fixture.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    // Checks the premise first: were the viewport narrower than the window, the column widths
    // below would differ for a reason that has nothing to do with the shares.
    QCOMPARE(fixture.table->viewport()->width(), width);
    QList<int> laidOut;
    for (int column = 0; column < parts.size(); ++column)
        laidOut << fixture.table->columnWidth(column);
    QCOMPARE(laidOut, widths);
}

// Three equal shares of 450 pixels are 150 each, too little for the middle title. That column has
// to grow, and the filling column 0 has to pay for it.
void TestRowTable::noColumnIsNarrowerThanItsHeader()
{
    Fixture fixture({QStringLiteral("Files"), QStringLiteral("A title longer than its share"), QStringLiteral("Size")});
    // The widths below are measured with the Theme's header font and padding, so the header must
    // wear the same style.
    fixture.table->horizontalHeader()->setStyleSheet(Theme::listHeaderSection());
    fixture.table->setColumns({.parts = {1, 1, 1}, .fill = 0, .wholeHeaders = true, .least = {}});
    fixture.window.resize(450, 400);
    fixture.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    const QFontMetrics bold(Theme::listHeaderFont(fixture.table->horizontalHeader()->font()));
    int total = 0;
    for (int column = 0; column < 3; ++column) {
        // Column 0 counts towards the total but is not held to its title's width, because it is
        // the one that gives up room.
        total += fixture.table->columnWidth(column);
        if (column == 0)
            continue;
        const QString title = fixture.model.headerData(column, Qt::Horizontal).toString();
        // The text needs its own width in the header font plus the padding on both sides.
        QVERIFY2(fixture.table->columnWidth(column) >= bold.horizontalAdvance(title) + 2 * Theme::listHeaderPadding,
                 qPrintable(title));
    }
    QCOMPARE(fixture.table->columnWidth(2), 150); // its share holds its title
    // Widening one column must not push the row past the viewport's edge.
    QCOMPARE(total, fixture.table->viewport()->width());
}

// Each key is pressed with row 1 of the rows 0 to 4 current, hence Down gives 2, Up gives 0 and
// End gives 4.
void TestRowTable::keysReachTheScreen_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("withButton"); // a row button that claims Delete
    QTest::addColumn<QStringList>("sent");
    // A typed constant, because the type of each value must match its column's exactly; a bare
    // Qt::NoModifier is an enum value and not Qt::KeyboardModifiers.
    const Qt::KeyboardModifiers none;
    // Column -1 says that no cell was pointed at; a double-click names its cell instead, as in
    // "activated(3,0)".
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << false << QStringList{QStringLiteral("activated(1,-1)")};
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false
                                  << QStringList{QStringLiteral("activated(1,-1)")};
    QTest::newRow("Space") << int(Qt::Key_Space) << none << false << QStringList{QStringLiteral("space(1)")};
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << false << QStringList{QStringLiteral("delete(1)")};
    // The button's signal replaces deletePressed: the whole list is compared, so a "delete(1)"
    // beside it would fail.
    QTest::newRow("Delete claimed by a button")
        << int(Qt::Key_Delete) << none << true << QStringList{QStringLiteral("button(1,7)")};
    QTest::newRow("Down") << int(Qt::Key_Down) << none << false << QStringList{QStringLiteral("moved(2)")};
    QTest::newRow("Up") << int(Qt::Key_Up) << none << false << QStringList{QStringLiteral("moved(0)")};
    QTest::newRow("Home") << int(Qt::Key_Home) << none << false << QStringList{QStringLiteral("moved(0)")};
    QTest::newRow("End") << int(Qt::Key_End) << none << false << QStringList{QStringLiteral("moved(4)")};
    QTest::newRow("Page Down stops at the last row")
        << int(Qt::Key_PageDown) << none << false << QStringList{QStringLiteral("moved(4)")};
    QTest::newRow("Shift+F10 asks for the screen's menu")
        << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false
        << QStringList{QStringLiteral("menu(1)")};
}

void TestRowTable::keysReachTheScreen()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, withButton);
    QFETCH(QStringList, sent);
    Fixture fixture({QStringLiteral("Files"), QStringLiteral("Action")});
    // 7 is the id that comes back in "button(1,7)", and the key sequence at the end is what claims
    // Delete.
    if (withButton)
        fixture.table->setRowButtons({{7, QStringLiteral("assets/icons/delete.svg"), Qt::red, QStringLiteral("Mark"),
                                       QString(), QKeySequence(Qt::Key_Delete)}});
    fixture.window.resize(400, 600); // every row shows: Page Down goes past the last one
    fixture.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    // Focus comes before the current row, since an item view that gains focus without a current
    // row may pick one itself. The spy comes last, so neither step is recorded.
    fixture.table->setFocus();
    fixture.table->setCurrentIndex(fixture.model.index(1, 0));
    Signals spy(fixture.table);
    QTest::keyClick(fixture.table, Qt::Key(key), modifiers);
    QCOMPARE(spy.sent, sent);
    // A reported move must also have happened. "moved(" is 6 characters, so mid(6, 1) reads the
    // row, which is a single digit with five rows.
    if (sent.first().startsWith(QLatin1String("moved"))) {
        const int row = sent.first().mid(6, 1).toInt();
        QCOMPARE(fixture.table->currentIndex().row(), row);
    }
}

// Tab into the list frames its entry row; the keys move the frame; a click or leaving the list
// takes it away.
void TestRowTable::theFrameShowsWhileTheKeyboardIsUsed()
{
    Fixture fixture({QStringLiteral("Files"), QStringLiteral("Size")});
    // Row 3 is neither the first row nor the last, so a frame there can only come from the entry
    // row.
    fixture.table->setEntryRow([] { return 3; });
    fixture.window.resize(400, 600);
    fixture.window.show();
    fixture.window.activateWindow();
    // Waiting for exposure would not do here: QApplication::focusWidget() needs an active window.
    QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
    fixture.before->setFocus(Qt::TabFocusReason);
    // -1 means that no row is framed.
    QCOMPARE(fixture.table->keyboardRow(), -1);
    QTest::keyClick(fixture.before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), fixture.table);
    QCOMPARE(fixture.table->keyboardRow(), 3);
    QTest::keyClick(fixture.table, Qt::Key_Down);
    QCOMPARE(fixture.table->keyboardRow(), 4);
    // The click moves the current row to 1, yet no frame follows it.
    QTest::mouseClick(fixture.table->viewport(), Qt::LeftButton, {}, cellCentre(fixture.table, 1));
    QCOMPARE(fixture.table->currentIndex().row(), 1);
    QCOMPARE(fixture.table->keyboardRow(), -1);
    // The keys go on from the clicked row, 1 to 0, and the frame is back.
    QTest::keyClick(fixture.table, Qt::Key_Up);
    QCOMPARE(fixture.table->keyboardRow(), 0);
    fixture.before->setFocus(Qt::MouseFocusReason);
    QCOMPARE(fixture.table->keyboardRow(), -1);
    // Back by Tab without an entry row: the current row again.
    fixture.table->setEntryRow({});
    // The last Up left row 0 current, and the change of focus in between has not altered that.
    fixture.table->setFocus(Qt::TabFocusReason);
    QCOMPARE(fixture.table->keyboardRow(), 0);
}

// A tap names its row and cell; a double-click is a tap and then one activation, never a second
// tap; a right-click asks for the screen's menu of the row under the pointer.
void TestRowTable::gesturesReachTheScreen()
{
    Fixture fixture({QStringLiteral("Files"), QStringLiteral("Size")});
    fixture.window.resize(400, 600);
    fixture.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    RowTable *table = fixture.table;
    Signals spy(table);
    // Column 1 is clicked so that a table that always reported column 0 would fail.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellCentre(table, 2, 1));
    QCOMPARE(spy.sent, QStringList{QStringLiteral("tapped(2,1)")});
    spy.sent.clear();
    // As the window system delivers one: press, release, then the second press as a double-click.
    const QPoint at = cellCentre(table, 3);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    // Ends the second press. A table that took this release for a click would add another
    // "tapped(3,0)" and fail the comparison below.
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(spy.sent, (QStringList{QStringLiteral("tapped(3,0)"), QStringLiteral("activated(3,0)")}));
    spy.sent.clear();
    // Row 4 has not been clicked before, so "menu(4)" must come from the pointer's position and
    // not from the current row.
    const QPoint right = cellCentre(table, 4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, right, table->viewport()->mapToGlobal(right));
    // sendEvent() delivers before it returns, so the event can live on the stack and the result be
    // compared at once.
    QApplication::sendEvent(table->viewport(), &event);
    QCOMPARE(spy.sent, QStringList{QStringLiteral("menu(4)")});
}

QUOR_TEST_MAIN_GUI(TestRowTable)
#include "test_rowtable.moc"
