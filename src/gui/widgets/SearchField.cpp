#include "SearchField.h"

#include "widgets/Icons.h"

#include <QLineEdit>
#include <QToolButton>

QLineEdit *makeSearchField()
{
    auto *search = new QLineEdit;
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(QStringLiteral("Type here..."));
    search->setAccessibleName(QStringLiteral("Search"));
    search->setFixedHeight(35);
    search->addAction(Icons::tintedIcon(QStringLiteral("assets/icons/search.svg"), QColor(0x9E, 0x9E, 0x9E),
                                        QSize(18, 18)),
                      QLineEdit::LeadingPosition);
    for (QToolButton *icon : search->findChildren<QToolButton *>())
        icon->setAccessibleName(QStringLiteral("Search"));
    search->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #E2E8F0; "
                                         "border-radius: 8px; padding: 0 8px; font-size: 13px; }"
                                         "QLineEdit:focus { border-color: #BB4F28; }"));
    return search;
}
