#pragma once

#include <QStackedWidget>

// The stack of pages inside the main window. The page on top is the one shown.
class Navigator : public QStackedWidget
{
    Q_OBJECT

public:
    explicit Navigator(QWidget *parent = nullptr);

    // Shows a page above the current one; the navigator takes ownership.
    void push(QWidget *page);
    // Replaces the current page by another: the old page is gone for good and cannot be returned to.
    void pushReplacement(QWidget *page);
    // Returns to the page below; false when there is none.
    bool pop();
    bool canPop() const { return count() > 1; }
    QWidget *currentScreen() const { return currentWidget(); }

Q_SIGNALS:
    void pageChanged(QWidget *page);
};
