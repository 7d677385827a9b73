/*
 * Paints a play sign on a rounded square, with the name to its right, at fixed coordinates. These
 * suit only the size that the constructor pins, so a change of fixedSize means changing them too.
 */
#include "widgets/Logo.h"

#include "style/Theme.h"

#include <QPainter>
#include <QPainterPath>

Logo::Logo(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(fixedSize);
    setAccessibleName(QStringLiteral("Video Downloader"));
}

void Logo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent);
    painter.drawRoundedRect(QRectF(2, 7, 36, 36), 10, 10);
    QPainterPath play;
    // The tip is at height 25, the middle of the square, which runs from 7 to 43.
    play.moveTo(15, 16);
    play.lineTo(15, 34);
    play.lineTo(29, 25);
    play.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(play);

    QFont name = font();
    name.setPixelSize(24);
    name.setWeight(QFont::Bold);
    painter.setFont(name);
    painter.setPen(Theme::ink);
    // The point is the left end of the text's baseline, not its top corner.
    painter.drawText(QPointF(46, 33), QStringLiteral("QUOR"));
}
