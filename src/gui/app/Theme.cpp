// The look shared by the screens: the font family and the set-up of the bars' icon buttons.
#include "app/Theme.h"

#include "widgets/Icons.h"

#include <QIcon>
#include <QToolButton>

namespace Theme {

QString fontFamily()
{
    return QStringLiteral("Helvetica");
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
    // A QToolButton takes focus by Tab alone by default; StrongFocus adds the click.
    button->setFocusPolicy(Qt::StrongFocus);
}

} // namespace Theme
