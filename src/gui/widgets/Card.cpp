#include "Card.h"

#include <QHash>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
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
    // The straight middle column stretched `acrossLength` wide (for the top and bottom sides), and
    // the middle row stretched `downLength` down (for the left and right sides). A side is laid
    // from copies of these at their own size: Qt copies a picture drawn at its own size several
    // times faster than one it has to stretch.
    QPixmap across;
    QPixmap down;
    int acrossLength = 0;
    int downLength = 0;
};

// Logical width of each corner piece (the same on all four sides): everything that bends lies
// within the margin, the radius and two pixels of the shadow's offset from each edge. The small
// card is two corners and one pixel between them, the straight part.
int cornerFor(int radius)
{
    return Card::shadowMargin + radius + 2;
}

// Qt's raster engine hands a blend of more than about 96 lines to its thread pool and waits for
// it, which costs more here than the blend itself; a copy stays below that.
int bandFor(qreal devicePixelRatio)
{
    return std::max(1, static_cast<int>(88 / devicePixelRatio));
}

// Returned by value: the pixmaps are shared, and a reference into the hash would not survive a
// later insertion that grows it.
NinePatch ninePatch(int radius, qreal devicePixelRatio)
{
    static QHash<std::pair<int, int>, NinePatch> patches;
    const std::pair<int, int> key(radius, qRound(devicePixelRatio * 100));
    auto found = patches.find(key);
    if (found != patches.end())
        return *found;
    NinePatch patch;
    const int c = cornerFor(radius);
    const int side = 2 * c + 1;
    const auto blank = [devicePixelRatio](int width, int height) {
        QPixmap pixmap(QSize(width, height) * devicePixelRatio);
        pixmap.setDevicePixelRatio(devicePixelRatio);
        pixmap.fill(Qt::transparent);
        return pixmap;
    };
    patch.pixmap = blank(side, side);
    {
        QPainter painter(&patch.pixmap);
        Card::paintWhole(painter, QRectF(0, 0, side, side), radius);
    }
    // The top and bottom sides are a corner high, below the band; the left and right ones go in bands.
    patch.acrossLength = 512;
    patch.downLength = bandFor(devicePixelRatio);
    const qreal r = devicePixelRatio;
    patch.across = blank(patch.acrossLength, side);
    {
        QPainter painter(&patch.across);
        painter.drawPixmap(QRectF(0, 0, patch.acrossLength, side), patch.pixmap, QRectF(c * r, 0, r, side * r));
    }
    patch.down = blank(side, patch.downLength);
    {
        QPainter painter(&patch.down);
        painter.drawPixmap(QRectF(0, 0, side, patch.downLength), patch.pixmap, QRectF(0, c * r, side * r, r));
    }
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
    // The pieces are made at the pixel ratio of what is painted on, the window's back buffer or a
    // picture the card is rendered into. At a fractional ratio the far edges of a card do not fall
    // on the device pixels they fall on in the small card, so copied pieces would not line up.
    const qreal ratio = painter.paintEngine()->paintDevice()->devicePixelRatio();
    const int c = cornerFor(m_radius);
    if (width() < 2 * c + 1 || height() < 2 * c + 1 || ratio != std::round(ratio)) {
        paintWhole(painter, QRectF(rect()), m_radius);
        return;
    }
    const NinePatch patch = ninePatch(m_radius, ratio);
    // Source rectangles in the patch's device pixels, targets in this widget's logical pixels; a
    // source as large as its target in device pixels is copied, not stretched.
    const auto source = [ratio](int x, int y, int w, int h) {
        return QRectF(x * ratio, y * ratio, w * ratio, h * ratio);
    };
    const QRect dirty = event->rect();
    const auto copy = [&](const QPixmap &from, const QRect &target, int x, int y) {
        if (target.intersects(dirty))
            painter.drawPixmap(QRectF(target), from, source(x, y, target.width(), target.height()));
    };
    const int w = width();
    const int h = height();
    // The corners.
    copy(patch.pixmap, {0, 0, c, c}, 0, 0);
    copy(patch.pixmap, {w - c, 0, c, c}, c + 1, 0);
    copy(patch.pixmap, {0, h - c, c, c}, 0, c + 1);
    copy(patch.pixmap, {w - c, h - c, c, c}, c + 1, c + 1);
    // The sides, from the strips.
    for (int x = c; x < w - c; x += patch.acrossLength) {
        const int part = std::min(patch.acrossLength, w - c - x);
        copy(patch.across, {x, 0, part, c}, 0, 0);
        copy(patch.across, {x, h - c, part, c}, 0, c + 1);
    }
    for (int y = c; y < h - c; y += patch.downLength) {
        const int part = std::min(patch.downLength, h - c - y);
        copy(patch.down, {0, y, c, part}, 0, 0);
        copy(patch.down, {w - c, y, c, part}, c + 1, 0);
    }
    // The middle is the plain white surface.
    painter.fillRect(QRect(c, c, w - 2 * c, h - 2 * c).intersected(dirty), Qt::white);
}
