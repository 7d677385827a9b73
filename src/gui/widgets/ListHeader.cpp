#include "widgets/ListHeader.h"

#include <QAbstractItemModel>
#include <QEvent>

#include <utility>

ListHeader::ListHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
}

QSize ListHeader::sizeHint() const
{
    const int sections = count();
    QList<bool> hidden(sections);
    for (int section = 0; section < sections; ++section)
        hidden[section] = isSectionHidden(section);
    if (m_measured.isValid() && hidden == m_measuredHidden)
        return m_measured;
    // Measured here rather than taken from Qt's header, whose own measure may still be the one from
    // before a change that has reached this header first.
    QList<int> shown;
    for (int section = 0; section < sections; ++section) {
        if (!hidden[section])
            shown.append(section);
    }
    QSize size(0, 0);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (i < 100 || i >= shown.size() - 100)
            size = size.expandedTo(sectionSizeFromContents(shown[i]));
    }
    m_measured = size;
    m_measuredHidden = hidden;
    return m_measured;
}

void ListHeader::setModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    forget();
    if (model) {
        // What the sections show, and how many there are.
        m_modelConnections = {
            connect(model, &QAbstractItemModel::headerDataChanged, this, &ListHeader::forget),
            connect(model, &QAbstractItemModel::modelReset, this, &ListHeader::forget),
            connect(model, &QAbstractItemModel::layoutChanged, this, &ListHeader::forget),
            connect(model, &QAbstractItemModel::columnsInserted, this, &ListHeader::forget),
            connect(model, &QAbstractItemModel::columnsRemoved, this, &ListHeader::forget),
            connect(model, &QAbstractItemModel::columnsMoved, this, &ListHeader::forget),
        };
    }
    QHeaderView::setModel(model);
}

void ListHeader::forgetOn(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LocaleChange:
    case QEvent::LayoutDirectionChange:
        forget();
        break;
    default:
        break;
    }
}

// Qt's header handles a change of style or font in both: it forgets its measure and tells its
// table to lay it out again, which asks for the new one.
bool ListHeader::event(QEvent *event)
{
    forgetOn(event);
    return QHeaderView::event(event);
}

bool ListHeader::viewportEvent(QEvent *event)
{
    forgetOn(event);
    return QHeaderView::viewportEvent(event);
}
