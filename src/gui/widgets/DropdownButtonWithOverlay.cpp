#include "widgets/DropdownButtonWithOverlay.h"

#include "style/Icons.h"
#include "style/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int horizontalMargin = 16;
constexpr int verticalMargin = 8;
constexpr int arrowSize = 16;
constexpr int gapBelow = 5;
// A value wider than this (a folder's long name) is shortened with "…"; the button's tooltip can
// give it whole.
constexpr int maxValueWidth = 200;
const QColor grey(0x71, 0x80, 0x96);

} // namespace

DropdownButtonWithOverlay::DropdownButtonWithOverlay(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click does not leave a focus frame behind.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &DropdownButtonWithOverlay::_toggleDropdown);
}

DropdownButtonWithOverlay::~DropdownButtonWithOverlay()
{
    _closeOverlay();
}

void DropdownButtonWithOverlay::setLabel(const QString &label)
{
    m_label = label;
    updateAccessibleName();
    updateGeometry();
    update();
}

void DropdownButtonWithOverlay::setShortLabel(const QString &shortLabel)
{
    m_shortLabel = shortLabel;
    updateGeometry();
    update();
}

void DropdownButtonWithOverlay::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateGeometry();
    update();
}

QString DropdownButtonWithOverlay::shownLabel() const
{
    return m_compact && !m_shortLabel.isEmpty() ? m_shortLabel : m_label;
}

int DropdownButtonWithOverlay::widthFor(bool compact) const
{
    const QString caption = compact && !m_shortLabel.isEmpty() ? m_shortLabel : m_label;
    return sizeFor(caption).width();
}

QSize DropdownButtonWithOverlay::sizeFor(const QString &caption) const
{
    // Margins, caption, value and arrow. Caption and value are drawn apart: they are measured
    // apart (a pixel of slack for rounding).
    const int textWidth = advance(caption + QLatin1Char(' ')) + qMin(advance(m_value), maxValueWidth) + 2;
    return {horizontalMargin + textWidth + 6 + arrowSize + horizontalMargin,
            verticalMargin + qMax(QFontMetrics(font()).height(), arrowSize) + verticalMargin};
}

int DropdownButtonWithOverlay::advance(const QString &text) const
{
    // The bar asks every selector for its widths at each of its layouts (each resize of the
    // window, each new value), and a measurement shapes the text anew: the few texts of a button
    // are measured once for its font.
    if (const auto found = m_advances.constFind(text); found != m_advances.cend())
        return *found;
    // Values come and go (folder names): the texts of earlier values are not kept for ever.
    if (m_advances.size() >= 16)
        m_advances.clear();
    const int width = QFontMetrics(font()).horizontalAdvance(text);
    m_advances.insert(text, width);
    return width;
}

void DropdownButtonWithOverlay::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_advances.clear();
    QAbstractButton::changeEvent(event);
}

void DropdownButtonWithOverlay::setValue(const QString &value)
{
    m_value = value;
    updateAccessibleName();
    updateGeometry();
    update();
}

void DropdownButtonWithOverlay::setItems(const QStringList &items)
{
    if (items == m_items)
        return;
    m_items = items;
    // A list still open on the old choices could report a value that no longer belongs here.
    if (_isOpen)
        _closeOverlay();
}

void DropdownButtonWithOverlay::updateAccessibleName()
{
    setText(m_label + QLatin1Char(' ') + m_value);
    setAccessibleName(m_label + QLatin1Char(' ') + m_value);
}

QSize DropdownButtonWithOverlay::sizeHint() const
{
    return sizeFor(shownLabel());
}

void DropdownButtonWithOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        painter.setPen(QPen(palette().highlight().color(), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    const QFontMetrics metrics(font());
    const QString caption = shownLabel() + QLatin1Char(' ');
    int x = horizontalMargin;
    const QRect line(0, 0, width(), height());
    painter.setPen(grey);
    const int captionWidth = advance(caption);
    painter.drawText(QRect(x, line.top(), captionWidth, line.height()), Qt::AlignVCenter, caption);
    x += captionWidth;
    painter.setPen(Qt::black);
    const int valueWidth = qMax(0, width() - x - horizontalMargin - arrowSize - 6);
    const int valueAdvance = advance(m_value);
    painter.drawText(QRect(x, line.top(), valueWidth, line.height()), Qt::AlignVCenter,
                     valueAdvance <= valueWidth ? m_value : metrics.elidedText(m_value, Qt::ElideRight, valueWidth));
    x += qMin(valueWidth, valueAdvance) + 6;
    const QPixmap arrow = Icons::tinted(QStringLiteral("assets/icons/arrow_drop_down.svg"), grey,
                                        QSize(arrowSize, arrowSize), devicePixelRatioF());
    painter.drawPixmap(x, (height() - arrowSize) / 2, arrow);
}

void DropdownButtonWithOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && _isOpen) {
        _closeOverlay();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Down) {
        if (!_isOpen)
            _openOverlay();
        if (_overlayEntry) {
            if (auto *first = _overlayEntry->findChild<QPushButton *>())
                first->setFocus();
        }
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DropdownButtonWithOverlay::_toggleDropdown()
{
    if (_isOpen)
        _closeOverlay();
    else
        _openOverlay();
}

namespace {

// The one list open in the application: opening another closes it, like the desktop's lists.
QPointer<DropdownButtonWithOverlay> openDropdown;

} // namespace

void DropdownButtonWithOverlay::_openOverlay()
{
    if (openDropdown && openDropdown != this)
        openDropdown->_closeOverlay();
    openDropdown = this;
    _isOpen = true;
    update();
    _overlayEntry = _createOverlayEntry();
    if (!_overlayEntry)
        return;
    m_window = window();
    m_window->installEventFilter(this);
    // Every ancestor's move or resize can move the button within the window.
    for (QWidget *widget = parentWidget(); widget && widget != m_window; widget = widget->parentWidget())
        widget->installEventFilter(this);
    installEventFilter(this);
    // A press anywhere else closes the list, and so does the window going to the background.
    qApp->installEventFilter(this);
    placeOverlay();
    _overlayEntry->show();
    _overlayEntry->raise();
}

QFrame *DropdownButtonWithOverlay::_createOverlayEntry()
{
    QWidget *top = window();
    if (!top || top == this)
        return nullptr;
    auto *list = new QFrame(top);
    list->setObjectName(QStringLiteral("dropdownOverlay"));
    list->setAccessibleName(m_label);
    list->setStyleSheet(QStringLiteral(
        "QFrame#dropdownOverlay { background: white; border-radius: 10px; }"
        "QFrame#dropdownOverlay QPushButton { text-align: left; padding: 12px 16px; border: none; background: "
        "transparent; border-radius: 10px; color: #1A202C; }"
        "QFrame#dropdownOverlay QPushButton:hover, QFrame#dropdownOverlay QPushButton:focus { background: #F2E6E1; }"
        "QFrame#dropdownOverlay QPushButton:pressed { background: #E6CFC5; }"));
    auto *shadow = new QGraphicsDropShadowEffect(list);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(Theme::shadow);
    list->setGraphicsEffect(shadow);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (const QString &item : std::as_const(m_items)) {
        auto *row = new QPushButton(item, list);
        row->setAccessibleName(item);
        row->setCursor(Qt::PointingHandCursor);
        connect(row, &QPushButton::clicked, this, [this, item] {
            if (m_onChanged)
                m_onChanged(item);
            _closeOverlay();
        });
        rows->addWidget(row);
    }
    // Measured once, when the list opens.
    list->setFixedWidth(isVisible() ? width() : 0);
    list->adjustSize();
    return list;
}

void DropdownButtonWithOverlay::placeOverlay()
{
    if (!_overlayEntry || !m_window)
        return;
    _overlayEntry->move(mapTo(m_window, QPoint(0, height() + gapBelow)));
    _overlayEntry->raise();
}

void DropdownButtonWithOverlay::_closeOverlay()
{
    _isOpen = false;
    if (openDropdown == this)
        openDropdown = nullptr;
    qApp->removeEventFilter(this);
    update();
    if (m_window) {
        m_window->removeEventFilter(this);
        for (QWidget *widget = parentWidget(); widget && widget != m_window; widget = widget->parentWidget())
            widget->removeEventFilter(this);
    }
    removeEventFilter(this);
    if (_overlayEntry) {
        _overlayEntry->hide();
        _overlayEntry->deleteLater();
    }
    _overlayEntry = nullptr;
}

bool DropdownButtonWithOverlay::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The press still goes where it was aimed: a click on another button both closes the
        // list and presses that button. The selector's own press toggles the list itself.
        // A press that a child ignores reaches its parents too, so where it happened decides.
        if (_isOpen && watched->isWidgetType()) {
            const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            const auto under = [at](const QWidget *widget) {
                return widget && widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(at));
            };
            if (!under(this) && !under(_overlayEntry))
                _closeOverlay();
        }
        break;
    case QEvent::WindowDeactivate:
        if (_isOpen && watched == m_window)
            _closeOverlay();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        // The application's events pass here too while the list is open: only the button's own
        // and its ancestors' moves can move it.
        if (auto *widget = qobject_cast<QWidget *>(watched);
            _isOpen && widget && (widget == this || widget->isAncestorOf(this)))
            placeOverlay();
        break;
    default:
        break;
    }
    return QAbstractButton::eventFilter(watched, event);
}

void DropdownButtonWithOverlay::hideEvent(QHideEvent *event)
{
    // Taken out of the window: no list is left floating.
    _closeOverlay();
    QAbstractButton::hideEvent(event);
}
