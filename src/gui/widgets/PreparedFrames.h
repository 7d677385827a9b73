// The frames of an animated picture as the window shows them: decoded, scaled to the size shown
// and laid on the colour under them. Shared by the window and by the build, which prepares the
// window's own pictures ahead (BuiltFrames.h), so that a start decodes nothing.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace PreparedFrames {

// A frame without a delay of its own stays as long as browsers keep it.
inline constexpr int defaultDelay = 100;
// Shorter delays are raised to this: nobody sees a picture change faster, the processor would.
inline constexpr int shortestDelay = 20;

struct Frames
{
    QList<QImage> images;
    QList<int> delays; // milliseconds each frame stays
};

// A frame's delay as it is kept.
int keptDelay(int delay);

// One frame as it is shown: scaled to `size` at `ratio` (device pixels per logical one), and
// opaque on `background` when that is valid.
QImage prepare(QImage image, QSize size, qreal ratio, const QColor &background);

// Every frame of the picture at `path`, prepared; none when it cannot be read.
Frames decode(const QString &path, QSize size, qreal ratio, const QColor &background);

} // namespace PreparedFrames
