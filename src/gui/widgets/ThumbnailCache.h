#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include <memory>

// Thumbnails of the downloads list: fetched from the network once per address, kept small and
// cropped to a square, shared by every view. Anything that is not an "http" address, and any
// address that cannot be loaded, shows the placeholder picture.
//
// What was fetched is also kept on disk, at the size it is kept in memory, one file per address,
// so that the next start shows the list's pictures without the network. Reading, decoding and
// writing these files, and decoding what the network sent, happen on a thread of the cache's own.
class HttpTransfer;

class ThumbnailCache : public QObject
{
    Q_OBJECT

public:
    // Where the application keeps its thumbnails: "thumbnails" in the user's cache folder.
    static QString defaultFolder();
    // A cache kept in `folder` (made when the first picture is stored); keeps at most `keptFiles`
    // files there, dropping those least recently shown.
    explicit ThumbnailCache(QString folder, int keptFiles = defaultKeptFiles, QObject *parent = nullptr);
    ~ThumbnailCache() override;

    static constexpr int defaultKeptFiles = 3000;

    // The picture to show now for a "thumbnail" value, side x side; starts loading a network
    // picture the first time it is asked for.
    QPixmap pixmapFor(const QString &thumbnail, int side, qreal devicePixelRatio);
    QPixmap placeholder(int side, qreal devicePixelRatio);

    // Whether an address is loaded, failed, or still on its way (for tests).
    bool isLoaded(const QString &url) const { return m_images.contains(url); }
    bool hasFailed(const QString &url) const { return m_failed.contains(url); }
    // The file an address's picture is kept in (for tests).
    QString storedFile(const QString &url) const;
    // Whether the network client has been made: only a picture missing on disk needs it (for tests).
    bool usedNetwork() const { return m_network != nullptr; }
    // Waits for the disk work handed out so far (for tests).
    void waitForDisk() { m_disk.waitForDone(); }

Q_SIGNALS:
    // A network picture arrived (or failed and now shows the placeholder for good).
    void thumbnailReady(const QString &url);

private:
    void fetch(const QString &url);
    void startQueued();
    QCoro::Task<> load(QString url);
    // Fetches the picture at `url` and keeps it in `file`; null when it cannot be had.
    QCoro::Task<QImage> download(QString url, QString file);
    static QPixmap squareCrop(const QImage &image, int side, qreal devicePixelRatio);

    QString m_folder;
    int m_keptFiles;
    QThreadPool m_disk;                      // one thread: the files' reads, writes and clean-up
    std::unique_ptr<HttpTransfer> m_network; // made with the first request
    QStringList m_queued;                    // asked for, not looked up yet
    QCache<QString, QImage> m_images{300};
    QCache<QString, QPixmap> m_scaled{600};
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    int m_storedSincePrune = -1; // -1: not pruned yet in this run
};
