/*
 * Turns mouse, keyboard and focus events into signals about rows, and paints the keyboard's frame
 * over the cells. A press is recorded in the m_press fields and ends as a tap, a button click, a
 * long press or nothing; cancelPress clears it before the signal goes out, so one press is not
 * reported twice. The current index, which these handlers set in column 0, is the row that keys
 * act on. Hit testing and tooltips take a button's place from buttonRect. Column widths are worked
 * out anew by setColumns and whenever the viewport is resized.
 */
#include "widgets/RowTable.h"

#include "style/Icons.h"
#include "style/Theme.h"
#include "widgets/ListHeader.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleHints>
#include <QToolTip>

RowTable::RowTable(QWidget *parent)
    : QTableView(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list (the arrows move in it).
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setRowHover(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // The headers are set up before a model comes: a vertical header still shown would measure
    // every row's number for its width when the model is set.
    setHorizontalHeader(new ListHeader(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setAccessibleName(QStringLiteral("Columns"));
    setRowHeight(56);

    m_longPress.setSingleShot(true);
    m_longPress.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (!m_pressActive || m_pressRow < 0 || m_pressButton >= 0)
            return;
        // Copied first, because cancelPress sets m_pressRow to -1. With the press cleared, the
        // release that follows a long press sends no tap.
        const int row = m_pressRow;
        cancelPress();
        Q_EMIT rowLongPressed(row);
    });
}

// Ids have to be 0 or more, since -1 stands for no button, and unique, since buttonRect answers
// with the first button of that id.
void RowTable::setRowButtons(const QList<RowButton> &buttons, Qt::Alignment alignment)
{
    m_buttons = buttons;
    m_buttonAlignment = alignment;
    viewport()->update();
}

QString RowTable::buttonName(const RowButton &button, bool marked) const
{
    return marked && !button.markedName.isEmpty() ? button.markedName : button.name;
}

void RowTable::setColumns(const Columns &columns)
{
    m_columns = columns;
    layoutColumns();
}

void RowTable::setColumnParts(const QList<int> &parts)
{
    Columns columns;
    columns.parts = parts;
    setColumns(columns);
}

void RowTable::setRowHeight(int height)
{
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
}

void RowTable::setRowHover(bool on)
{
    m_rowHover = on;
    setMouseTracking(on);
    setAttribute(Qt::WA_Hover, on);
    if (!on)
        setHover(-1, -1);
}

int RowTable::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

int RowTable::keyboardRow() const
{
    // m_keyboardInUse outlives a loss of focus, so the frame comes back with the focus unless a
    // click has cleared it.
    return m_keyboardInUse && hasFocus() ? currentRow() : -1;
}

QRect RowTable::rowRect(int row) const
{
    // Row -1 is a normal argument here (no hover, no current row): its empty rectangle makes
    // update() do nothing.
    if (!model() || row < 0 || row >= model()->rowCount())
        return {};
    const int top = rowViewportPosition(row);
    return QRect(0, top, viewport()->width(), rowHeight(row));
}

QRect RowTable::buttonRect(int row, int id) const
{
    if (!model() || row < 0 || row >= model()->rowCount() || m_buttons.isEmpty())
        return {};
    const int column = model()->columnCount() - 1;
    const QRect cell = visualRect(model()->index(row, column));
    if (cell.isEmpty())
        return {};
    const int count = int(m_buttons.size());
    const int spacing = 4;
    const int groupWidth = count * buttonSide + (count - 1) * spacing;
    // Two buttons make a group of 36 + 4 + 36 = 76. In a cell with x from 0 to 199, right
    // alignment starts at 199 - 12 - 76 + 1 = 112 and leaves 12 pixels after the group; centring
    // starts at (200 - 76) / 2 = 62.
    int left = m_buttonAlignment & Qt::AlignRight ? cell.right() - 12 - groupWidth + 1
                                                  : cell.left() + (cell.width() - groupWidth) / 2;
    for (const RowButton &button : m_buttons) {
        // In a cell 56 high from y 0, center().y() is 27 and the button's top is 27 - 18 + 1 = 10,
        // with 10 pixels free above and below.
        if (button.id == id)
            return QRect(left, cell.center().y() - buttonSide / 2 + 1, buttonSide, buttonSide);
        left += buttonSide + spacing;
    }
    return {};
}

int RowTable::buttonAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return -1;
    for (const RowButton &button : m_buttons) {
        if (buttonRect(index.row(), button.id).contains(point))
            return button.id;
    }
    return -1;
}

// Needs a model: with none set, setColumns only stores the columns, and the widths follow at the
// next call or viewport resize. Parts share what the fixed columns leave. Without least widths,
// {4, 1, -80} in 503 pixels shares 423 in 5 parts: 338, 84 and 80 make 502, and the spare pixel
// goes to column 1, the last one with parts, which ends at 85.
void RowTable::layoutColumns()
{
    const QList<int> &parts = m_columns.parts;
    if (!model() || parts.isEmpty())
        return;
    const int width = viewport()->width();
    int fixed = 0;
    int shares = 0;
    int fill = m_columns.fill;
    for (int column = 0; column < parts.size(); ++column) {
        if (parts.at(column) < 0)
            fixed -= parts.at(column);
        else
            shares += parts.at(column);
        if (m_columns.fill < 0 && parts.at(column) > 0)
            fill = column;
    }
    const QFontMetrics header(Theme::listHeaderFont(horizontalHeader()->font()));
    const int shared = qMax(0, width - fixed);
    int used = 0;
    for (int column = 0; column < parts.size(); ++column) {
        const int part = parts.at(column);
        int pixels = part < 0 ? -part : (shares > 0 ? shared * part / shares : 0);
        // The fill column is exempt from the least widths, since it is the one that gives up the
        // pixels they take. Another column with a part of 0 gets no share and is only as wide as
        // its title or least width asks.
        if (part >= 0 && column != fill) {
            if (m_columns.wholeHeaders) {
                const QString title = model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
                pixels = qMax(pixels, header.horizontalAdvance(title) + 2 * Theme::listHeaderPadding + 6);
            }
            if (m_columns.least)
                pixels = qMax(pixels, m_columns.least(column));
        }
        setColumnWidth(column, pixels);
        used += pixels;
    }
    // Rounding leftovers, or what the least widths took, go to one column, so the row fills the
    // width exactly.
    if (fill >= 0)
        setColumnWidth(fill, columnWidth(fill) + width - used);
}

void RowTable::setHover(int row, int button)
{
    if (row == m_hoverRow && button == m_hoverButton)
        return;
    const int oldRow = m_hoverRow;
    m_hoverRow = row;
    m_hoverButton = button;
    viewport()->update(rowRect(oldRow));
    viewport()->update(rowRect(row));
    viewport()->setCursor(button >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void RowTable::cancelPress()
{
    m_longPress.stop();
    m_pressActive = false;
    m_pressRow = -1;
    m_pressButton = -1;
}

void RowTable::setKeyboardInUse(bool inUse)
{
    if (m_keyboardInUse == inUse)
        return;
    m_keyboardInUse = inUse;
    viewport()->update(rowRect(currentRow()));
}

void RowTable::mousePressEvent(QMouseEvent *event)
{
    // The right button's menu comes through contextMenuEvent, and a right-click does not move the
    // current row.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    cancelPress();
    // Done before the index is checked, so a click on the empty area below the rows hides the
    // keyboard's frame too.
    setKeyboardInUse(false);
    if (!index.isValid())
        return;
    setCurrentIndex(model()->index(index.row(), 0));
    m_pressActive = true;
    m_pressRow = index.row();
    m_pressButton = buttonAt(position);
    m_pressPosition = position;
    if (m_pressButton < 0)
        m_longPress.start();
}

void RowTable::mouseDoubleClickEvent(QMouseEvent *event)
{
    // On a button, the second press is a press of its own; on a row, it activates the row.
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (event->button() != Qt::LeftButton || !index.isValid() || buttonAt(position) >= 0) {
        mousePressEvent(event);
        return;
    }
    // The first click sent its own rowTapped, and the release still to come finds no active press,
    // so a double-click on a row gives one tap and one activation.
    cancelPress();
    setKeyboardInUse(false);
    setCurrentIndex(model()->index(index.row(), 0));
    Q_EMIT rowActivated(index.row(), index.column());
}

void RowTable::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    if (m_rowHover) {
        const QModelIndex index = indexAt(position);
        setHover(index.isValid() ? index.row() : -1, buttonAt(position));
    }
    // The distances along x and y are added: with a drag distance of 10, a move of 6 and 5 gives
    // 11 and ends the press, so neither a tap nor a long press follows.
    if (m_pressActive && (position - m_pressPosition).manhattanLength() > QApplication::startDragDistance())
        cancelPress();
}

void RowTable::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressActive) {
        cancelPress();
        return;
    }
    const QPoint position = event->position().toPoint();
    const int row = m_pressRow;
    const int button = m_pressButton;
    cancelPress();
    const QModelIndex index = indexAt(position);
    // Sliding to another row, or from a button to elsewhere on its row, sends nothing.
    if (!index.isValid() || index.row() != row)
        return;
    if (button >= 0) {
        if (buttonAt(position) == button)
            Q_EMIT buttonClicked(row, button);
        return;
    }
    Q_EMIT rowTapped(row, index.column());
}

int RowTable::rowForKey(int key) const
{
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0)
        return -1;
    const int current = currentRow();
    // A page is one row less than fits, so one row stays in sight: 560 pixels of 56-pixel rows
    // give 10 - 1 = 9. The outer qMax makes a very low list still move by one row.
    const int page = qMax(1, viewport()->height() / qMax(1, verticalHeader()->defaultSectionSize()) - 1);
    // With no current row, current is -1: Down then gives 0, Page Down page - 1, and Page Up a
    // negative number that qBound below turns into 0.
    int row = current;
    switch (key) {
    case Qt::Key_Up:
        row = current < 0 ? 0 : current - 1;
        break;
    case Qt::Key_Down:
        row = current + 1;
        break;
    case Qt::Key_PageUp:
        row = current - page;
        break;
    case Qt::Key_PageDown:
        row = current < 0 ? page - 1 : current + page;
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = rows - 1;
        break;
    default:
        return -1;
    }
    // Clamped, not refused: Up on the first row returns row 0, so the key counts as handled and
    // does not go on to the base class.
    return qBound(0, row, rows - 1);
}

void RowTable::keyPressEvent(QKeyEvent *event)
{
    setKeyboardInUse(true);
    // Keys of the number pad carry KeypadModifier; with it masked out, their arrows and Enter
    // count as plain keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        // Moving comes first, so a row button cannot claim a plain Home or Down.
        if (const int row = rowForKey(event->key()); row >= 0) {
            const QModelIndex index = model()->index(row, 0);
            setCurrentIndex(index);
            scrollTo(index);
            Q_EMIT keyboardMoved(row);
            return;
        }
    }
    const int rows = model() ? model()->rowCount() : 0;
    if (rows > 0 && !currentIndex().isValid())
        setCurrentIndex(model()->index(0, 0));
    const int row = currentRow();
    if (row >= 0) {
        const QKeySequence pressed(event->keyCombination());
        // Buttons are asked before Enter, Space and Delete below, so a button whose key is Delete
        // gets it and deletePressed is not sent.
        for (const RowButton &button : std::as_const(m_buttons)) {
            if (!button.key.isEmpty() && button.key.matches(pressed) == QKeySequence::ExactMatch) {
                Q_EMIT buttonClicked(row, button.id);
                return;
            }
        }
        if (modifiers == Qt::NoModifier) {
            switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                Q_EMIT rowActivated(row, -1);
                return;
            case Qt::Key_Space:
                Q_EMIT spacePressed(row);
                return;
            case Qt::Key_Delete:
                Q_EMIT deletePressed(row);
                return;
            default:
                break;
            }
        }
        if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
            showMenu(row, QPoint());
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

QModelIndex RowTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // The keyboard moves between rows, as in a list; the row's first cell stands for the row.
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0)
        return {};
    switch (action) {
    case MoveHome:
        return model()->index(0, 0);
    case MoveEnd:
        return model()->index(rows - 1, 0);
    case MoveLeft:
    case MoveRight:
    case MoveNext:
    case MovePrevious:
        return currentIndex();
    default: {
        // The base class may answer with another column; only the row of its answer is kept.
        const QModelIndex index = QTableView::moveCursor(action, modifiers);
        return index.isValid() ? model()->index(index.row(), 0) : index;
    }
    }
}

void RowTable::contextMenuEvent(QContextMenuEvent *event)
{
    // A right-click below the last row gives row -1, for which showMenu does nothing.
    if (event->reason() == QContextMenuEvent::Mouse)
        showMenu(indexAt(viewport()->mapFromGlobal(event->globalPos())).row(), event->globalPos());
    else
        showMenu(currentRow(), QPoint());
}

void RowTable::showMenu(int row, const QPoint &globalPosition)
{
    if (row < 0)
        return;
    // From the keyboard, the buttons' menu opens over the row, a screen's menu below its first cell.
    const bool fromKeyboard = globalPosition.isNull();
    if (!m_buttons.isEmpty()) {
        showButtonMenu(row, fromKeyboard ? viewport()->mapToGlobal(rowRect(row).center()) : globalPosition);
        return;
    }
    Q_EMIT menuRequested(
        row, fromKeyboard ? viewport()->mapToGlobal(visualRect(model()->index(row, 0)).bottomLeft()) : globalPosition);
}

void RowTable::showButtonMenu(int row, const QPoint &globalPosition)
{
    const bool marked = model()->index(row, 0).data(MarkedRole).toBool();
    QMenu menu(this);
    menu.setAccessibleName(QStringLiteral("Actions"));
    for (const RowButton &button : std::as_const(m_buttons)) {
        QAction *action = menu.addAction(Icons::tintedIcon(button.iconAsset, button.color, QSize(18, 18)),
                                         buttonName(button, marked));
        action->setData(button.id);
        if (!button.key.isEmpty())
            action->setShortcut(button.key);
    }
    // The model can change while exec runs its event loop. The persistent index follows its row:
    // if two rows above row 5 are removed, the click is sent for row 3, and if row 5 itself is
    // removed, none is sent.
    const QPersistentModelIndex target = model()->index(row, 0);
    QAction *chosen = menu.exec(globalPosition);
    if (chosen && target.isValid())
        Q_EMIT buttonClicked(target.row(), chosen->data().toInt());
}

void RowTable::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Tab into the list shows the row the keyboard is on: the screen's entry row, the current one,
    // or the first.
    const Qt::FocusReason reason = event->reason();
    const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    if (byKeyboard)
        m_keyboardInUse = true;
    const int rows = model() ? model()->rowCount() : 0;
    // The entry row is asked for only on Tab, and one out of range falls through to the current
    // row or the first. Focus by mouse sets no row here, because a press on a row picks that row
    // itself.
    const int entry = byKeyboard && m_entryRow ? m_entryRow() : -1;
    if (entry >= 0 && entry < rows)
        setCurrentIndex(model()->index(entry, 0));
    else if (rows > 0 && !currentIndex().isValid() && reason != Qt::MouseFocusReason)
        setCurrentIndex(model()->index(0, 0));
    viewport()->update();
}

void RowTable::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void RowTable::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The frame spans the whole row, wider than the cell Qt repaints.
    viewport()->update(rowRect(previous.row()));
    viewport()->update(rowRect(current.row()));
}

void RowTable::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    const int row = keyboardRow();
    if (row < 0)
        return;
    QPainter painter(viewport());
    const QRect rect = rowRect(row);
    if (m_keyboardFrame == KeyboardFrame::Square) {
        painter.setPen(QPen(Theme::accent, 1));
        // A 1-pixel outline is drawn one pixel larger than its rectangle: for a row 56 high, 54 is
        // passed and 55 drawn, so the last line of pixels stays free.
        painter.drawRect(rect.adjusted(0, 0, -2, -2));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::accent);
    pen.setWidthF(1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen reaches 0.75 to each side of the outline, so an inset of 1 keeps the stroke inside
    // the row, where the updates of rowRect cover it.
    painter.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 6, 6);
}

bool RowTable::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        layoutColumns();
        break;
    case QEvent::Leave:
        setHover(-1, -1);
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const int id = buttonAt(help->pos());
        if (index.isValid() && id >= 0) {
            const bool marked = model()->index(index.row(), 0).data(MarkedRole).toBool();
            for (const RowButton &button : std::as_const(m_buttons)) {
                if (button.id == id)
                    QToolTip::showText(help->globalPos(), buttonName(button, marked), viewport(),
                                       buttonRect(index.row(), id));
            }
            // Ends the event here, so that the delegate does not answer with the row's tooltip as
            // well.
            return true;
        }
        // Otherwise the delegate answers: the row's tooltip, or a cut text shown whole.
        break;
    }
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}
