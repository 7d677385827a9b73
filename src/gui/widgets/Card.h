#pragma once

#include <QWidget>

// A white surface with rounded corners and a soft shadow, drawn directly: unlike a graphics
// effect it costs nothing extra when something inside it repaints (a progress bar, 50 times a
// second). Its content sits inside margins that leave room for the shadow.
class Card : public QWidget
{
    Q_OBJECT

public:
    static constexpr int shadowMargin = 4;

    explicit Card(int radius = 12, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
};
