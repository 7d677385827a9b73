#include "widgets/ThumbnailCache.h"

#include "base/BackgroundTask.h"
#include "net/HttpTransfer.h"
#include "style/Theme.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <qcoro/qcorofuture.h>

#include <chrono>
#include <exception>
#include <utility>

namespace {

const QColor placeholderBackground(0xF1, 0xE8, 0xE4);
constexpr qint64 maximumThumbnailBytes = 8 * 1024 * 1024;
constexpr std::chrono::seconds thumbnailStallLimit(30);
// A picture is kept large enough to cover this square: every row draws its thumbnail from it.
constexpr int keptSide = 160;
// A kept file is a picture of that size; anything larger is not one of them.
constexpr qint64 maximumStoredBytes = 2 * 1024 * 1024;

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

// What the network sent, read and brought to the size it is kept at; null when it is no picture.
QImage keptPicture(const QByteArray &body, const QByteArray &format)
{
    QBuffer bytes;
    bytes.setData(body);
    bytes.open(QIODevice::ReadOnly);
    const QImage image = readThumbnail(bytes, format);
    if (image.isNull())
        return {};
    return image.scaled(keptSide, keptSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

// A kept file is a JPEG, or a PNG for a picture with transparency; its first bytes tell which, so
// the reader needs no guess (and loads no other format plugin).
QByteArray storedFormat(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    return {};
}

// The picture kept in `file`, or null when there is none. A file that is not a picture it could
// have written (cut short, damaged) is removed, so that the picture is fetched again. One shown
// again is marked as recently used, at most once a day, for the clean-up.
QImage readStored(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.read(maximumStoredBytes + 1);
    QImage image;
    const QByteArray format = storedFormat(bytes);
    if (bytes.size() <= maximumStoredBytes && !format.isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        image = reader.read();
    }
    if (image.isNull()) {
        in.close();
        QFile::remove(file);
        return {};
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (in.fileTime(QFileDevice::FileModificationTime).secsTo(now) > 24 * 60 * 60)
        in.setFileTime(now, QFileDevice::FileModificationTime);
    return image;
}

bool isStoredName(const QString &name)
{
    if (name.size() != 64)
        return false;
    for (const QChar c : name) {
        if (!c.isDigit() && (c < QLatin1Char('a') || c > QLatin1Char('f')))
            return false;
    }
    return true;
}

// Drops the kept files beyond the `kept` most recently used. Only the cache's own files are
// touched: names of 64 hexadecimal digits (a file being written has another).
void prune(const QString &folder, int kept)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
    int seen = 0;
    for (const QFileInfo &file : files) {
        if (isStoredName(file.fileName()) && ++seen > kept)
            QFile::remove(file.filePath());
    }
}

// Keeps `image` in `file`, whole or not at all. A folder that cannot be written keeps nothing:
// the picture is then fetched again on the next start.
void store(const QString &folder, const QString &file, const QImage &image)
{
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const bool transparent = image.hasAlphaChannel();
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    QImageWriter writer(&out, transparent ? "png" : "jpeg");
    if (!transparent)
        writer.setQuality(90);
    if (writer.write(image))
        out.commit();
}

} // namespace

QString ThumbnailCache::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("thumbnails"));
}

ThumbnailCache::ThumbnailCache(QString folder, int keptFiles, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_keptFiles(keptFiles)
{
    m_disk.setMaxThreadCount(1);
}

ThumbnailCache::~ThumbnailCache()
{
    m_disk.waitForDone();
}

QString ThumbnailCache::storedFile(const QString &url) const
{
    const QByteArray name = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(m_folder).filePath(QString::fromLatin1(name));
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
    // Side by side: one slow server does not hold up the others' pictures.
    for (const QString &url : std::exchange(m_queued, {}))
        load(url);
}

QCoro::Task<> ThumbnailCache::load(QString url)
{
    const QPointer<ThumbnailCache> self(this);
    const QString file = storedFile(url);
    // Named first: see README, Conventions (coroutines).
    const QFuture<QImage> reading = runInBackground([file] { return readStored(file); }, &m_disk);
    QImage image = co_await reading;
    if (!self)
        co_return;
    if (image.isNull())
        image = co_await download(url, file);
    if (!self)
        co_return;
    m_pending.remove(url);
    if (image.isNull())
        m_failed.insert(url);
    else
        m_images.insert(url, new QImage(std::move(image)));
    Q_EMIT thumbnailReady(url);
}

QCoro::Task<QImage> ThumbnailCache::download(QString url, QString file)
{
    const QPointer<ThumbnailCache> self(this);
    if (!m_network)
        m_network = std::make_unique<HttpTransfer>(
            HttpTransfer::Options{.stallTimeout = thumbnailStallLimit, .maxBytes = maximumThumbnailBytes});
    HttpTransfer::Answer answer;
    try {
        const QString address = QUrl(url).toString(QUrl::FullyEncoded);
        answer = co_await m_network->fetch(address);
    } catch (const std::exception &) {
        // Not loaded: the placeholder stays, as for a picture that cannot be read.
        co_return QImage();
    }
    if (!self)
        co_return QImage();
    const QByteArray format = formatOf(QString::fromLatin1(answer.contentType));
    const QString folder = m_folder;
    // The first picture kept in a run, and then every tenth of the limit, clean up the folder.
    const bool pruning = m_storedSincePrune < 0 || m_storedSincePrune + 1 >= qMax(1, m_keptFiles / 10);
    m_storedSincePrune = pruning ? 0 : m_storedSincePrune + 1;
    const int kept = m_keptFiles;
    const QFuture<QImage> reading = runInBackground(
        [body = std::move(answer.body), format, folder, file, pruning, kept] {
            QImage image = keptPicture(body, format);
            if (!image.isNull()) {
                store(folder, file, image);
                if (pruning)
                    prune(folder, kept);
            }
            return image;
        },
        &m_disk);
    co_return co_await reading;
}
