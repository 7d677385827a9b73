#pragma once

// Only for tests that link Qt Widgets: the support library itself does not.
#include "widgets/DropdownButtonWithOverlay.h"

#include <QPushButton>
#include <QtTest/qtest_widgets.h>

namespace testsupport {

// Chooses a value of a selector as a person does: opens its list and clicks the row with the text.
// False when the list does not open or has no such row.
inline bool choose(DropdownButtonWithOverlay *selector, const QString &text)
{
    QTest::mouseClick(selector, Qt::LeftButton);
    if (!selector->overlay())
        return false;
    for (QPushButton *row : selector->overlay()->findChildren<QPushButton *>()) {
        if (row->text() == text) {
            QTest::mouseClick(row, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

} // namespace testsupport
