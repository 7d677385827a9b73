#pragma once

class QLineEdit;
class QWidget;

// The search field of the screens' second bar: a search icon, the hint "Type here...", 35 high.
// The screen that shows it decides what typing does. Made in the widget it shows in: a field with
// a style sheet that moves to another parent is styled again.
QLineEdit *makeSearchField(QWidget *parent);
