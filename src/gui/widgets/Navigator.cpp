/*
 * Keeps pages in a stacked widget so that the one added last is on top and shown, and defines the
 * accessor of the shared navigator key.
 */
#include "widgets/Navigator.h"

#include "widgets/NavigatorKey.h"

Navigator::Navigator(QWidget *parent)
    : QStackedWidget(parent)
{
}

void Navigator::push(QWidget *page)
{
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
    Q_EMIT pageChanged(page);
}

void Navigator::pushReplacement(QWidget *page)
{
    QWidget *old = currentWidget();
    push(page);
    if (old) {
        // deleteLater() lets a handler still running in the old page finish first.
        removeWidget(old);
        old->deleteLater();
    }
}

bool Navigator::pop()
{
    if (!canPop())
        return false;
    QWidget *top = currentWidget();
    removeWidget(top);
    top->deleteLater();
    setCurrentIndex(count() - 1);
    Q_EMIT pageChanged(currentWidget());
    return true;
}

NavigatorKey &NavigatorKey::application()
{
    static NavigatorKey key;
    return key;
}
