/*
 * Turns SVG assets into pixmaps of one colour, and into icons that are drawn on demand. tinted()
 * does the central work: it tries its cache, then a mask drawn by the build, then the SVG itself,
 * and colours and caches the result. tintedIcon() only wraps the parameters in an engine, which
 * calls tinted() once a size and pixel ratio are known. The caches are unlocked statics that keep
 * their entries for the whole run, so calls belong on the GUI thread, as QPixmap does.
 */
#include "Icons.h"

#include "widgets/BuiltIcons.h"
#include "widgets/IconDrawing.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// One drawn picture of an asset: its colour, logical size and pixel ratio.
QString pictureKey(const QString &assetPath, const QColor &color, QSize size, qreal devicePixelRatio)
{
    // Each input that changes the pixels must be in the key, the colour's alpha included. Opaque
    // black at 28x28 and ratio 2 gives "assets/icons/x.svg|#ff000000|28x28|2".
    return QStringLiteral("%1|%2|%3x%4|%5")
        .arg(assetPath, color.name(QColor::HexArgb))
        .arg(size.width())
        .arg(size.height())
        .arg(devicePixelRatio);
}

// Draws a tinted icon when it is shown: an icon made up front would render every size and pixel
// ratio it might need (each a parse of its SVG) before the window can show.
class TintedIconEngine : public QIconEngine
{
public:
    TintedIconEngine(QString assetPath, QColor color, QSize size, QColor disabledColor)
        : m_assetPath(std::move(assetPath))
        , m_color(color)
        , m_size(size)
        , m_disabledColor(disabledColor)
    {
    }

    QIconEngine *clone() const override { return new TintedIconEngine(*this); }
    QString key() const override { return QStringLiteral("QuorTinted"); }

    // Its own size, or smaller to fit what is asked for; never larger.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        if (m_size.width() <= size.width() && m_size.height() <= size.height())
            return m_size;
        // Keeps the proportions: a 28x28 icon asked to fit 20x40 becomes 20x20.
        return m_size.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` counts device pixels.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // tinted() wants logical units and multiplies by the ratio itself, so the scale is divided
        // out first: 56x56 at scale 2 is asked for as 28x28.
        const QSize logical = actualSize((QSizeF(size) / scale).toSize(), mode, state);
        // Active and selected icons look the same as normal ones.
        if (mode != QIcon::Disabled)
            return Icons::tinted(m_assetPath, m_color, logical, scale);
        if (m_disabledColor.isValid())
            return Icons::tinted(m_assetPath, m_disabledColor, logical, scale);
        // Kept apart from the cache in tinted(), where the same key already names the picture
        // before greying.
        static QHash<QString, QPixmap> greyed;
        const QString key = pictureKey(m_assetPath, m_color, logical, scale);
        if (const auto it = greyed.constFind(key); it != greyed.cend())
            return *it;
        QStyleOption option;
        option.palette = QApplication::palette();
        const QPixmap pixmap = QApplication::style()->generatedIconPixmap(
            QIcon::Disabled, Icons::tinted(m_assetPath, m_color, logical, scale), &option);
        greyed.insert(key, pixmap);
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // A painter without a device counts as ratio 1.0.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap picture = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        // The picture can be smaller than the rectangle, so it is centred by matching the two
        // centres: 28x28 in a 40x40 rectangle at the origin starts at (6, 6).
        const QSize shown = (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize();
        painter->drawPixmap(QRect(QPoint(0, 0), shown).translated(rect.center() - QRect(QPoint(0, 0), shown).center()),
                            picture);
    }

private:
    QString m_assetPath;
    QColor m_color;
    QSize m_size;
    QColor m_disabledColor;
};

} // namespace

namespace Icons {

QString resourcePath(const QString &assetPath)
{
    // A path that already starts with a colon passes unchanged, so applying this twice does no
    // harm.
    return assetPath.startsWith(QLatin1Char(':')) ? assetPath : QStringLiteral(":/") + assetPath;
}

namespace {
int svgDrawings = 0;
} // namespace

int drawnFromSvg()
{
    return svgDrawings;
}

QImage builtMask(const QString &assetPath, QSize pixels)
{
    const QString path = resourcePath(assetPath);
    for (int i = 0; i < BuiltIcons::maskCount; ++i) {
        const BuiltIcons::Mask &mask = BuiltIcons::masks[i];
        // Only an exact pixel size matches; no mask is scaled to fit. The image refers to the
        // table's bytes without copying them, so they must outlive it.
        if (QSize(mask.width, mask.height) == pixels && path == QLatin1String(mask.path))
            return QImage(mask.coverage, mask.width, mask.height, mask.stride(), QImage::Format_Alpha8);
    }
    return {};
}

QPixmap tinted(const QString &assetPath, const QColor &color, QSize size, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = pictureKey(assetPath, color, size, devicePixelRatio);
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;

    // Scaling a QSize rounds to whole pixels: 28x28 at ratio 1.5 looks for a 42x42 mask.
    const QSize pixels = size * devicePixelRatio;
    QImage picture = builtMask(assetPath, pixels);
    if (picture.isNull()) {
        picture = IconDrawing::draw(resourcePath(assetPath), pixels);
        // Counted past the cache check, so a picture reused from the cache does not add to the
        // number.
        ++svgDrawings;
    }
    QPixmap pixmap = QPixmap::fromImage(IconDrawing::tint(picture, color));
    // Makes the pixmap cover `size` in logical units again; without it a ratio 2 picture would be
    // painted twice as large.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon tintedIcon(const QString &assetPath, const QColor &color, QSize size, const QColor &disabledColor)
{
    // QIcon takes ownership of the engine and deletes it.
    return QIcon(new TintedIconEngine(assetPath, color, size, disabledColor));
}

} // namespace Icons
