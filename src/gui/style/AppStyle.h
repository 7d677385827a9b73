#pragma once

#include <QProxyStyle>

// The application's style: the platform's own, with flat scroll bars. A scroll bar is a plain
// groove in its view's base colour with a slim rounded handle that widens under the pointer; it has
// no arrow buttons (the wheel, the keys and a click on the groove move by a page). Everything is
// drawn in solid colours, so that even a long scroll bar paints as quickly as a rectangle fills.
// The buttons of dialogs carry words only, as every other button of the window does.
class AppStyle : public QProxyStyle
{
    Q_OBJECT

public:
    AppStyle();

    // The handle's colours: at rest, under the pointer, and held.
    static QColor handleColor(bool hovered, bool pressed);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                         const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};
