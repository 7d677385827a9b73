/*
 * Draws an arc of 100 degrees over a faint full ring and turns it 10 degrees every 30 ms, one
 * round in about 1.1 seconds. The timer runs only between showEvent() and hideEvent().
 */
#include "widgets/Spinner.h"

#include <QPainter>
#include <QTimer>

Spinner::Spinner(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_timer(new QTimer(this))
{
    setAccessibleName(QStringLiteral("Working"));
    m_timer->setInterval(30);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 10) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int pen = qMax(3, width() / 25);
    // Inset by the stroke's width, as half of the stroke falls outside the box.
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = m_color;
    track.setAlpha(40);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts sixteenths of a degree counterclockwise; the minus turns the arc clockwise.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

void Spinner::showEvent(QShowEvent *)
{
    m_timer->start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_timer->stop();
}
