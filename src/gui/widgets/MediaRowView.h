#pragma once

#include <QColor>
#include <QKeySequence>
#include <QList>
#include <QTableView>
#include <QTimer>

// A table whose rows answer to touch-style gestures: a tap, a long press, and small icon buttons
// painted in the last column ("Play", "Mark for deletion" ...). Only the rows on screen are painted,
// so lists of thousands of files stay cheap.
//
// The first column shows the row's picture (Qt::DecorationRole, a QPixmap drawn at most at its own
// size inside the picture box) followed by its text, cut with an ellipsis; the middle columns show
// their text; a row whose MarkedRole is true gets a light blue background.
//
// Keyboard: Enter taps the current row, Space long-presses it, a button may have a key of its own,
// and the context-menu key (or Shift+F10) lists the row's buttons by name.
class MediaRowView : public QTableView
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

    static constexpr int buttonSide = 36;
    static constexpr int buttonIconSide = 22;
    static constexpr int cellPadding = 16;

    explicit MediaRowView(QWidget *parent = nullptr);

    // The buttons of every row, drawn in the last column, centred or at its right end.
    void setRowButtons(const QList<RowButton> &buttons, Qt::Alignment alignment = Qt::AlignHCenter);
    const QList<RowButton> &rowButtons() const { return m_buttons; }
    QString buttonName(const RowButton &button, bool marked) const;

    // Column widths in parts of the width ({4, 1, 1}); a negative entry is a fixed width in pixels.
    void setColumnParts(const QList<int> &parts);
    void setPictureBox(QSize size) { m_pictureBox = size; }
    QSize pictureBox() const { return m_pictureBox; }
    void setRowHeight(int height);

    // Where a row's button is drawn, in viewport coordinates; empty when the row is not laid out.
    QRect buttonRect(int row, int id) const;
    // The whole row, in viewport coordinates.
    QRect rowRect(int row) const;
    // The button under a viewport point, or -1.
    int buttonAt(const QPoint &point) const;
    bool isButtonHovered(int row, int id) const { return row == m_hoverRow && id == m_hoverButton; }

Q_SIGNALS:
    void rowTapped(int row);
    void rowLongPressed(int row);
    void buttonClicked(int row, int id);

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
    int currentRow() const;

    QList<RowButton> m_buttons;
    Qt::Alignment m_buttonAlignment = Qt::AlignHCenter;
    QList<int> m_columnParts;
    QSize m_pictureBox{28, 28};

    QTimer m_longPress;
    int m_pressRow = -1;
    int m_pressButton = -1;
    QPoint m_pressPosition;
    bool m_pressActive = false;

    int m_hoverRow = -1;
    int m_hoverButton = -1;
    // The outline of the current row shows while the keyboard is in use, not after clicks.
    bool m_keyboardInUse = false;
};
