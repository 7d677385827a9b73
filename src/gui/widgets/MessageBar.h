#pragma once

#include <QLabel>

class QTimer;

// The transient message bar along the bottom of a window: one text at a time, for 2 seconds.
class MessageBar : public QLabel
{
    Q_OBJECT

public:
    static constexpr int displayMilliseconds = 2000;

    // The window's message bar, created on first use.
    static MessageBar *forWindow(QWidget *window);

    void showText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MessageBar(QWidget *window);
    void place();

    QTimer *m_timer;
};
