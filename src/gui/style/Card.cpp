#include "style/Card.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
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

Card::Look Card::cardLook(int radius)
{
    // The content's margins: the shadow reaches a pixel less above the surface, one more below.
    return {radius, shadowMargin, 13, 3, QMargins(shadowMargin, shadowMargin - 2, shadowMargin, shadowMargin + 1)};
}

void Card::paintWhole(QPainter &painter, const QRectF &bounds, const Look &look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = bounds.marginsRemoved(QMarginsF(look.margins));
    paintShadow(painter, surface, look.radius, look.rings, look.firstAlpha, look.alphaStep);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(surface, look.radius, look.radius);
}

namespace {

// The smallest picture of a look at a pixel ratio, shadow and all: every larger one is the same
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
// within the widest margin, the radius and two pixels of the shadow's offset from each edge. The
// small picture is two corners and one pixel between them, the straight part.
int cornerFor(const Card::Look &look)
{
    const QMargins &m = look.margins;
    return std::max({m.left(), m.top(), m.right(), m.bottom()}) + look.radius + 2;
}

// Qt's raster engine hands a blend of more than about 96 lines to its thread pool and waits for
// it, which costs more here than the blend itself; a copy stays below that.
int bandFor(qreal devicePixelRatio)
{
    return std::max(1, static_cast<int>(88 / devicePixelRatio));
}

using LookKey = std::tuple<int, int, int, int, int, int, int, int, int>;

LookKey keyOf(const Card::Look &look, qreal devicePixelRatio)
{
    const QMargins &m = look.margins;
    return {look.radius,    look.rings, look.firstAlpha,
            look.alphaStep, m.left(),   m.top(),
            m.right(),      m.bottom(), qRound(devicePixelRatio * 100)};
}

// The patches live as long as the process; a map keeps each one in place as others are added.
const NinePatch &ninePatch(const Card::Look &look, qreal devicePixelRatio)
{
    static std::map<LookKey, NinePatch> patches;
    const LookKey key = keyOf(look, devicePixelRatio);
    if (const auto found = patches.find(key); found != patches.end())
        return found->second;
    NinePatch patch;
    const int c = cornerFor(look);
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
        Card::paintWhole(painter, QRectF(0, 0, side, side), look);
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
    return patches.emplace(key, std::move(patch)).first->second;
}

} // namespace

void Card::paintFromPieces(QPainter &painter, const QRect &bounds, const Look &look, const QRect &dirty)
{
    painter.save();
    painter.setClipRect(dirty, Qt::IntersectClip);
    // The pieces are made at the pixel ratio of what is painted on, the window's back buffer or a
    // picture the card is rendered into. At a fractional ratio the far edges of a card do not fall
    // on the device pixels they fall on in the small card, so copied pieces would not line up.
    const qreal ratio = painter.paintEngine()->paintDevice()->devicePixelRatio();
    const int c = cornerFor(look);
    if (bounds.width() < 2 * c + 1 || bounds.height() < 2 * c + 1 || ratio != std::round(ratio)) {
        paintWhole(painter, QRectF(bounds), look);
        painter.restore();
        return;
    }
    const NinePatch &patch = ninePatch(look, ratio);
    // Source rectangles in the patch's device pixels, targets in logical pixels; a source as large
    // as its target in device pixels is copied, not stretched.
    const auto source = [ratio](int x, int y, int w, int h) {
        return QRectF(x * ratio, y * ratio, w * ratio, h * ratio);
    };
    const auto copy = [&](const QPixmap &from, const QRect &target, int x, int y) {
        if (target.intersects(dirty))
            painter.drawPixmap(QRectF(target), from, source(x, y, target.width(), target.height()));
    };
    const int left = bounds.left();
    const int top = bounds.top();
    const int right = bounds.left() + bounds.width(); // one past the last column
    const int bottom = bounds.top() + bounds.height();
    // The corners.
    copy(patch.pixmap, {left, top, c, c}, 0, 0);
    copy(patch.pixmap, {right - c, top, c, c}, c + 1, 0);
    copy(patch.pixmap, {left, bottom - c, c, c}, 0, c + 1);
    copy(patch.pixmap, {right - c, bottom - c, c, c}, c + 1, c + 1);
    // The sides, from the strips.
    for (int x = left + c; x < right - c; x += patch.acrossLength) {
        const int part = std::min(patch.acrossLength, right - c - x);
        copy(patch.across, {x, top, part, c}, 0, 0);
        copy(patch.across, {x, bottom - c, part, c}, 0, c + 1);
    }
    for (int y = top + c; y < bottom - c; y += patch.downLength) {
        const int part = std::min(patch.downLength, bottom - c - y);
        copy(patch.down, {left, y, c, part}, 0, 0);
        copy(patch.down, {right - c, y, c, part}, c + 1, 0);
    }
    // The middle is the plain white surface.
    painter.fillRect(QRect(left + c, top + c, bounds.width() - 2 * c, bounds.height() - 2 * c).intersected(dirty),
                     Qt::white);
    painter.restore();
}

Card::Card(int radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
    setContentsMargins(cardLook(radius).margins);
}

void Card::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintFromPieces(painter, rect(), cardLook(m_radius), event->rect());
}
