/*
 * Builds a search line edit with its icon, accessible names and colours, and hands it back as a
 * plain QLineEdit, so reacting to the typed text is left to the caller.
 */
#include "widgets/SearchField.h"

#include "style/Icons.h"
#include "style/Theme.h"

#include <QLineEdit>
#include <QToolButton>

QLineEdit *makeSearchField(QWidget *parent)
{
    auto *search = new QLineEdit(parent);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(QStringLiteral("Type here..."));
    search->setAccessibleName(QStringLiteral("Search"));
    search->setFixedHeight(35);
    search->addAction(Icons::tintedIcon(QStringLiteral("assets/icons/search.svg"), Theme::iconQuiet, QSize(18, 18)),
                      QLineEdit::LeadingPosition);
    // The line edit makes a tool button of its own for the action and does not hand it out, so it
    // is looked up among the children, which works only after addAction.
    for (QToolButton *icon : search->findChildren<QToolButton *>())
        icon->setAccessibleName(QStringLiteral("Search"));
    search->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid %1; "
                                         "border-radius: 8px; padding: 0 8px; font-size: 13px; }"
                                         "QLineEdit:focus { border-color: %2; }")
                              .arg(Theme::line.name(), Theme::accent.name()));
    return search;
}
