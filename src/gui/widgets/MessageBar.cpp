/*
 * Shows one short message along the bottom edge of a window and hides it again by timer.
 * forWindow() finds the bar among the window's direct children or creates it, so callers share one
 * bar per window. An event filter on the window moves the visible bar when the window is resized.
 */
#include "widgets/MessageBar.h"

#include <QAccessible>
#include <QEvent>
#include <QTimer>

MessageBar *MessageBar::forWindow(QWidget *window)
{
    if (auto *existing = window->findChild<MessageBar *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new MessageBar(window);
}

MessageBar::MessageBar(QWidget *window)
    : QLabel(window)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("messageBar"));
    setWordWrap(true);
    setMargin(14);
    setStyleSheet(QStringLiteral("QLabel#messageBar { background: #323232; color: white; font-size: 14px; }"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(displayMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    hide();
}

void MessageBar::showText(const QString &text)
{
    setText(text);
    // Screen readers read the message itself, and hear of it as an alert when it appears.
    setAccessibleName(text);
    setAccessibleDescription(text);
    place();
    show();
    raise();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    // Restarts a timer already running, so a message that replaces another after 1.5 seconds still
    // gets its full 2 seconds.
    m_timer->start();
}

void MessageBar::place()
{
    QWidget *window = parentWidget();
    const int height = heightForWidth(window->width());
    // A needed height of 40 becomes 48; 60 stays 60.
    setGeometry(0, window->height() - qMax(height, 48), window->width(), qMax(height, 48));
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}
