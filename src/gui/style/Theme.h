#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QSize>
#include <QString>

class QIcon;
class QMenu;
class QToolButton;

// The window's look in one place: the colours that more than one screen uses, the font family, and
// the set-up that the small icon buttons of the screens' bars share. Colours used by one widget
// only stay beside that widget.
namespace Theme {

// The brand colour: filled buttons, progress, focus outlines, the selected sidebar entry.
inline constexpr QColor accent{0xBB, 0x4F, 0x28};
// Titles, column headers, and the focus frame of a filled button.
inline constexpr QColor ink{0x2D, 0x37, 0x48};
// Secondary text and the icons of rows and of the download bar.
inline constexpr QColor inkSoft{0x4A, 0x55, 0x68};
// Lines under headers and around fields; a pressed flat button.
inline constexpr QColor line{0xE2, 0xE8, 0xF0};
// Behind a flat button under the mouse.
inline constexpr QColor hover{0xED, 0xF2, 0xF7};
// The main window's background.
inline constexpr QColor canvas{0xF7, 0xF8, 0xFA};
// The selected row of a list: a light tint of the accent, apart from the grey of a progress track
// and from the hover colour.
inline constexpr QColor selection{0xF8, 0xE9, 0xE3};
// Marked rows and folders.
inline constexpr QColor marked{0x21, 0x96, 0xF3};
// Deleting.
inline constexpr QColor danger{0xF4, 0x43, 0x36};
// Icons of rows that are not marked, and of the search field.
inline constexpr QColor iconQuiet{0x9E, 0x9E, 0x9E};
// The icons of tool buttons, and the same icons while their button is disabled.
inline constexpr QColor toolIcon{0x00, 0x00, 0x00};
inline constexpr QColor toolIconDisabled{0xBD, 0xBD, 0xBD};
// The shadow under floating things (menus, the round delete button).
inline constexpr QColor shadow{0x00, 0x00, 0x00, 70};

// The icon size of the tool buttons in the screens' bars.
inline constexpr QSize toolIconSize{18, 18};

// Spacing, the same on every screen: the gap between a screen's bars and its card (and above the
// first bar), and the margins inside the card around its list.
inline constexpr int gap = 12;
inline constexpr QMargins cardMargins{12, 6, 12, 12};
// The column headers of every list: the room left and right of a title, and its size (bold).
inline constexpr int listHeaderPadding = 12;
inline constexpr int listHeaderPixelSize = 14;
// The style sheet rule of those headers (QHeaderView::section).
QString listHeaderSection();
// Their font: `base` made bold at listHeaderPixelSize.
QFont listHeaderFont(QFont base);

QString fontFamily();

// The icon of a tool button: the asset in the tool colour, greyed while the button is disabled.
QIcon makeToolIcon(const QString &assetPath, QSize size = toolIconSize);

// Gives a small icon button of a bar its icon and name: the name is read out and shown as a
// tooltip, and the button is reached with Tab as well as with the mouse.
void setUpToolButton(QToolButton *button, const QIcon &icon, const QString &name, QSize iconSize = toolIconSize);

// Gives a pop-up menu the window's look: white, a thin frame, roomy rows, the hover colour on the
// row under the pointer or the keyboard.
void setUpMenu(QMenu *menu);

} // namespace Theme
