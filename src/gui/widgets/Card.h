#pragma once

#include <QWidget>

class QPainter;

// A white surface with rounded corners and a soft shadow, drawn directly: unlike a graphics
// effect it costs nothing extra when something inside it repaints (a progress bar, 50 times a
// second). Its content sits inside margins that leave room for the shadow.
class Card : public QWidget
{
    Q_OBJECT

public:
    static constexpr int shadowMargin = 4;

    explicit Card(int radius = 12, QWidget *parent = nullptr);

    // Draws a whole card filling `bounds`, outline by outline. The widget paints the same picture
    // from pieces of one small card drawn this way.
    static void paintWhole(QPainter &painter, const QRectF &bounds, int radius);
    // Draws the soft shadow of a surface of corner radius `radius`: `rings` outlines around it, each
    // a pixel wider and `alphaStep` fainter than the one inside it, the first of alpha `firstAlpha`.
    // It reaches `rings` pixels around the surface, one more below; the caller turns on
    // antialiasing.
    static void paintShadow(QPainter &painter, const QRectF &surface, int radius, int rings, int firstAlpha,
                            int alphaStep);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
};
