/*
 * Paints one sidebar entry by hand on top of QAbstractButton, which supplies the click, the
 * keyboard handling and the stored title. Selection is a flag of its own, not the button's checked
 * state: setSelected() changes it and asks for a repaint, and paintEvent() takes the tile, the
 * icon box and the label's style from it.
 */
#include "widgets/SidebarEntry.h"

#include "style/Card.h"
#include "style/Icons.h"
#include "style/Theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

SidebarEntry::SidebarEntry(const QString &title, const QString &iconPath, QWidget *parent)
    : QAbstractButton(parent)
    , m_iconPath(iconPath)
{
    setText(title);
    setAccessibleName(title);
    // A click only emits clicked(); the selected look changes through setSelected() alone.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click does not leave a focus frame behind.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SidebarEntry::sizeHint() const
{
    return {220, 54};
}

void SidebarEntry::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

Card::Look SidebarEntry::selectedTileLook()
{
    return {12, 3, 22, 8, QMargins(3, 2, 3, 4)};
}

void SidebarEntry::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = QRectF(rect()).adjusted(4, 3, -4, -3);
    if (m_selected) {
        // A white tile with a soft shadow in the margin around it, drawn as the cards draw theirs
        // (a graphics effect would render the entry offscreen and blur it at every paint).
        const Card::Look look = selectedTileLook();
        Card::paintFromPieces(painter, tile.toRect().marginsAdded(look.margins), look, event->rect());
    }
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent, 1.2, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(1, 1, -1, -1), 12, 12);
    }

    // The icon fills what the inset leaves of its box: 30 - 2 * 6 = 18 pixels when selected, 25 -
    // 2 * 4 = 17 otherwise.
    const int box = m_selected ? 30 : 25;
    const int inset = m_selected ? 6 : 4;
    const QRectF iconBox(tile.left() + 14, tile.center().y() - box / 2.0, box, box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? Theme::accent : QColor(Qt::white));
    painter.drawRoundedRect(iconBox, m_selected ? 12 : 10, m_selected ? 12 : 10);
    const int iconSize = box - 2 * inset;
    painter.drawPixmap(QPointF(iconBox.left() + inset, iconBox.top() + inset),
                       Icons::tinted(m_iconPath, m_selected ? QColor(Qt::white) : Theme::accent,
                                     QSize(iconSize, iconSize), devicePixelRatioF()));

    QFont label = font();
    label.setPixelSize(m_selected ? 14 : 12);
    label.setWeight(m_selected ? QFont::Bold : QFont::DemiBold);
    painter.setFont(label);
    painter.setPen(m_selected ? Theme::ink : QColor(0xA0, 0xAE, 0xC0));
    // The title gets the space from 12 pixels after the box to the tile's right edge: in an entry
    // 220 wide and selected, the tile ends at 216 and the box at 48, so the text starts at 60 and
    // has 156 pixels. A longer title is cut off there.
    painter.drawText(QRectF(iconBox.right() + 12, tile.top(), tile.right() - iconBox.right() - 12, tile.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}
