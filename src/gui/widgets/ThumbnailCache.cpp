#include "ThumbnailCache.h"

#include "app/Theme.h"
#include "net/HttpTransfer.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QUrl>

#include <chrono>
#include <exception>
#include <utility>

namespace {

const QColor placeholderBackground(0xF1, 0xE8, 0xE4);
constexpr qint64 maximumThumbnailBytes = 8 * 1024 * 1024;
constexpr std::chrono::seconds thumbnailStallLimit(30);
// A picture is kept large enough to cover this square: every row draws its thumbnail from it.
constexpr int keptSide = 160;

// The image format a Content-Type names, for the formats thumbnails come in; empty for others.
QByteArray formatOf(const QString &contentType)
{
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type == QLatin1String("image/jpeg") || type == QLatin1String("image/jpg"))
        return "jpeg";
    if (type == QLatin1String("image/png"))
        return "png";
    if (type == QLatin1String("image/webp"))
        return "webp";
    if (type == QLatin1String("image/gif"))
        return "gif";
    return {};
}

QImage readWith(QBuffer &bytes, const QByteArray &format)
{
    bytes.seek(0);
    QImageReader reader(&bytes, format);
    // Left to guess, a reader loads every image format plugin there is to ask each of them.
    reader.setAutoDetectImageFormat(format.isEmpty());
    // A picture at least twice the size it is kept at is read at that size: libjpeg then decodes
    // a JPEG (what video sites serve, often 1280x720) at a half, a quarter or an eighth of its
    // size itself, instead of whole to be scaled down after. A huge picture of another shape (a
    // long thin strip) is not decoded whole either.
    const QSize size = reader.size();
    if (size.isValid() && size.width() >= 2 * keptSide && size.height() >= 2 * keptSide)
        reader.setScaledSize(size.scaled(keptSide, keptSide, Qt::KeepAspectRatioByExpanding));
    else if (size.isValid() && (size.width() > 1600 || size.height() > 1600))
        reader.setScaledSize(size.scaled(400, 400, Qt::KeepAspectRatio));
    return reader.read();
}

// A thumbnail read as the format its server named, or, when that names none or the wrong one, as
// whatever its bytes are.
QImage readThumbnail(QBuffer &bytes, const QByteArray &format)
{
    if (!format.isEmpty()) {
        QImage image = readWith(bytes, format);
        if (!image.isNull())
            return image;
    }
    return readWith(bytes, QByteArray());
}

} // namespace

ThumbnailCache &ThumbnailCache::instance()
{
    static ThumbnailCache *cache = new ThumbnailCache;
    return *cache;
}

ThumbnailCache::ThumbnailCache(QObject *parent)
    : QObject(parent)
{
}

ThumbnailCache::~ThumbnailCache() = default;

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
    // Drawn, not scaled from a picture: sharp at every scale, and nothing of a wider picture's
    // frame left along the square's edges. A pale square, a video screen and its play mark.
    const qreal pixels = qRound(side * devicePixelRatio);
    QPixmap pixmap(static_cast<int>(pixels), static_cast<int>(pixels));
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(placeholderBackground);
        painter.drawRoundedRect(QRectF(0, 0, pixels, pixels), 6 * devicePixelRatio, 6 * devicePixelRatio);
        const qreal stroke = qMax(1.0, pixels / 16);
        const QRectF screen(pixels * 0.2, pixels * 0.27, pixels * 0.6, pixels * 0.46);
        painter.setPen(QPen(Theme::accent, stroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(screen, stroke * 1.5, stroke * 1.5);
        const QPointF centre = screen.center();
        const qreal mark = screen.height() * 0.26;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent);
        painter.drawPolygon(QPolygonF{centre + QPointF(-mark * 0.7, -mark), centre + QPointF(-mark * 0.7, mark),
                                      centre + QPointF(mark, 0)});
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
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
    // Requests start once the event that asked for them has ended: a paint (the window's first
    // frame among them) does not wait for the network's set-up.
    m_queued << url;
    if (m_queued.size() == 1)
        QMetaObject::invokeMethod(this, &ThumbnailCache::startQueued, Qt::QueuedConnection);
}

void ThumbnailCache::startQueued()
{
    if (!m_network)
        m_network = std::make_unique<HttpTransfer>(
            HttpTransfer::Options{.stallTimeout = thumbnailStallLimit, .maxBytes = maximumThumbnailBytes});
    // Side by side: one slow server does not hold up the others' pictures.
    for (const QString &url : std::exchange(m_queued, {}))
        request(url);
}

QCoro::Task<> ThumbnailCache::request(QString url)
{
    // The cache lives as long as the program, so it is still there after every co_await.
    QImage image;
    try {
        // No temporaries in the co_await: g++ 12 may destroy them twice when the fetch throws.
        const QString address = QUrl(url).toString(QUrl::FullyEncoded);
        const HttpTransfer::Answer answer = co_await m_network->fetch(address);
        QBuffer bytes;
        bytes.setData(answer.body);
        bytes.open(QIODevice::ReadOnly);
        image = readThumbnail(bytes, formatOf(QString::fromLatin1(answer.contentType)));
    } catch (const std::exception &) {
        // Not loaded: the placeholder stays, as for a picture that cannot be read.
    }
    m_pending.remove(url);
    if (image.isNull())
        m_failed.insert(url);
    else
        m_images.insert(
            url,
            new QImage(image.scaled(keptSide, keptSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
    Q_EMIT thumbnailReady(url);
}
