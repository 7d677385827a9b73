#include "ThumbnailCache.h"

#include "widgets/Icons.h"

#include <QImageReader>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>

namespace {

const QString placeholderAsset = QStringLiteral("assets/images/thumb_placeholder.png");
constexpr qint64 maximumThumbnailBytes = 8 * 1024 * 1024;

} // namespace

ThumbnailCache &ThumbnailCache::instance()
{
    static ThumbnailCache *cache = new ThumbnailCache;
    return *cache;
}

ThumbnailCache::ThumbnailCache(QObject *parent)
    : QObject(parent)
{
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QPixmap ThumbnailCache::squareCrop(const QImage &image, int side, qreal devicePixelRatio)
{
    const int pixels = qRound(side * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    if (!image.isNull()) {
        const QImage scaled = image.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, pixels, pixels), 6 * devicePixelRatio, 6 * devicePixelRatio);
        painter.setClipPath(clip);
        painter.drawImage(QPoint((pixels - scaled.width()) / 2, (pixels - scaled.height()) / 2), scaled);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QPixmap ThumbnailCache::placeholder(int side, qreal devicePixelRatio)
{
    const QString key = QStringLiteral("placeholder|%1|%2").arg(side).arg(devicePixelRatio);
    if (QPixmap *cached = m_scaled.object(key))
        return *cached;
    const QPixmap pixmap = squareCrop(QImage(Icons::resourcePath(placeholderAsset)), side, devicePixelRatio);
    m_scaled.insert(key, new QPixmap(pixmap));
    return pixmap;
}

QPixmap ThumbnailCache::pixmapFor(const QString &thumbnail, int side, qreal devicePixelRatio)
{
    if (!thumbnail.startsWith(QLatin1String("http")) || m_failed.contains(thumbnail))
        return placeholder(side, devicePixelRatio);
    const QString key = QStringLiteral("%1|%2|%3").arg(side).arg(devicePixelRatio).arg(thumbnail);
    if (QPixmap *cached = m_scaled.object(key))
        return *cached;
    if (QImage *image = m_images.object(thumbnail)) {
        const QPixmap pixmap = squareCrop(*image, side, devicePixelRatio);
        m_scaled.insert(key, new QPixmap(pixmap));
        return pixmap;
    }
    fetch(thumbnail);
    return placeholder(side, devicePixelRatio);
}

void ThumbnailCache::fetch(const QString &url)
{
    if (m_pending.contains(url))
        return;
    m_pending.insert(url);
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maximumThumbnailBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        m_pending.remove(url);
        QImage image;
        if (reply->error() == QNetworkReply::NoError) {
            QImageReader reader(reply);
            // Thumbnails are small; a huge picture is not decoded whole.
            const QSize size = reader.size();
            if (size.isValid() && (size.width() > 1600 || size.height() > 1600))
                reader.setScaledSize(size.scaled(400, 400, Qt::KeepAspectRatio));
            image = reader.read();
        }
        if (image.isNull())
            m_failed.insert(url);
        else
            m_images.insert(
                url, new QImage(image.scaled(160, 160, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
        Q_EMIT thumbnailReady(url);
    });
}
