#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

// Pictures from the compiled-in assets, named by their asset path ("assets/icons/pause.svg").
namespace Icons {

// The resource path of an asset path: "assets/icons/x.svg" -> ":/assets/icons/x.svg".
QString resourcePath(const QString &assetPath);

// The coverage of an icon as the build drew it at `pixels` (BuiltIcons.h), over the program's
// own data; a null image when the build did not draw that size.
QImage builtMask(const QString &assetPath, QSize pixels);

// How many pictures have been drawn from their SVG in this run, because the build had not drawn
// them at their size.
int drawnFromSvg();

// An SVG icon drawn in one colour at the given size (device pixels follow the screen's ratio).
QPixmap tinted(const QString &assetPath, const QColor &color, QSize size, qreal devicePixelRatio = 1.0);
// The same as an icon, drawn only when and as it is shown (at the size and pixel ratio asked
// for). While disabled it is drawn in `disabledColor` when that is valid, else greyed by the style
// as any icon is.
QIcon tintedIcon(const QString &assetPath, const QColor &color, QSize size, const QColor &disabledColor = QColor());

} // namespace Icons
