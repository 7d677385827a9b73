#include "style/AppStyle.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

constexpr int extent = 12;      // the scroll bar's thickness
constexpr int restingWidth = 6; // the handle's thickness at rest
constexpr int activeWidth = 10; // under the pointer or held
constexpr int shortestHandle = 32;

// The handle's place along the groove, from the slider's range, page and value.
QRect handleRect(const QStyleOptionSlider *slider)
{
    const QRect groove = slider->rect;
    const bool horizontal = slider->orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    const qint64 range = qint64(slider->maximum) - slider->minimum;
    int handle = length;
    if (range > 0) {
        const qint64 total = range + std::max(slider->pageStep, 1);
        handle = static_cast<int>(qint64(length) * std::max(slider->pageStep, 1) / total);
    }
    handle = std::clamp(handle, std::min(shortestHandle, length), length);
    const int offset = QStyle::sliderPositionFromValue(slider->minimum, slider->maximum, slider->sliderPosition,
                                                       length - handle, slider->upsideDown);
    return horizontal ? QRect(groove.left() + offset, groove.top(), handle, groove.height())
                      : QRect(groove.left(), groove.top() + offset, groove.width(), handle);
}

} // namespace

AppStyle::AppStyle() = default;

QColor AppStyle::handleColor(bool hovered, bool pressed)
{
    if (pressed)
        return QColor(0x71, 0x80, 0x96);
    return hovered ? QColor(0xA0, 0xAE, 0xC0) : QColor(0xCB, 0xD5, 0xE0);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                  const QWidget *widget) const
{
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !slider) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->fillRect(slider->rect, slider->palette.color(QPalette::Base));
    if (slider->minimum == slider->maximum || !(slider->state & State_Enabled))
        return;
    const bool pressed = (slider->state & State_Sunken) && slider->activeSubControls == SC_ScrollBarSlider;
    const bool hovered = (slider->state & State_MouseOver) && slider->activeSubControls == SC_ScrollBarSlider;
    const int width = pressed || hovered ? activeWidth : restingWidth;
    // Slim and centred across the bar, two pixels short of the place at each end.
    const QRectF place = handleRect(slider);
    const QRectF handle = slider->orientation == Qt::Horizontal
        ? QRectF(place.left() + 2, place.center().y() - width / 2.0, place.width() - 4, width)
        : QRectF(place.center().x() - width / 2.0, place.top() + 2, width, place.height() - 4);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(handleColor(hovered, pressed));
    painter->drawRoundedRect(handle, width / 2.0, width / 2.0);
    painter->restore();
}

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                               const QWidget *widget) const
{
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !slider)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect handle = handleRect(slider);
    const bool horizontal = slider->orientation == Qt::Horizontal;
    const QRect groove = slider->rect;
    switch (subControl) {
    case SC_ScrollBarGroove:
        return groove;
    case SC_ScrollBarSlider:
        return handle;
    case SC_ScrollBarSubPage:
        return horizontal ? QRect(groove.topLeft(), QPoint(handle.left() - 1, groove.bottom()))
                          : QRect(groove.topLeft(), QPoint(groove.right(), handle.top() - 1));
    case SC_ScrollBarAddPage:
        return horizontal ? QRect(QPoint(handle.right() + 1, groove.top()), groove.bottomRight())
                          : QRect(QPoint(groove.left(), handle.bottom() + 1), groove.bottomRight());
    default: // no arrow buttons, nothing else
        return {};
    }
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return extent;
    case PM_ScrollBarSliderMin:
        return shortestHandle;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                        QStyleHintReturn *returnData) const
{
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
