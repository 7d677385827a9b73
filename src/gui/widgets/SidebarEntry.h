#pragma once

#include "style/Card.h"

#include <QAbstractButton>

// One entry of the main window's sidebar: its icon in a small rounded box, then its title. The
// selected entry is a raised white tile with the icon white on the accent colour.
class SidebarEntry : public QAbstractButton
{
    Q_OBJECT

public:
    SidebarEntry(const QString &title, const QString &iconPath, QWidget *parent = nullptr);

    QString title() const { return text(); }
    QString iconPath() const { return m_iconPath; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

    // The selected entry's white tile: three outlines of shadow, reaching three pixels to the sides,
    // two above and four below.
    static Card::Look selectedTileLook();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconPath;
    bool m_selected = false;
};
