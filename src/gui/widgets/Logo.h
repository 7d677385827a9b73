#pragma once

#include <QWidget>

// The application's mark in the sidebar: a rounded square with a play sign, and the name beside it.
// Painted from shapes and the application's own font, so that showing it loads no other font.
class Logo : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize fixedSize{140, 50};

    explicit Logo(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
