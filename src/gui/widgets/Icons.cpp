#include "Icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace Icons {

QString resourcePath(const QString &assetPath)
{
    return assetPath.startsWith(QLatin1Char(':')) ? assetPath : QStringLiteral(":/") + assetPath;
}

QPixmap tinted(const QString &assetPath, const QColor &color, QSize size, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1|%2|%3x%4|%5")
                            .arg(assetPath, color.name(QColor::HexArgb))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio);
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;

    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath(assetPath));
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon tintedIcon(const QString &assetPath, const QColor &color, QSize size)
{
    QIcon icon;
    icon.addPixmap(tinted(assetPath, color, size, 1.0));
    icon.addPixmap(tinted(assetPath, color, size, 2.0));
    return icon;
}

} // namespace Icons
