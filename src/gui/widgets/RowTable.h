#pragma once

#include <QColor>
#include <QKeySequence>
#include <QList>
#include <QTableView>
#include <QTimer>

#include <functional>

// The one table of rows that every list of the window is: the downloads and the library's lists.
// Each screen gives it its model, its delegate (what a cell looks like), its columns and which of
// its signals it answers; the table does the rest the same way for all of them. Only the rows on
// screen are painted, so lists of thousands of rows stay cheap.
//
// Mouse: a tap (press and release on one row), a long press, a double-click, a right-click for
// the row's menu, and small icon buttons painted in the last column ("Play", "Mark for
// deletion" ...), each with its tooltip.
//
// Keyboard: Up, Down, Home, End, Page Up and Page Down move the current row, which a frame shows
// while the keyboard is in use (after Tab into the list or a key; a click hides it, and so does
// leaving the list). Enter activates the current row, Space and Delete are handed to the screen
// (a row button may claim a key of its own), and the menu key (or Shift+F10) opens the row's menu:
// the list of its buttons by name, or the screen's own menu.
//
// Tooltips: a row button's name over the button; elsewhere the delegate's answer (the row's
// Qt::ToolTipRole, or a cut text shown whole). A row whose MarkedRole is true is marked, and its
// buttons' menu uses their marked names.
class RowTable : public QTableView
{
    Q_OBJECT

public:
    enum Role { MarkedRole = Qt::UserRole + 100 };

    struct RowButton
    {
        int id = 0;
        QString iconAsset; // "assets/icons/delete.svg"
        QColor color;
        QString name;       // accessible name and tooltip
        QString markedName; // the name on a marked row, when it differs
        QKeySequence key;   // a key that presses the button of the current row; none when empty
    };

    // How the keyboard's row is framed: a rounded outline drawn over the row, or a square line
    // along its edges.
    enum class KeyboardFrame { Rounded, Square };

    static constexpr int buttonSide = 36;
    static constexpr int buttonIconSide = 22;
    static constexpr int cellPadding = 16;

    explicit RowTable(QWidget *parent = nullptr);

    // The buttons of every row, drawn in the last column, centred or at its right end.
    void setRowButtons(const QList<RowButton> &buttons, Qt::Alignment alignment = Qt::AlignHCenter);
    const QList<RowButton> &rowButtons() const { return m_buttons; }
    QString buttonName(const RowButton &button, bool marked) const;

    // Column widths in parts of the width ({4, 1, 1}); a negative entry is a fixed width in pixels.
    // The column `fill` takes what the others leave, so the row fills the width exactly (-1: the
    // last column with parts). `least` gives a column's least width in pixels (none when empty);
    // with `wholeHeaders`, no column is narrower than its whole header title either.
    struct Columns
    {
        QList<int> parts;
        int fill = -1;
        bool wholeHeaders = false;
        std::function<int(int column)> least;
    };
    void setColumns(const Columns &columns);
    void setColumnParts(const QList<int> &parts);

    void setPictureBox(QSize size) { m_pictureBox = size; }
    QSize pictureBox() const { return m_pictureBox; }
    void setRowHeight(int height);
    // Rows that follow the pointer (the delegate sees State_MouseOver), and buttons that light up
    // under it. On by default; a list that paints no hover leaves it off and repaints nothing as
    // the pointer moves.
    void setRowHover(bool on);
    void setKeyboardFrame(KeyboardFrame shape) { m_keyboardFrame = shape; }
    // The row the keyboard starts on when Tab comes into the list; -1 leaves it to the current
    // row, or the first.
    void setEntryRow(std::function<int()> entryRow) { m_entryRow = std::move(entryRow); }

    // The row the keyboard is on (framed), while the keyboard was used last in the list and the
    // list has the focus; -1 otherwise.
    int keyboardRow() const;

    // Where a row's button is drawn, in viewport coordinates; empty when the row is not laid out.
    QRect buttonRect(int row, int id) const;
    // The whole row, in viewport coordinates.
    QRect rowRect(int row) const;
    // The button under a viewport point, or -1.
    int buttonAt(const QPoint &point) const;
    bool isButtonHovered(int row, int id) const { return row == m_hoverRow && id == m_hoverButton; }

Q_SIGNALS:
    // A press and release on the row, not on a button.
    void rowTapped(int row, int column);
    void rowLongPressed(int row);
    // Enter on the current row (column -1), or the second press of a double-click on a cell.
    void rowActivated(int row, int column);
    void buttonClicked(int row, int id);
    // Space or Delete on the current row, when no row button claims the key.
    void spacePressed(int row);
    void deletePressed(int row);
    // The keyboard moved the current row.
    void keyboardMoved(int row);
    // The row's menu, asked for by a right-click or the menu key, on a list without row buttons
    // (the table lists those itself). The menu opens at `globalPosition`: the point clicked, or
    // below the row's first cell for the menu key.
    void menuRequested(int row, const QPoint &globalPosition);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void layoutColumns();
    void setHover(int row, int button);
    void cancelPress();
    void showButtonMenu(int row, const QPoint &globalPosition);
    void showMenu(int row, const QPoint &globalPosition);
    // Up, Down, Home, End, Page Up and Page Down: the row they lead to, or -1 for another key.
    int rowForKey(int key) const;
    void setKeyboardInUse(bool inUse);
    int currentRow() const;

    QList<RowButton> m_buttons;
    Qt::Alignment m_buttonAlignment = Qt::AlignHCenter;
    Columns m_columns;
    QSize m_pictureBox{28, 28};
    KeyboardFrame m_keyboardFrame = KeyboardFrame::Rounded;
    std::function<int()> m_entryRow;
    bool m_rowHover = false;

    QTimer m_longPress;
    int m_pressRow = -1;
    int m_pressColumn = -1;
    int m_pressButton = -1;
    QPoint m_pressPosition;
    bool m_pressActive = false;

    int m_hoverRow = -1;
    int m_hoverButton = -1;
    // The frame of the current row shows while the keyboard is in use, not after clicks.
    bool m_keyboardInUse = false;
};
