/*
 * Runs a table in which the row, not the cell, is the unit of interaction, and paints its cells
 * through a private delegate. Mouse events record a press, which ends as a tap, a long press, a
 * button click or nothing; keys and the context menu end in the same signals. buttonRect() is the
 * one source of button geometry, shared by painting, hit-testing and tooltips. Hover and press
 * state live in the view, with -1 for no row or no button. layoutColumns() sets the column widths
 * when the parts are set or the viewport is resized.
 */
#include "MediaRowView.h"

#include "app/Theme.h"
#include "widgets/Icons.h"
#include "widgets/ListHeader.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

// Marked rows: the marked colour at 20 percent.
const QColor markedBackground(Theme::marked.red(), Theme::marked.green(), Theme::marked.blue(), 51);
const QColor hoverBackground(0xF4, 0xF6, 0xF9);
const QColor buttonHover(0, 0, 0, 18);

// Paints the cells; the geometry of the buttons comes from the view, so painting and hit-testing agree.
class MediaRowDelegate : public QStyledItemDelegate
{
public:
    explicit MediaRowDelegate(MediaRowView *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect cell = option.rect;
        if (index.data(MediaRowView::MarkedRole).toBool())
            painter->fillRect(cell, markedBackground);
        else if (option.state & QStyle::State_MouseOver)
            painter->fillRect(cell, hoverBackground);

        const int lastColumn = index.model()->columnCount(index.parent()) - 1;
        if (index.column() == lastColumn && !m_view->rowButtons().isEmpty())
            paintButtons(painter, index);
        else if (index.column() == 0)
            paintLead(painter, option, index);
        else
            paintText(painter, option, index);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, m_view->pictureBox().height() + 16));
    }

private:
    void paintLead(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        const QRect cell = option.rect;
        const QSize box = m_view->pictureBox();
        const QRect pictureRect(cell.left() + MediaRowView::cellPadding, cell.center().y() - box.height() / 2 + 1,
                                box.width(), box.height());
        const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!picture.isNull()) {
            const QSizeF natural = picture.deviceIndependentSize();
            QSizeF drawn = natural;
            // Pictures are shrunk to fit but not enlarged: in a 28 by 28 box a 56 by 28 picture
            // becomes 28 by 14, while a 16 by 16 one keeps its size and is centred.
            if (drawn.width() > box.width() || drawn.height() > box.height())
                drawn = natural.scaled(box, Qt::KeepAspectRatio);
            QRectF target(QPointF(0, 0), drawn);
            target.moveCenter(QRectF(pictureRect).center());
            QPainterPath clip;
            clip.addRoundedRect(target, 4, 4);
            painter->setClipPath(clip);
            // The source rectangle is in the pixmap's own device pixels, while the target is in
            // logical units, so a high-density picture is drawn from its full detail.
            painter->drawPixmap(target, picture, QRectF(picture.rect()));
            painter->setClipping(false);
        }
        QFont font = option.font;
        font.setPixelSize(14);
        font.setWeight(QFont::Medium);
        painter->setFont(font);
        painter->setPen(Theme::ink);
        // right() is the last pixel inside the box, so + 13 leaves a 12-pixel gap. The text starts
        // at the same place when the row has no picture, which keeps the column aligned.
        const QRect textRect(pictureRect.right() + 13, cell.top(), cell.right() - pictureRect.right() - 13 - 8,
                             cell.height());
        const QString text = QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
    }

    void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QFont font = option.font;
        font.setPixelSize(13);
        painter->setFont(font);
        painter->setPen(Theme::inkSoft);
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        // A model that gives no alignment gets centred text; one that does must include the
        // vertical flag itself, because its value replaces the default as a whole.
        const Qt::Alignment align =
            alignment.isValid() ? Qt::Alignment(alignment.toInt()) : (Qt::AlignVCenter | Qt::AlignHCenter);
        const QRect textRect = option.rect.adjusted(8, 0, -8, 0);
        painter->drawText(textRect, align,
                          QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
    }

    void paintButtons(QPainter *painter, const QModelIndex &index) const
    {
        const qreal ratio = m_view->devicePixelRatioF();
        for (const MediaRowView::RowButton &button : m_view->rowButtons()) {
            const QRect rect = m_view->buttonRect(index.row(), button.id);
            if (rect.isEmpty())
                continue;
            if (m_view->isButtonHovered(index.row(), button.id)) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(buttonHover);
                painter->drawEllipse(rect);
            }
            const QSize iconSize(MediaRowView::buttonIconSide, MediaRowView::buttonIconSide);
            QRect iconRect(QPoint(0, 0), iconSize);
            iconRect.moveCenter(rect.center());
            painter->drawPixmap(iconRect, Icons::tinted(button.iconAsset, button.color, iconSize, qMax(ratio, 2.0)));
        }
    }

    MediaRowView *m_view;
};

} // namespace

MediaRowView::MediaRowView(QWidget *parent)
    : QTableView(parent)
{
    setItemDelegate(new MediaRowDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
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
    // Fires when a press on the row body has been held long enough. The row is copied first
    // because cancelPress() resets it, and the press is ended before the signal so that the later
    // release does not also count as a tap.
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (!m_pressActive || m_pressRow < 0 || m_pressButton >= 0)
            return;
        const int row = m_pressRow;
        cancelPress();
        Q_EMIT rowLongPressed(row);
    });
}

void MediaRowView::setRowButtons(const QList<RowButton> &buttons, Qt::Alignment alignment)
{
    m_buttons = buttons;
    m_buttonAlignment = alignment;
    viewport()->update();
}

QString MediaRowView::buttonName(const RowButton &button, bool marked) const
{
    return marked && !button.markedName.isEmpty() ? button.markedName : button.name;
}

// Keeps the parts even when there is no model yet; in that case the widths wait for a viewport
// resize or another call once a model is set.
void MediaRowView::setColumnParts(const QList<int> &parts)
{
    m_columnParts = parts;
    layoutColumns();
}

void MediaRowView::setRowHeight(int height)
{
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
}

int MediaRowView::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

// Returns an empty rectangle for a row outside the model, -1 included. Callers rely on that:
// updating an empty rectangle repaints nothing, so they can pass on an absent row without a check.
QRect MediaRowView::rowRect(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return {};
    const int top = rowViewportPosition(row);
    return QRect(0, top, viewport()->width(), rowHeight(row));
}

// Lays the buttons out as one group in list order. Three buttons take 3 * 36 + 2 * 4 = 116 pixels:
// centred in a 200-pixel cell the group starts 42 pixels in, and right-aligned it leaves 12 pixels
// free at the right edge. The loop then steps 40 pixels per button until the id matches; an
// unknown id gives an empty rectangle.
QRect MediaRowView::buttonRect(int row, int id) const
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
    int left = m_buttonAlignment & Qt::AlignRight ? cell.right() - 12 - groupWidth + 1
                                                  : cell.left() + (cell.width() - groupWidth) / 2;
    for (const RowButton &button : m_buttons) {
        if (button.id == id)
            return QRect(left, cell.center().y() - buttonSide / 2 + 1, buttonSide, buttonSide);
        left += buttonSide + spacing;
    }
    return {};
}

// Tests the point against the same rectangles the delegate paints, so the 4-pixel gaps between
// buttons and the rest of the cell yield -1.
int MediaRowView::buttonAt(const QPoint &point) const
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

// Takes the fixed pixels off the viewport width and divides the rest by parts. With {-100, 2, 1}
// and 500 pixels, 400 are shared: 266 and 133 after integer division, 499 in total with the fixed
// column, so the last shared column is widened to 134.
void MediaRowView::layoutColumns()
{
    if (!model() || m_columnParts.isEmpty())
        return;
    const int width = viewport()->width();
    int fixed = 0;
    int parts = 0;
    for (int part : std::as_const(m_columnParts)) {
        if (part < 0)
            fixed -= part;
        else
            parts += part;
    }
    const int shared = qMax(0, width - fixed);
    int used = 0;
    int lastShared = -1;
    for (int column = 0; column < m_columnParts.size(); ++column) {
        const int part = m_columnParts.at(column);
        const int columnPixels = part < 0 ? -part : (parts > 0 ? shared * part / parts : 0);
        if (part > 0)
            lastShared = column;
        setColumnWidth(column, columnPixels);
        used += columnPixels;
    }
    // Rounding leftovers go to the last shared column, so the row fills the width exactly.
    if (lastShared >= 0)
        setColumnWidth(lastShared, columnWidth(lastShared) + width - used);
}

// Repaints the row left and the row entered, since the delegate reads the hover state while
// painting. The early return keeps pointer moves within one button or row body from causing
// repaints.
void MediaRowView::setHover(int row, int button)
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

void MediaRowView::cancelPress()
{
    m_longPress.stop();
    m_pressActive = false;
    m_pressRow = -1;
    m_pressButton = -1;
}

// Starts a press without calling the base class, so the current cell is set here, and to the row's
// first column. The long-press timer runs just for presses on the row body; holding a button does
// nothing until release.
void MediaRowView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    cancelPress();
    if (m_keyboardInUse) {
        m_keyboardInUse = false;
        viewport()->update();
    }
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

void MediaRowView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A quick second tap is a tap of its own.
    mousePressEvent(event);
}

void MediaRowView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    setHover(index.isValid() ? index.row() : -1, buttonAt(position));
    // Moving too far turns the press into no gesture at all. The distance adds both axes, so with
    // a limit of 10 a move of 6 across and 5 down counts as 11 and cancels.
    if (m_pressActive && (position - m_pressPosition).manhattanLength() > QApplication::startDragDistance())
        cancelPress();
}

// Completes a press that is still active, which excludes one already taken by the long press or
// cancelled by movement. The release must be on the pressed row, and for a button on that same
// button; sliding off emits nothing. State is cleared before the signals, so a slot that changes
// the table finds no press pending.
void MediaRowView::mouseReleaseEvent(QMouseEvent *event)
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
    if (!index.isValid() || index.row() != row)
        return;
    if (button >= 0) {
        if (buttonAt(position) == button)
            Q_EMIT buttonClicked(row, button);
        return;
    }
    Q_EMIT rowTapped(row);
}

void MediaRowView::keyPressEvent(QKeyEvent *event)
{
    if (!m_keyboardInUse) {
        m_keyboardInUse = true;
        viewport()->update();
    }
    const int rows = model() ? model()->rowCount() : 0;
    // The first key on a list without a current row makes row 0 current and goes on to act on it,
    // so Enter pressed then taps the first row.
    if (rows > 0 && !currentIndex().isValid())
        setCurrentIndex(model()->index(0, 0));
    const int row = currentRow();
    if (row >= 0) {
        const QKeySequence pressed(event->keyCombination());
        // Button keys are tried before the built-in ones, so a button bound to Space replaces the
        // long press.
        for (const RowButton &button : std::as_const(m_buttons)) {
            if (!button.key.isEmpty() && button.key.matches(pressed) == QKeySequence::ExactMatch) {
                Q_EMIT buttonClicked(row, button.id);
                return;
            }
        }
        // Enter on the number pad carries the keypad modifier; dropping it lets that key pass the
        // no-modifier test.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            Q_EMIT rowTapped(row);
            return;
        }
        if (event->key() == Qt::Key_Space && modifiers == Qt::NoModifier) {
            Q_EMIT rowLongPressed(row);
            return;
        }
        if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
            showButtonMenu(row, viewport()->mapToGlobal(rowRect(row).center()));
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

QModelIndex MediaRowView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // The keyboard moves between rows, as in a list; the row's first cell stands for the row.
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0)
        return {};
    // Sideways moves keep the current cell. Vertical and page moves reach the default branch,
    // where the base class finds the row and the column is reset to 0.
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
        const QModelIndex index = QTableView::moveCursor(action, modifiers);
        return index.isValid() ? model()->index(index.row(), 0) : index;
    }
    }
}

void MediaRowView::contextMenuEvent(QContextMenuEvent *event)
{
    int row = -1;
    QPoint where = event->globalPos();
    // A menu opened by mouse belongs to the row under the pointer; one opened otherwise belongs to
    // the current row and is shown at its centre.
    if (event->reason() == QContextMenuEvent::Mouse) {
        row = indexAt(viewport()->mapFromGlobal(event->globalPos())).row();
    } else {
        row = currentRow();
        where = viewport()->mapToGlobal(rowRect(row).center());
    }
    if (row < 0)
        return;
    showButtonMenu(row, where);
}

void MediaRowView::showButtonMenu(int row, const QPoint &globalPosition)
{
    if (m_buttons.isEmpty() || row < 0)
        return;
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
    // The menu runs its own event loop, during which the model may change. The persistent index
    // follows the row if it moves and turns invalid if it is removed, so the signal carries the
    // row's present number or is not sent.
    const QPersistentModelIndex target = model()->index(row, 0);
    QAction *chosen = menu.exec(globalPosition);
    if (chosen && target.isValid())
        Q_EMIT buttonClicked(target.row(), chosen->data().toInt());
}

void MediaRowView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Arriving by Tab shows the outline at once. Focus by mouse does not pick a first row below,
    // because the press itself chooses one.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        m_keyboardInUse = true;
    if (model() && model()->rowCount() > 0 && !currentIndex().isValid() && event->reason() != Qt::MouseFocusReason)
        setCurrentIndex(model()->index(0, 0));
    viewport()->update();
}

void MediaRowView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void MediaRowView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The outline spans the whole row, wider than the cell Qt repaints.
    viewport()->update(rowRect(previous.row()));
    viewport()->update(rowRect(current.row()));
}

void MediaRowView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    // The keyboard's row: an outline around the whole row while the list has the focus.
    const int row = currentRow();
    if (!hasFocus() || !m_keyboardInUse || row < 0)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::accent);
    pen.setWidthF(1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inset by 1 pixel so that the 1.5-pixel pen, 0.75 of it outside the path, stays within the
    // row and its repaint area.
    painter.drawRoundedRect(QRectF(rowRect(row)).adjusted(1, 1, -1, -1), 6, 6);
}

bool MediaRowView::viewportEvent(QEvent *event)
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
            // Consuming the event keeps the base class from showing the model's own tooltip in
            // place of the button's name; away from the buttons the base class handles it.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}
