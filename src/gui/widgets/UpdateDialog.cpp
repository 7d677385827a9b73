/*
 * Builds a dialog that closes once and then deletes itself. A button goes through press(), while
 * Escape, the window's close button and a click outside go through reject(); both call finish()
 * first and emit their signal after it, so a receiver finds the dialog already hidden. m_finishing
 * lets the first of these win and makes later ones do nothing. A dialog of the AlsoOutside kind
 * also filters the whole application's events from showEvent() to hideEvent(), which is how it
 * notices clicks elsewhere and holds back other input.
 */
#include "widgets/UpdateDialog.h"

#include "style/Theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int DialogWidth = 440;
constexpr int Margin = 24;
// Longer texts (release notes) scroll inside the dialog.
constexpr int MaxTextHeight = 320;

// The brand colour as a faint wash behind a button: "rgba(r, g, b, alpha)".
QString accentWash(int alpha)
{
    const QColor accent = Theme::accent;
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(accent.red()).arg(accent.green()).arg(accent.blue()).arg(alpha);
}

QString dialogStyleSheet()
{
    return QStringLiteral("UpdateDialog { background: #ffffff; }"
                          "QLabel#title { color: #1d1b20; font-size: 20px; font-weight: 600; }"
                          "QLabel#content, QLabel#progressText { color: #49454f; font-size: 14px; }"
                          "QScrollArea { background: transparent; border: none; }"
                          "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                          "QScrollBar::handle:vertical { background: #d9cfcb; border-radius: 4px; min-height: 24px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"
                          "QPushButton { color: %1; background: transparent; border: none; border-radius: 18px;"
                          "  padding: 8px 16px; font-size: 14px; font-weight: 600; min-height: 20px; }"
                          "QPushButton:hover { background: %2; }"
                          "QPushButton:pressed { background: %3; }"
                          "QPushButton:focus { background: %4; outline: none; }"
                          "QProgressBar { background: #f1e3dd; border: none; border-radius: 3px; max-height: 6px; }"
                          "QProgressBar::chunk { background: %1; border-radius: 3px; }")
        .arg(Theme::accent.name(), accentWash(20), accentWash(40), accentWash(28));
}

// The events kept from the rest of the application. Shortcuts are among them, since a key could
// otherwise still trigger an action of another window; paints, timers and mouse moves pass.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

} // namespace

// CustomizeWindowHint drops the default title bar buttons, so the close button is there only when
// it is asked for, in a dialog that may be dismissed.
UpdateDialog::UpdateDialog(QWidget *parent, const QString &title, const QStringList &buttons, Dismissal dismissal)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | (dismissal == Dismissal::AlsoOutside ? Qt::WindowCloseButtonHint : Qt::WindowType(0)))
    , m_dismissal(dismissal)
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("UpdateDialog"));
    setAccessibleName(title);
    setStyleSheet(dialogStyleSheet());
    setFixedWidth(DialogWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin - 8);
    layout->setSpacing(16);
    // The dialog follows its content's size: when setText() resizes the scroll area, the window
    // grows or shrinks with it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("title"));
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);

    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(8);
    layout->addLayout(m_bodyLayout);

    if (!buttons.isEmpty()) {
        auto *row = new QHBoxLayout;
        // The row reaches 8 pixels into the right margin, which brings the last label, padded by
        // 16, closer to the body's edge.
        row->setContentsMargins(0, 4, -8, 0);
        row->setSpacing(8);
        row->addStretch(1);
        for (const QString &text : buttons) {
            auto *button = new QPushButton(text);
            button->setAccessibleName(text);
            button->setCursor(Qt::PointingHandCursor);
            // An auto-default button would take over Enter as soon as it has the focus; without it
            // the default stays with the last button.
            button->setAutoDefault(false);
            // A button is known by its text, here and in button(), so the texts of one dialog must
            // differ.
            connect(button, &QPushButton::clicked, this, [this, text] { press(text); });
            row->addWidget(button);
            m_buttons.append(button);
        }
        // Enter presses the last button, the one that goes on.
        m_buttons.last()->setDefault(true);
        layout->addLayout(row);
    }
}

UpdateDialog::~UpdateDialog()
{
    // Needed when the dialog is destroyed while shown: the base class's destructor no longer
    // reaches this class's hideEvent().
    if (m_guarding)
        qApp->removeEventFilter(this);
}

void UpdateDialog::setText(const QString &text)
{
    // The label and its scroll area are made on the first call; later calls change only the text
    // and the size.
    if (!m_text) {
        m_text = new QLabel;
        m_text->setObjectName(QStringLiteral("content"));
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_scroll = new QScrollArea;
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidgetResizable(true);
        m_scroll->setWidget(m_text);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_text->setAutoFillBackground(false);
        m_text->setContentsMargins(0, 0, 6, 0);
        setBody(m_scroll);
    }
    m_text->setText(text);
    const int width = DialogWidth - 2 * Margin;
    // The width is 440 - 2 * 24 = 392 pixels. A text 100 high at that width gets an area of 100,
    // one of 900 gets 320 and scrolls.
    const int height = m_text->heightForWidth(width);
    m_scroll->setFixedSize(width, qMin(height, MaxTextHeight));
}

QString UpdateDialog::text() const
{
    return m_text ? m_text->text() : QString();
}

QPushButton *UpdateDialog::button(const QString &text) const
{
    for (QPushButton *button : m_buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void UpdateDialog::present()
{
    // Set before show(), because a change of modality takes no effect on a window already visible.
    // The non-modal kind relies on eventFilter() instead.
    setWindowModality(m_dismissal == Dismissal::ButtonsOnly ? Qt::WindowModal : Qt::NonModal);
    show();
    activateWindow();
    if (!m_buttons.isEmpty())
        m_buttons.last()->setFocus();
}

// Deletion waits for the event loop: press(), reject() and eventFilter() still use the dialog
// after this returns.
void UpdateDialog::finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    hide();
    deleteLater();
}

// QDialog's own reject() is not called, so its rejected() and finished() signals are not sent;
// dismissed() takes their place.
void UpdateDialog::reject()
{
    if (m_dismissal != Dismissal::AlsoOutside || m_finishing)
        return;
    finish();
    Q_EMIT dismissed();
}

void UpdateDialog::setBody(QWidget *body)
{
    body->setMinimumWidth(DialogWidth - 2 * Margin);
    m_bodyLayout->addWidget(body);
}

void UpdateDialog::closeEvent(QCloseEvent *event)
{
    if (m_finishing) {
        event->accept();
        return;
    }
    // Ignored first, so that closing the window never hides it by itself: reject() decides, and a
    // ButtonsOnly dialog stays open.
    event->ignore();
    reject();
}

// A dismissible dialog keeps the rest of the application from input itself (it is not modal in
// the window system's sense, which would swallow the very click outside that closes it).
bool UpdateDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Input outside is swallowed, but only a press or a touch closes the dialog; a key or the
    // wheel has no effect. The closing click is swallowed too, so it does not also press what lies
    // under it.
    if (!m_finishing && isUserInput(event->type()) && isOutside(watched)) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin)
            reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool UpdateDialog::isOutside(QObject *watched) const
{
    // A native window object receives input before the widget inside it. It must pass here, or
    // clicks on the dialog itself would be stopped before their widget is known.
    if (!watched->isWidgetType())
        return false;
    // Popups of the dialog's own widgets (a text's context menu) belong to it.
    for (auto *widget = static_cast<QWidget *>(watched); widget; widget = widget->parentWidget()) {
        // parentWidget() also leads from a popup window to its owner, where isAncestorOf() would
        // stop at the window's border.
        if (widget == this)
            return false;
    }
    return true;
}

void UpdateDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; m_guarding pairs each installation of the filter with
    // one removal.
    if (m_dismissal == Dismissal::AlsoOutside && !m_guarding) {
        qApp->installEventFilter(this);
        m_guarding = true;
    }
}

void UpdateDialog::hideEvent(QHideEvent *event)
{
    if (m_guarding) {
        qApp->removeEventFilter(this);
        m_guarding = false;
    }
    QDialog::hideEvent(event);
}

void UpdateDialog::press(const QString &text)
{
    if (m_finishing)
        return;
    finish();
    Q_EMIT buttonClicked(text);
}
