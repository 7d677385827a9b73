// How an SVG icon becomes the one-colour picture the window shows. Shared by the window and by
// the build, which draws the icons ahead at the common sizes (BuiltIcons.h), so that a start
// parses no SVG for them.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace IconDrawing {

// The SVG at `path` drawn to fill `pixels`, antialiased, on transparent
// (QImage::Format_ARGB32_Premultiplied); a transparent picture when it cannot be read.
QImage draw(const QString &path, QSize pixels);

// `picture` in one colour: every pixel takes `color`, keeping the picture's coverage (its alpha).
// Takes any picture with an alpha channel, a QImage::Format_Alpha8 mask among them.
QImage tint(const QImage &picture, const QColor &color);

} // namespace IconDrawing
