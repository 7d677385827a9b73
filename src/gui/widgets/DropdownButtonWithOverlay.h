#pragma once

#include <QAbstractButton>
#include <QHash>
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
    // A shorter caption, shown while the button is compact (screen readers still hear the whole
    // one); none by default.
    void setShortLabel(const QString &shortLabel);
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The width the button wants with the whole caption, or compact.
    int widthFor(bool compact) const;
    void setValue(const QString &value);
    void setItems(const QStringList &items);
    void setOnChanged(std::function<void(const QString &)> onChanged) { m_onChanged = std::move(onChanged); }

    QString label() const { return m_label; }
    // The caption painted: the short one while compact, else the whole one.
    QString shownLabel() const;
    QString value() const { return m_value; }
    QStringList items() const { return m_items; }
    bool isOpen() const { return _isOpen; }
    // The open list, for tests and accessibility; null while closed.
    QFrame *overlay() const { return _overlayEntry; }

    void _toggleDropdown();
    void _openOverlay();
    void _closeOverlay();

    // The caption shown and the whole value.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QSize sizeFor(const QString &caption) const;
    // The text's width in the button's font.
    int advance(const QString &text) const;
    QFrame *_createOverlayEntry();
    void placeOverlay();
    void updateAccessibleName();

    QString m_label;
    QString m_shortLabel;
    bool m_compact = false;
    QString m_value;
    QStringList m_items;
    std::function<void(const QString &)> m_onChanged;
    QPointer<QFrame> _overlayEntry;
    QPointer<QWidget> m_window;
    bool _isOpen = false;
    mutable QHash<QString, int> m_advances;
};
