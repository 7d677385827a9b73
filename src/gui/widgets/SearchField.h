#pragma once

class QLineEdit;

// The search field of the screens' second bar: a search icon, the hint "Type here...", 35 high.
// The screen that shows it decides what typing does.
QLineEdit *makeSearchField();
