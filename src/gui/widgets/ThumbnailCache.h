#pragma once

#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>

// Thumbnails of the downloads list: fetched from the network once per address, kept small and
// cropped to a square, shared by every view. Anything that is not an "http" address, and any
// address that cannot be loaded, shows the placeholder picture.
class HttpTransfer;

class ThumbnailCache : public QObject
{
    Q_OBJECT

public:
    static ThumbnailCache &instance();

    // The picture to show now for a "thumbnail" value, side x side; starts the download of a
    // network picture the first time it is asked for.
    QPixmap pixmapFor(const QString &thumbnail, int side, qreal devicePixelRatio);
    QPixmap placeholder(int side, qreal devicePixelRatio);

    // Whether an address is loaded, failed, or still on its way (for tests).
    bool isLoaded(const QString &url) const { return m_images.contains(url); }
    bool hasFailed(const QString &url) const { return m_failed.contains(url); }

Q_SIGNALS:
    // A network picture arrived (or failed and now shows the placeholder for good).
    void thumbnailReady(const QString &url);

private:
    explicit ThumbnailCache(QObject *parent = nullptr);
    ~ThumbnailCache() override;
    void fetch(const QString &url);
    void startQueued();
    QCoro::Task<> request(QString url);
    static QPixmap squareCrop(const QImage &image, int side, qreal devicePixelRatio);

    std::unique_ptr<HttpTransfer> m_network; // made with the first request
    QStringList m_queued;                    // asked for, not requested yet
    QCache<QString, QImage> m_images{300};
    QCache<QString, QPixmap> m_scaled{600};
    QSet<QString> m_pending;
    QSet<QString> m_failed;
};
