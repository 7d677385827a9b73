/*
 * Reads a picture frame by frame, scales each frame and flattens it on a colour, and fills two
 * parallel lists in which an image and its delay share an index.
 */
#include "widgets/PreparedFrames.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace PreparedFrames {

// 10 becomes 20, 50 stays 50, and 0 or less becomes 100.
int keptDelay(int delay)
{
    return delay > 0 ? std::max(delay, shortestDelay) : defaultDelay;
}

QImage prepare(QImage image, QSize size, qreal ratio, const QColor &background)
{
    image = image.scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (background.isValid()) {
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(background);
        QPainter(&opaque).drawImage(0, 0, image);
        image = std::move(opaque);
    }
    return image;
}

Frames decode(const QString &path, QSize size, qreal ratio, const QColor &background)
{
    Frames frames;
    QImageReader reader(path);
    for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
        frames.delays << keptDelay(reader.nextImageDelay());
        frames.images << prepare(std::move(image), size, ratio, background);
        // An imageCount of 0 never matches, so a picture whose count is unknown is read until a
        // read fails.
        if (!reader.supportsAnimation() || reader.imageCount() == frames.images.size())
            break;
    }
    return frames;
}

} // namespace PreparedFrames
