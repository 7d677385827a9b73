// Words over an empty list that say what the list would show and how to fill it.
#pragma once

#include <QLabel>

class QAbstractItemView;

// Lies over the view's viewport, follows its size, and shows exactly while the view's model has no
// rows. Screen readers read it by its words.
class EmptyListNote : public QLabel
{
    Q_OBJECT

public:
    EmptyListNote(QAbstractItemView *view, const QString &text);

    // A folder as a person reads it: the home folder as "~", the system's separators.
    static QString folderForPeople(const QString &folder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QAbstractItemView *m_view;
};
