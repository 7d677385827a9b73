// A frame of an animated picture as the window shows it: scaled to the size shown and laid on the
// colour under it.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

namespace PreparedFrames {

// A frame without a delay of its own stays as long as browsers keep it.
inline constexpr int defaultDelay = 100;
// Shorter delays are raised to this: nobody sees a picture change faster, the processor would.
inline constexpr int shortestDelay = 20;

// A frame's delay as it is kept.
int keptDelay(int delay);

// One frame as it is shown: scaled to `size` at `ratio` (device pixels per logical one), and
// opaque on `background` when that is valid.
QImage prepare(QImage image, QSize size, qreal ratio, const QColor &background);

} // namespace PreparedFrames
