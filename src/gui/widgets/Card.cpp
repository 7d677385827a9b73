#include "Card.h"

#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <utility>

void Card::paintShadow(QPainter &painter, const QRectF &surface, int radius, int rings, int firstAlpha, int alphaStep)
{
    // A few widening, fading outlines, a pixel lower than the surface.
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= rings; ++ring) {
        painter.setPen(QPen(QColor(0, 0, 0, firstAlpha - (ring - 1) * alphaStep), 1));
        painter.drawRoundedRect(surface.translated(0, 1).adjusted(-ring + 0.5, -ring + 0.5, ring - 0.5, ring - 0.5),
                                radius + ring, radius + ring);
    }
}

void Card::paintWhole(QPainter &painter, const QRectF &bounds, int radius)
{
    constexpr int margin = Card::shadowMargin;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = bounds.adjusted(margin, margin - 2, -margin, -margin - 1);
    paintShadow(painter, surface, radius, margin, 13, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(surface, radius, radius);
}

namespace {

// The smallest card of a radius at a pixel ratio, shadow and all: every larger card is the same
// picture with its straight middle row and column stretched. Stroking antialiased rounded outlines
// across a whole window costs milliseconds; copying nine pieces of this costs microseconds.
struct NinePatch
{
    QPixmap pixmap;
    // Logical width of each corner piece (the same on all four sides).
    int corner = 0;
};

// Returned by value: the pixmap is shared, and a reference into the hash would not survive a later
// insertion that grows it.
NinePatch ninePatch(int radius, qreal devicePixelRatio)
{
    static QHash<std::pair<int, int>, NinePatch> patches;
    const std::pair<int, int> key(radius, qRound(devicePixelRatio * 100));
    auto found = patches.find(key);
    if (found != patches.end())
        return *found;
    NinePatch patch;
    // Everything that bends lies within the margin, the radius and two pixels of the shadow's
    // offset from each edge; one pixel between the corners is the straight part.
    patch.corner = Card::shadowMargin + radius + 2;
    const int side = 2 * patch.corner + 1;
    patch.pixmap = QPixmap(QSize(side, side) * devicePixelRatio);
    patch.pixmap.setDevicePixelRatio(devicePixelRatio);
    patch.pixmap.fill(Qt::transparent);
    QPainter painter(&patch.pixmap);
    Card::paintWhole(painter, QRectF(0, 0, side, side), radius);
    painter.end();
    patches.insert(key, patch);
    return patch;
}

} // namespace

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
    const NinePatch patch = ninePatch(m_radius, devicePixelRatioF());
    const int c = patch.corner;
    if (width() < 2 * c + 1 || height() < 2 * c + 1) {
        paintWhole(painter, QRectF(rect()), m_radius);
        return;
    }
    // Source rectangles in the patch's device pixels, targets in this widget's logical pixels.
    const qreal ratio = patch.pixmap.devicePixelRatio();
    const auto source = [ratio](int x, int y, int w, int h) {
        return QRectF(x * ratio, y * ratio, w * ratio, h * ratio);
    };
    const int w = width();
    const int h = height();
    const int middleW = w - 2 * c;
    const int middleH = h - 2 * c;
    const struct
    {
        QRect target;
        QRectF source;
    } pieces[] = {
        {{0, 0, c, c}, source(0, 0, c, c)},
        {{c, 0, middleW, c}, source(c, 0, 1, c)},
        {{w - c, 0, c, c}, source(c + 1, 0, c, c)},
        {{0, c, c, middleH}, source(0, c, c, 1)},
        {{w - c, c, c, middleH}, source(c + 1, c, c, 1)},
        {{0, h - c, c, c}, source(0, c + 1, c, c)},
        {{c, h - c, middleW, c}, source(c, c + 1, 1, c)},
        {{w - c, h - c, c, c}, source(c + 1, c + 1, c, c)},
    };
    // Qt's raster engine hands a blend of more than about 96 lines to its thread pool and waits
    // for it, which costs more here than the blend itself. The sides that are stretched from a single
    // row go in bands below that; the other pieces are short.
    const int band = std::max(1, static_cast<int>(88 / ratio));
    for (const auto &piece : pieces) {
        if (!piece.target.intersects(event->rect()))
            continue;
        if (piece.source.height() > ratio || piece.target.height() <= band) {
            painter.drawPixmap(QRectF(piece.target), patch.pixmap, piece.source);
            continue;
        }
        const QRect rows = piece.target.intersected(event->rect());
        for (int top = rows.top(); top <= rows.bottom(); top += band) {
            const QRect part(piece.target.left(), top, piece.target.width(), std::min(band, rows.bottom() + 1 - top));
            painter.drawPixmap(QRectF(part), patch.pixmap, piece.source);
        }
    }
    // The middle is the plain white surface.
    painter.fillRect(QRect(c, c, middleW, middleH).intersected(event->rect()), Qt::white);
}
