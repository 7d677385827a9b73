#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Pictures from the compiled-in assets, named by their asset path ("assets/icons/pause.svg").
namespace Icons {

// The resource path of an asset path: "assets/icons/x.svg" -> ":/assets/icons/x.svg".
QString resourcePath(const QString &assetPath);

// An SVG icon drawn in one colour at the given size (device pixels follow the screen's ratio).
QPixmap tinted(const QString &assetPath, const QColor &color, QSize size, qreal devicePixelRatio = 1.0);
QIcon tintedIcon(const QString &assetPath, const QColor &color, QSize size);

} // namespace Icons
