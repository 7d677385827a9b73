#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>

#include <functional>

#include <QFrame>

// A selector: "Label value ▾" on one line. A click opens a floating list of choices 5 units under
// it, as wide as it, above everything else in the window; a click on a choice reports it and
// closes the list. The owner keeps the value and passes it in again. New items close an open list.
class DropdownButtonWithOverlay : public QAbstractButton
{
    Q_OBJECT

public:
    explicit DropdownButtonWithOverlay(QWidget *parent = nullptr);
    ~DropdownButtonWithOverlay() override;

    void setLabel(const QString &label);
    void setValue(const QString &value);
    void setItems(const QStringList &items);
    void setOnChanged(std::function<void(const QString &)> onChanged) { m_onChanged = std::move(onChanged); }

    QString label() const { return m_label; }
    QString value() const { return m_value; }
    QStringList items() const { return m_items; }
    bool isOpen() const { return _isOpen; }
    // The open list, for tests and accessibility; null while closed.
    QFrame *overlay() const { return _overlayEntry; }

    void _toggleDropdown();
    void _openOverlay();
    void _closeOverlay();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFrame *_createOverlayEntry();
    void placeOverlay();
    void updateAccessibleName();

    QString m_label;
    QString m_value;
    QStringList m_items;
    std::function<void(const QString &)> m_onChanged;
    QPointer<QFrame> _overlayEntry;
    QPointer<QWidget> m_window;
    bool _isOpen = false;
};
