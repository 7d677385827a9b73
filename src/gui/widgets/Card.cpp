#include "Card.h"

#include <QPaintEvent>
#include <QPainter>

Card::Card(int radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
    setContentsMargins(shadowMargin, shadowMargin - 2, shadowMargin, shadowMargin + 1);
}

void Card::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = QRectF(rect()).adjusted(shadowMargin, shadowMargin - 2, -shadowMargin, -shadowMargin - 1);
    // A few widening, fading outlines make the shadow, a little lower than the surface.
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= shadowMargin; ++ring) {
        painter.setPen(QPen(QColor(0, 0, 0, 16 - ring * 3), 1));
        painter.drawRoundedRect(surface.translated(0, 1).adjusted(-ring + 0.5, -ring + 0.5, ring - 0.5, ring - 0.5),
                                m_radius + ring, m_radius + ring);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(surface, m_radius, m_radius);
}
