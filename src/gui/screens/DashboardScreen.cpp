#include "screens/DashboardScreen.h"

#include "base/AppSettings.h"
#include "base/Console.h"
#include "base/DetachedTask.h"
#include "download/DownloadManager.h"
#include "download/WebAddress.h"
#include "screens/AboutDialog.h"
#include "screens/AllFilesScreen.h"
#include "screens/AudioFilesScreen.h"
#include "screens/PlaylistFoldersScreen.h"
#include "screens/RecentDownloadPage.h"
#include "screens/SettingsDialog.h"
#include "screens/VideoFilesScreen.h"
#include "services/AppContext.h"
#include "services/ToolUpdates.h"
#include "style/Card.h"
#include "style/Icons.h"
#include "style/Theme.h"
#include "widgets/AnimatedPicture.h"
#include "widgets/DownloadBar.h"
#include "widgets/Logo.h"
#include "widgets/SidebarEntry.h"
#include "widgets/utils.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The sidebar's card, under the entries.
constexpr int sidebarCardRadius = 16;

void fillWith(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The sidebar's background with its line along the right edge.
class SidebarPanel : public QWidget
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Theme::canvas);
        painter.fillRect(QRect(width() - 1, 0, 1, height()), QColor(0xED, 0xF0, 0xF4));
    }
};

// The widgets under `area` that Tab stops at now (enabled and shown), in the order of the focus chain.
QList<QWidget *> tabStops(QWidget *area)
{
    QList<QWidget *> stops;
    QWidget *widget = area;
    do {
        if (widget != area && area->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus)
            && !widget->focusProxy() && widget->isEnabled() && widget->isVisibleTo(area))
            stops << widget;
        widget = widget->nextInFocusChain();
    } while (widget && widget != area);
    return stops;
}

} // namespace

DashboardScreen::DashboardScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , _sidebarItems{{QStringLiteral("Recents"), QStringLiteral("assets/icons/recent_download.svg")},
                    {QStringLiteral("All Files"), QStringLiteral("assets/icons/all_files.svg")},
                    {QStringLiteral("Audio"), QStringLiteral("assets/icons/audio.svg")},
                    {QStringLiteral("Video"), QStringLiteral("assets/icons/video.svg")},
                    {QStringLiteral("Playlist"), QStringLiteral("assets/icons/playlist.svg")}}
    , m_manager(&context.engine())
{
    setObjectName(QStringLiteral("DashboardScreen"));
    // Plain backgrounds are filled from the palette: a style sheet here would put every widget of
    // the window through the style sheet machinery, which costs time at start and at each paint.
    fillWith(this, Theme::canvas);

    // The context's services show their messages here; neither the update check nor the bar's
    // stored values are waited for.
    context.attachWindow(this);

    // A pasted address reaches the engine whatever screen is shown.
    m_bar = new DownloadBar([this](const QString &url) { addAddress(url); }, context.pickFolder());
    m_bar->_loadPrefs();
    connect(m_manager, &DownloadManager::lookupsChanged, m_bar, &DownloadBar::setLookups);
    // What ends a request without a row to show it is said in the window, after what the request
    // itself said ("Url Pasted from Clipboard").
    connect(
        m_manager, &DownloadManager::requestFailed, this,
        [this](const QString &message) { showMessage(this, message); }, Qt::QueuedConnection);
    connect(m_bar, &DownloadBar::settingsRequested, this, &DashboardScreen::openSettings);
    connect(m_bar, &DownloadBar::profileRequested, this, &DashboardScreen::openAbout);

    _screens.insert(QStringLiteral("Recents"), [this]() -> QWidget * {
        auto *page = new RecentDownloadPage(m_manager, m_context.files(), m_context.thumbnails(),
                                            [this](const std::optional<QString> &id) { updateSelectedDownload(id); });
        m_recentPage = page;
        return page;
    });

    _screens.insert(QStringLiteral("All Files"), [this] { return new AllFilesScreen(m_context.files()); });
    _screens.insert(QStringLiteral("Audio"), [this] { return new AudioFilesScreen(m_context.files()); });
    _screens.insert(QStringLiteral("Video"), [this] { return new VideoFilesScreen(m_context.files()); });
    _screens.insert(QStringLiteral("Playlist"), [this] { return new PlaylistFoldersScreen(m_context.files()); });

    m_content = new QWidget;
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);
    column->addWidget(m_bar);
    column->addWidget(m_content, 1);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_buildSidebar());
    row->addLayout(column, 1);

    setAcceptDrops(true);
    auto *paste = new QShortcut(QKeySequence::Paste, this);
    connect(paste, &QShortcut::activated, m_bar, &DownloadBar::_setupAutoPaste);
    // Alt+1 ... Alt+5 choose the sidebar's entries; Ctrl+F goes to the screen's search field.
    for (int i = 0; i < _sidebarItems.size(); ++i) {
        auto *choose = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)), this);
        connect(choose, &QShortcut::activated, this, [this, title = _sidebarItems.at(i).title] {
            selectItem(title);
            // The keyboard goes on in the screen chosen.
            if (const QList<QWidget *> stops = m_current ? tabStops(m_current) : QList<QWidget *>(); !stops.isEmpty())
                stops.first()->setFocus(Qt::ShortcutFocusReason);
        });
    }
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        if (auto *search = m_current ? m_current->findChild<QLineEdit *>(QStringLiteral("searchField")) : nullptr) {
            search->setFocus(Qt::ShortcutFocusReason);
            search->selectAll();
        }
    });

    // The history, read on another core since the window began, is waited for only once the rest
    // of the window is built: the list is the first part that shows it.
    m_manager->loadDownloadHistory();
    showSelectedScreen();
}

QWidget *DashboardScreen::_buildSidebar()
{
    auto *sidebar = new SidebarPanel;
    m_sidebar = sidebar;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(260);
    auto *layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    layout->addWidget(new Logo);
    layout->addSpacing(8);

    auto *list = new QWidget;
    auto *entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(4);
    for (const SidebarItem &item : std::as_const(_sidebarItems)) {
        auto *entry = new SidebarEntry(item.title, item.iconPath);
        connect(entry, &SidebarEntry::clicked, this, [this, title = item.title] { selectItem(title); });
        entries->addWidget(entry);
        m_entries << entry;
    }
    entries->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab stops at the entries, not at the area that scrolls them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The entries stand on the sidebar's own background.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    auto *card = new Card(sidebarCardRadius);
    card->setObjectName(QStringLiteral("quorCard"));
    card->setFixedWidth(220 + 2 * Card::shadowMargin);
    card->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; border-radius: 10px; padding: 9px 12px; "
            "font-weight: 600; }"
            // Room for the picture before the text: its width and the gap.
            "QPushButton#buyButton { padding-left: %3px; }"
            "QPushButton:focus { border: 2px solid %2; }")
            .arg(Theme::accent.name(), Theme::ink.name())
            .arg(12 + 25 + AnimatedIconButton::pictureGap));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(12);
    // The card is white under the picture: it repaints only itself, frame after frame.
    auto *picture = new AnimatedPicture(Icons::resourcePath(QStringLiteral("assets/images/quor_logo.gif")),
                                        QSize(100, 100), Qt::white, card);
    picture->setObjectName(QStringLiteral("cardPicture"));
    cardLayout->addWidget(picture, 0, Qt::AlignHCenter);
    // Its picture repaints alone too: it is drawn on the button's accent colour.
    auto *buy = new AnimatedIconButton(QStringLiteral("Buy Me Quors"),
                                       Icons::resourcePath(QStringLiteral("assets/images/buy_me_quors.gif")),
                                       QSize(25, 25), Theme::accent);
    buy->setAccessibleName(QStringLiteral("Buy Me Quors"));
    buy->setCursor(Qt::PointingHandCursor);
    buy->setObjectName(QStringLiteral("buyButton"));
    connect(buy, &QPushButton::clicked, this, &DashboardScreen::openSupportPage);
    cardLayout->addWidget(buy);
    layout->addWidget(card, 0, Qt::AlignHCenter);
    return sidebar;
}

ToolUpdates *DashboardScreen::toolUpdates() const
{
    return m_context.toolUpdates();
}

SettingsDialog *DashboardScreen::settingsDialog() const
{
    return m_settings.data();
}

AboutDialog *DashboardScreen::aboutDialog() const
{
    return m_about.data();
}

void DashboardScreen::openSettings()
{
    if (m_settings) {
        m_settings->raise();
        m_settings->activateWindow();
        return;
    }
    auto *dialog = new SettingsDialog(toolUpdates() ? toolUpdates()->updater() : nullptr, m_context.pickFolder(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The bar reads the store again, so "Save To" names the folder just chosen.
    connect(dialog, &QDialog::accepted, m_bar, &DownloadBar::_loadPrefs);
    m_settings = dialog;
    dialog->open();
}

void DashboardScreen::openAbout()
{
    if (m_about) {
        m_about->raise();
        m_about->activateWindow();
        return;
    }
    auto *dialog = new AboutDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_about = dialog;
    dialog->open();
}

void DashboardScreen::openSupportPage()
{
    // Only a web page: any other scheme (a file, a program's own) is never handed to the desktop.
    const QUrl page(AppSettings::supportUrl(), QUrl::StrictMode);
    const QString scheme = page.scheme().toLower();
    const bool web = page.isValid() && !page.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
    if (!web) {
        openAbout();
        return;
    }
    if (!m_context.files().openUrl(page))
        consoleLine(QStringLiteral("Could not open the support page ") + page.toString());
}

SidebarEntry *DashboardScreen::sidebarEntry(const QString &title) const
{
    for (SidebarEntry *entry : m_entries) {
        if (entry->title() == title)
            return entry;
    }
    return nullptr;
}

void DashboardScreen::selectItem(const QString &title)
{
    if (title == _selectedItem)
        return;
    _selectedItem = title;
    showSelectedScreen();
}

void DashboardScreen::showSelectedScreen()
{
    for (SidebarEntry *entry : std::as_const(m_entries))
        entry->setSelected(entry->title() == _selectedItem);

    // Only the selected screen is part of the window; leaving a screen discards it.
    m_recentPage = nullptr;
    if (m_current) {
        m_current->hide();
        m_current->deleteLater();
    }
    QWidget *screen = nullptr;
    const auto factory = _screens.constFind(_selectedItem);
    if (factory != _screens.cend() && *factory) {
        screen = (*factory)();
    } else {
        auto *missing = new QLabel(QStringLiteral("Content not found! - !!QUOR!!"));
        missing->setAlignment(Qt::AlignCenter);
        missing->setStyleSheet(QStringLiteral("color: grey; font-size: 18px;"));
        screen = missing;
    }
    m_content->layout()->addWidget(screen);
    m_current = screen;
}

bool DashboardScreen::focusNextPrevChild(bool next)
{
    // As a page is read: the bar, the screen (its search field, its tool buttons, its list), then
    // the sidebar, whose entries Alt+1 ... Alt+5 also reach. Asked at each key, so the rows a
    // screen adds later take their place too.
    QList<QWidget *> order = tabStops(m_bar);
    if (m_current)
        order += tabStops(m_current);
    order += tabStops(m_sidebar);
    const qsizetype at = order.indexOf(QApplication::focusWidget());
    if (at < 0)
        return QWidget::focusNextPrevChild(next);
    const qsizetype count = order.size();
    order.at((at + (next ? 1 : count - 1)) % count)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void DashboardScreen::addAddress(const QString &url)
{
    // The choices of this moment are the download's, also when it is added after the question.
    const DownloadPrefs choices = m_bar->choices();
    const auto add = [this, url, choices] {
        startDetached(m_manager->addDownload(url, choices), QStringLiteral("Adding a download"));
    };
    if (!m_manager->isListed(url, choices.downloadType, choices.downloadFormat)) {
        add();
        return;
    }
    // The same address as the same type and format is most often a second paste by mistake.
    if (m_duplicateQuestion)
        m_duplicateQuestion->close();
    auto *question = new QMessageBox(QMessageBox::Question, QStringLiteral("Video Downloader"),
                                     QStringLiteral("Already in the list. Download again?"),
                                     QMessageBox::Yes | QMessageBox::No, this);
    question->setDefaultButton(QMessageBox::No);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    connect(question, &QMessageBox::finished, this, [add](int answer) {
        if (answer == QMessageBox::Yes)
            add();
    });
    m_duplicateQuestion = question;
    question->open();
}

QMessageBox *DashboardScreen::duplicateQuestion() const
{
    return m_duplicateQuestion.data();
}

void DashboardScreen::updateSelectedDownload(const std::optional<QString> &id)
{
    _selectedDownloadId = id;
    consoleLine(id.value_or(QStringLiteral("null")));
    update();
}

namespace {

// The web address a drag carries: its first URL, or else its text; empty when it is no web
// address (a file, say).
QString droppedAddress(const QMimeData *data)
{
    if (!data)
        return {};
    QString address;
    if (data->hasUrls() && !data->urls().isEmpty())
        address = data->urls().first().toString(QUrl::FullyEncoded);
    else if (data->hasText())
        address = data->text().trimmed();
    return isWebAddress(address) ? address : QString();
}

} // namespace

void DashboardScreen::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedAddress(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void DashboardScreen::dropEvent(QDropEvent *event)
{
    const QString address = droppedAddress(event->mimeData());
    if (address.isEmpty())
        return;
    event->acceptProposedAction();
    m_bar->takeAddress(address, QStringLiteral("Link added"));
}
