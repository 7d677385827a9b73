#pragma once

#include <QHeaderView>
#include <QList>
#include <QSize>

// The column header of a list. It measures its sections once for each font, style, model and set
// of shown sections (a change of font or style reaches it as an event), where Qt's header measures
// the text of every section again whenever its table lays out the columns: each column width set
// as the window is resized, each change of the model.
class ListHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit ListHeader(QWidget *parent = nullptr);

    // The largest measure of the first and the last hundred sections shown, as Qt's header gives.
    QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void forget() { m_measured = QSize(); }
    void forgetOn(const QEvent *event);

    mutable QSize m_measured;
    mutable QList<bool> m_measuredHidden;
    QList<QMetaObject::Connection> m_modelConnections;
};
