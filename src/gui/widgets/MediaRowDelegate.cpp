/*
 * Draws table cells for a RowTable, which supplies the picture box, the button list, the button
 * rectangles and the hover state. paint() fills the cell background and then hands the cell to one
 * of three helpers, chosen by column: buttons, picture with text, or plain text. The helpers
 * change pen, font, brush and clip freely, because paint() saves the painter before them and
 * restores it afterwards. The delegate caches nothing, so a change in the table shows at the next
 * repaint.
 */
#include "widgets/MediaRowDelegate.h"

#include "style/Icons.h"
#include "style/Theme.h"
#include "widgets/RowTable.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Marked rows: the marked colour at 20 percent.
const QColor markedBackground(Theme::marked.red(), Theme::marked.green(), Theme::marked.blue(), 51);
const QColor hoverBackground(0xF4, 0xF6, 0xF9);
const QColor buttonHover(0, 0, 0, 18);

} // namespace

MediaRowDelegate::MediaRowDelegate(RowTable *table)
    : QStyledItemDelegate(table)
    , m_table(table)
{
}

void MediaRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect cell = option.rect;
    if (index.data(RowTable::MarkedRole).toBool())
        painter->fillRect(cell, markedBackground);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(cell, hoverBackground);

    // The button test comes before the first-column test, so in a one-column table with buttons
    // the buttons win over the picture and text. Without buttons, the last column is drawn like
    // the others.
    const int lastColumn = index.model()->columnCount(index.parent()) - 1;
    if (index.column() == lastColumn && !m_table->rowButtons().isEmpty())
        paintButtons(painter, index);
    else if (index.column() == 0)
        paintLead(painter, option, index);
    else
        paintText(painter, option, index);
    painter->restore();
}

QSize MediaRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Raises the base hint in height alone: the zero width leaves the base width as it is, and a
    // 28-pixel box gives at least 28 + 16 = 44 pixels.
    return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, m_table->pictureBox().height() + 16));
}

void MediaRowDelegate::paintLead(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect cell = option.rect;
    const QSize box = m_table->pictureBox();
    // QRect::center() rounds down for an even height, hence the + 1: in a 56-pixel cell starting
    // at 0 the centre is 27, so a 28-pixel box starts at 27 - 14 + 1 = 14, with 14 pixels above
    // and below.
    const QRect pictureRect(cell.left() + RowTable::cellPadding, cell.center().y() - box.height() / 2 + 1, box.width(),
                            box.height());
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!picture.isNull()) {
        const QSizeF natural = picture.deviceIndependentSize();
        QSizeF drawn = natural;
        if (drawn.width() > box.width() || drawn.height() > box.height())
            drawn = natural.scaled(box, Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), drawn);
        target.moveCenter(QRectF(pictureRect).center());
        QPainterPath clip;
        clip.addRoundedRect(target, 4, 4);
        painter->setClipPath(clip);
        painter->drawPixmap(target, picture, QRectF(picture.rect()));
        // The clip follows the picture's rounded corners; left on, it would cut away the text
        // drawn next.
        painter->setClipping(false);
    }
    QFont font = option.font;
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    painter->setPen(Theme::ink);
    const QRect textRect(pictureRect.right() + 13, cell.top(), cell.right() - pictureRect.right() - 13 - 8,
                         cell.height());
    const QString text = QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

void MediaRowDelegate::paintText(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QFont font = option.font;
    font.setPixelSize(13);
    painter->setFont(font);
    painter->setPen(Theme::inkSoft);
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    const Qt::Alignment align =
        alignment.isValid() ? Qt::Alignment(alignment.toInt()) : (Qt::AlignVCenter | Qt::AlignHCenter);
    const QRect textRect = option.rect.adjusted(8, 0, -8, 0);
    painter->drawText(textRect, align,
                      QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
}

void MediaRowDelegate::paintButtons(QPainter *painter, const QModelIndex &index) const
{
    const qreal ratio = m_table->devicePixelRatioF();
    for (const RowTable::RowButton &button : m_table->rowButtons()) {
        const QRect rect = m_table->buttonRect(index.row(), button.id);
        if (rect.isEmpty())
            continue;
        if (m_table->isButtonHovered(index.row(), button.id)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(buttonHover);
            painter->drawEllipse(rect);
        }
        const QSize iconSize(RowTable::buttonIconSide, RowTable::buttonIconSide);
        QRect iconRect(QPoint(0, 0), iconSize);
        iconRect.moveCenter(rect.center());
        painter->drawPixmap(iconRect, Icons::tinted(button.iconAsset, button.color, iconSize, qMax(ratio, 2.0)));
    }
}
