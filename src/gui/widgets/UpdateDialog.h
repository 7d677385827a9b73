#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

// A dialog of the self-update: its title above a body (a text, or a widget of a subclass) and a
// row of buttons. It closes through its buttons, or through finish(); a dismissible dialog also
// closes on Escape or on a click outside it. While a dismissible dialog is open, the rest of the
// application takes no input.
class UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Dismissal { ButtonsOnly, AlsoOutside };

    UpdateDialog(QWidget *parent, const QString &title, const QStringList &buttons,
                 Dismissal dismissal = Dismissal::ButtonsOnly);
    ~UpdateDialog() override;

    // The body text, shown as given (no markup).
    void setText(const QString &text);
    QString text() const;

    QPushButton *button(const QString &text) const;

    // Shows the dialog above its parent's window.
    void present();
    // Closes the dialog for good (it deletes itself).
    void finish();

public Q_SLOTS:
    // Escape and the window's close button: only a dismissible dialog gives way.
    void reject() override;

Q_SIGNALS:
    // A button was pressed; the dialog has already closed.
    void buttonClicked(const QString &text);
    // A dismissible dialog was closed without a button; it has already closed.
    void dismissed();

protected:
    // Puts `body` where the text would go; the dialog takes ownership.
    void setBody(QWidget *body);
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void press(const QString &text);
    bool isOutside(QObject *watched) const;

    Dismissal m_dismissal;
    bool m_finishing = false;
    bool m_guarding = false;
    QBoxLayout *m_bodyLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_text = nullptr;
    QList<QPushButton *> m_buttons;
};
