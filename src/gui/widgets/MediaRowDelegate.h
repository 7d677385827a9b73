#pragma once

#include <QStyledItemDelegate>

class RowTable;

// Paints a row of the library's lists: the first column shows the row's picture
// (Qt::DecorationRole, a QPixmap drawn at most at its own size inside the table's picture box)
// followed by its text, cut with an ellipsis; the middle columns show their text; the last column
// the table's row buttons. A marked row (RowTable::MarkedRole) gets a light blue background, the
// row under the pointer a grey one. The geometry of the buttons comes from the table, so painting
// and hit-testing agree.
class MediaRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit MediaRowDelegate(RowTable *table);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintLead(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintButtons(QPainter *painter, const QModelIndex &index) const;

    RowTable *m_table;
};
