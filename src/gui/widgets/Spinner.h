#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A turning arc that says "busy" without claiming how far along the work is.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    QTimer *m_timer;
    int m_angle = 0;
};
