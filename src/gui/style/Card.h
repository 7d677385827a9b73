#pragma once

#include <QMargins>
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
    // The corner radius of the window's cards; the sidebar's card is rounder.
    static constexpr int standardRadius = 12;

    // How a white surface and its shadow look: the corner radius, the shadow's outlines as
    // paintShadow() draws them, and the margins from the picture's edges to the surface, which
    // hold the shadow.
    struct Look
    {
        int radius;
        int rings;
        int firstAlpha;
        int alphaStep;
        QMargins margins;
    };

    explicit Card(int radius = standardRadius, QWidget *parent = nullptr);

    // A card's look: its shadow lies in the margins its content sits inside.
    static Look cardLook(int radius);

    // Draws the whole picture of `look` filling `bounds`, outline by outline. The widget paints the
    // same picture from pieces of one small picture drawn this way.
    static void paintWhole(QPainter &painter, const QRectF &bounds, const Look &look);
    // Paints the part within `dirty` of the picture of `look` that fills `bounds`, from pieces of
    // one small such picture made once per look and pixel ratio: the same picture as paintWhole()
    // at a fraction of the cost. Stroked outline by outline, a large surface's shadow also has the
    // raster engine hand it to its thread pool and wait. Where pieces would not line up (a
    // fractional pixel ratio, bounds smaller than two corners) it is drawn whole.
    static void paintFromPieces(QPainter &painter, const QRect &bounds, const Look &look, const QRect &dirty);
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
