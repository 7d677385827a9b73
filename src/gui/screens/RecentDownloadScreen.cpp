/*
 * Shows a DownloadManager's downloads in a table and passes the user's commands on to that
 * manager. The table view keeps no selection of its own: the chosen download lives in _selectedId
 * as an id, so it does not depend on row numbers. A tap goes through selectDownload(), which
 * stores the id, sets the tool buttons, repaints the rows and tells the owner through the
 * callback. Pause, Resume, Stop and Delete read that id when they are clicked. Sizes are worked
 * out in code: resizeEvent() follows the window, and an event filter on the table's viewport
 * divides its width among the columns.
 */
#include "RecentDownloadScreen.h"

#include "app/Theme.h"
#include "base/DetachedTask.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"
#include "widgets/Card.h"
#include "widgets/DownloadRowDelegate.h"
#include "widgets/Icons.h"
#include "widgets/SearchField.h"
#include "widgets/ThumbnailCache.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

RecentDownloadPage::RecentDownloadPage(DownloadManager *manager,
                                       std::function<void(const std::optional<QString> &)> onDownloadSelected,
                                       QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_onDownloadSelected(std::move(onDownloadSelected))
    , m_model(new DownloadListModel(manager, this))
    , m_table(new QTableView)
{
    setObjectName(QStringLiteral("RecentDownloadPage"));

    m_card = new Card(12);
    m_card->setObjectName(QStringLiteral("downloadsCard"));
    m_table->setObjectName(QStringLiteral("downloadsTable"));
    // Only the header is styled by a sheet: on the card it would put every row's painting through
    // the style sheet machinery too.
    m_table->setFrameShape(QFrame::NoFrame);
    // Left unfilled, the viewport lets the card behind it show through between and under the rows.
    m_table->viewport()->setAutoFillBackground(false);
    m_table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: white; border: none; border-bottom: 1px solid %1; "
                       "padding: 10px 12px; font-weight: bold; color: %2; }")
            .arg(Theme::line.name(), Theme::ink.name()));
    m_table->setAccessibleName(QStringLiteral("Downloads"));
    m_table->setModel(m_model);
    // The delegate asks for the selected id as it paints, so a change of selection needs a repaint
    // and no change to the model. With nothing selected it gets a null string.
    m_table->setItemDelegate(new DownloadRowDelegate([this] { return _selectedId.value_or(QString()); }, m_table));
    // Turned off so that the view's own highlight cannot disagree with _selectedId.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setMouseTracking(false);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The column widths add up to the viewport's width (see layoutColumns()), so there is nothing
    // to scroll to sideways.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->verticalHeader()->hide();
    // Fixed rows take the default size set below and are not measured by their contents, so the
    // delegate must draw within rowHeight.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(DownloadRowDelegate::rowHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setAccessibleName(QStringLiteral("Columns"));
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setSectionsClickable(false);
    // The viewport can change width while the page does not, for example when the vertical scroll
    // bar appears, so the columns follow the viewport and not resizeEvent().
    m_table->viewport()->installEventFilter(this);
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == DownloadListModel::ActionColumn)
            return; // the "more" button has no actions yet
        selectDownload(m_model->idAt(index.row()));
    });
    // Activation, such as Enter or a double-click, selects just as a tap does and leaves the
    // action column out in the same way.
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.column() != DownloadListModel::ActionColumn)
            selectDownload(m_model->idAt(index.row()));
    });
    // A thumbnail that arrives repaints the rows on screen; nothing else is recomputed.
    connect(&ThumbnailCache::instance(), &ThumbnailCache::thumbnailReady, m_table->viewport(),
            qOverload<>(&QWidget::update));
    // The selection follows its download; a removed download leaves no highlight behind.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { refreshToolButtons(); });

    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(12, 6, 12, 12);
    cardLayout->addWidget(m_table);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(_buildSecondBar());
    layout->addWidget(m_card);
    // The card has a fixed height, so this stretch takes the space left below it and keeps the bar
    // and card at the top.
    layout->addStretch(1);
    // Has to follow _buildSecondBar(), which fills m_tools. Nothing is selected yet, so the four
    // download buttons start disabled.
    refreshToolButtons();
}

// Creates m_search and fills m_tools. resizeEvent() uses m_search without a null check, so the
// constructor must call this before the page can be resized.
QWidget *RecentDownloadPage::_buildSecondBar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_search = makeSearchField();
    row->addWidget(m_search);
    row->addStretch(1);

    m_tools << _buildToolIcon(QStringLiteral("Pause"), QStringLiteral("assets/icons/pause.svg"),
                              [this](const QString &id) { pauseDownload(id); })
            << _buildToolIcon(QStringLiteral("Resume"), QStringLiteral("assets/icons/resume.svg"),
                              [this](const QString &id) { resumeDownload(id); })
            << _buildToolIcon(QStringLiteral("Stop"), QStringLiteral("assets/icons/stop.svg"),
                              [this](const QString &id) { cancelDownload(id); })
            << _buildToolIcon(QStringLiteral("Delete"), QStringLiteral("assets/icons/delete.svg"),
                              [this](const QString &id) {
                                  // Here id refers to the string held inside _selectedId. Clearing
                                  // the selection destroys that string, so the deletion has to be
                                  // requested first.
                                  deleteDownload(id);
                                  selectDownload(std::nullopt);
                              });
    // Runs before the filter button exists, because _buildToolFilterIcon() appends its button to
    // m_tools itself. Built earlier, it would be placed here among the others, ahead of the gap.
    for (QToolButton *tool : std::as_const(m_tools))
        row->addWidget(tool);
    // The layout already puts its spacing of 8 between neighbours, so 16 - 8 = 8 more gives a gap
    // of 16 before the filter button.
    row->addSpacing(16 - row->spacing());
    row->addWidget(_buildToolFilterIcon([] {}));
    return bar;
}

// The action receives the id selected at the time of the click, not one fixed when the button is
// built. The name also serves as a key: toolButton() and refreshToolButtons() tell the buttons
// apart by their accessible names.
QToolButton *RecentDownloadPage::_buildToolIcon(const QString &name, const QString &iconPath,
                                                std::function<void(const QString &)> action)
{
    auto *button = new QToolButton;
    Theme::setUpToolButton(button, Theme::makeToolIcon(iconPath), name);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, [this, action = std::move(action)] {
        // Enabled exactly while a download is selected; checked again at the tap.
        if (_selectedId)
            action(*_selectedId);
    });
    return button;
}

QToolButton *RecentDownloadPage::_buildToolFilterIcon(std::function<void()> action)
{
    auto *button = new QToolButton;
    Theme::setUpToolButton(
        button, Icons::tintedIcon(QStringLiteral("assets/icons/filters.svg"), Theme::toolIcon, Theme::toolIconSize),
        QStringLiteral("Filter"));
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    m_tools << button;
    return button;
}

// The match is exact and case-sensitive, and an unknown name gives nullptr, which callers have to
// expect.
QToolButton *RecentDownloadPage::toolButton(const QString &name) const
{
    for (QToolButton *tool : m_tools) {
        if (tool->accessibleName() == name)
            return tool;
    }
    return nullptr;
}

// The filter button does not act on a download, so its state is left alone here.
void RecentDownloadPage::refreshToolButtons()
{
    for (QToolButton *tool : std::as_const(m_tools)) {
        if (tool->accessibleName() != QLatin1String("Filter"))
            tool->setEnabled(_selectedId.has_value());
    }
}

// The work is handed to startDetached(), so this returns without its result. Resuming and deleting
// go the same way, while pausing and cancelling are plain calls to the manager.
void RecentDownloadPage::downloadVideo(const QString &url)
{
    startDetached(m_manager->addDownload(url), QStringLiteral("Adding a download"));
}

// Passing nullopt clears the selection. The callback comes last, so an owner that asks for
// selectedId() from inside it already gets the new value, and it also runs when the selection is
// cleared or the same id is chosen again.
void RecentDownloadPage::selectDownload(const std::optional<QString> &id)
{
    _selectedId = id;
    refreshToolButtons();
    m_table->viewport()->update();
    if (m_onDownloadSelected)
        m_onDownloadSelected(id);
}

void RecentDownloadPage::pauseDownload(const QString &id)
{
    m_manager->pauseDownload(id);
}

void RecentDownloadPage::resumeDownload(const QString &id)
{
    startDetached(m_manager->resumeDownload(id), QStringLiteral("Resume"));
}

void RecentDownloadPage::cancelDownload(const QString &id)
{
    m_manager->cancelDownload(id);
}

void RecentDownloadPage::deleteDownload(const QString &id)
{
    startDetached(m_manager->deleteDownload(id), QStringLiteral("Delete"));
}

void RecentDownloadPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *top = window();
    // Measured against the top-level window, not this page, with a lower limit: a window 1000 wide
    // gives a field of 300, while one 400 wide would give 120 and so gets 160.
    m_search->setFixedWidth(qMax(160, static_cast<int>(top->width() * 0.3)));
    // The same rule for the height: a window 1000 high gives a card of 700, and one 300 high would
    // give 210 and so gets 240.
    m_card->setFixedHeight(qMax(240, static_cast<int>(top->height() * 0.7)));
}

// Acts on the resize and then passes the event on, so the table still handles it as usual.
bool RecentDownloadPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        layoutColumns();
    return QWidget::eventFilter(watched, event);
}

void RecentDownloadPage::layoutColumns()
{
    // Files takes four parts of the width, the other four columns one part each.
    const int width = m_table->viewport()->width();
    // Integer division drops a remainder, which the Files column takes up: at a width of 805 a
    // part is 100 and Files gets 805 - 400 = 405, so the columns fill the viewport exactly.
    const int part = width / 8;
    m_table->setColumnWidth(DownloadListModel::FilesColumn, width - 4 * part);
    for (int column = DownloadListModel::DurationColumn; column < DownloadListModel::ColumnCount; ++column)
        m_table->setColumnWidth(column, part);
}
