#pragma once

class QLineEdit;

// The search field of the screens' second bar: a search icon, the hint "Type here...", 35 high.
// It has no function yet: typing leaves the rows as they are.
QLineEdit *makeSearchField();
