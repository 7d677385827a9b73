// The look shared by the screens: the font family and the set-up of the bars' icon buttons.
#include "style/Theme.h"

#include "style/Icons.h"

#include <QIcon>
#include <QMenu>
#include <QToolButton>

namespace Theme {

QString fontFamily()
{
    return QStringLiteral("Helvetica");
}

QString listHeaderSection()
{
    return QStringLiteral("QHeaderView::section { background: white; border: none; border-bottom: 1px solid %1; "
                          "padding: 10px %2px; font-weight: bold; font-size: %3px; color: %4; }")
        .arg(line.name())
        .arg(listHeaderPadding)
        .arg(listHeaderPixelSize)
        .arg(ink.name());
}

QFont listHeaderFont(QFont base)
{
    base.setBold(true);
    base.setPixelSize(listHeaderPixelSize);
    return base;
}

QIcon makeToolIcon(const QString &assetPath, QSize size)
{
    return Icons::tintedIcon(assetPath, toolIcon, size, toolIconDisabled);
}

void setUpToolButton(QToolButton *button, const QIcon &icon, const QString &name, QSize iconSize)
{
    button->setIcon(icon);
    button->setIconSize(iconSize);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFocusPolicy(Qt::StrongFocus);
}

void setUpMenu(QMenu *menu)
{
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: white; border: 1px solid %1; border-radius: 8px; padding: 6px 0; }"
                       "QMenu::item { padding: 8px 28px 8px 20px; color: %2; }"
                       "QMenu::item:selected { background: %3; }"
                       "QMenu::item:disabled { color: %4; }"
                       "QMenu::indicator { width: 14px; left: 4px; }"
                       "QMenu::separator { height: 1px; background: %1; margin: 4px 12px; }")
            .arg(line.name(), ink.name(), hover.name(), iconQuiet.name()));
}

} // namespace Theme
