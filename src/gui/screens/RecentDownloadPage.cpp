#include "screens/RecentDownloadPage.h"

#include "base/DetachedTask.h"
#include "download/DownloadFilter.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"
#include "style/Card.h"
#include "style/Icons.h"
#include "style/Theme.h"
#include "widgets/DownloadRowDelegate.h"
#include "widgets/RowTable.h"
#include "widgets/SearchField.h"
#include "widgets/ThumbnailCache.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

RecentDownloadPage::RecentDownloadPage(DownloadManager *manager, const FileLauncher &files, ThumbnailCache &thumbnails,
                                       std::function<void(const std::optional<QString> &)> onDownloadSelected,
                                       QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_onDownloadSelected(std::move(onDownloadSelected))
    , m_model(new DownloadListModel(manager, this))
    , m_filter(new DownloadFilter(this))
    , m_actions(manager, files, this)
    , m_table(new RowTable)
{
    setObjectName(QStringLiteral("RecentDownloadPage"));

    m_card = new Card(Card::standardRadius);
    m_card->setObjectName(QStringLiteral("downloadsCard"));
    m_table->setObjectName(QStringLiteral("downloadsTable"));
    // Only the header is styled by a sheet: on the card it would put every row's painting through
    // the style sheet machinery too.
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->viewport()->setAutoFillBackground(false);
    m_table->horizontalHeader()->setStyleSheet(Theme::listHeaderSection());
    // The header measures its sections in its own font made bold, whatever the sheet draws them
    // in: given the sheet's font, it loads no other font for that.
    m_table->horizontalHeader()->setFont(Theme::listHeaderFont(m_table->horizontalHeader()->font()));
    m_table->setAccessibleName(QStringLiteral("Downloads"));
    m_table->setRowHeight(DownloadRowDelegate::rowHeight);
    // The rows paint no hover: the pointer moving over the list repaints nothing.
    m_table->setRowHover(false);
    m_table->setKeyboardFrame(RowTable::KeyboardFrame::Square);
    m_filter->setSourceModel(m_model);
    m_table->setModel(m_filter);
    m_table->setItemDelegate(new DownloadRowDelegate(
        thumbnails, [this] { return _selectedId.value_or(QString()); }, m_table));
    // Files takes four parts of the width, the other four columns one part each, but never less
    // than their whole header (nor, for Status, than its longest word).
    m_table->setColumns({.parts = {4, 1, 1, 1, 1},
                         .fill = DownloadListModel::FilesColumn,
                         .wholeHeaders = true,
                         .least = [this](int column) {
                             return column == DownloadListModel::StatusColumn
                                 ? DownloadRowDelegate::statusColumnWidth(m_table->font())
                                 : 0;
                         }});
    // Tab into the list starts on the selected download.
    m_table->setEntryRow([this] { return selectedRow(); });
    connect(m_table, &RowTable::rowTapped, this, [this](int row, int column) {
        const QString id = idOfRow(m_filter->index(row, 0));
        if (id.isEmpty())
            return;
        selectDownload(id);
        if (column == DownloadListModel::ActionColumn) {
            // The menu hangs below the row's dots.
            const QRect cell = m_table->visualRect(m_filter->index(row, column));
            openRowMenu(id, m_table->viewport()->mapToGlobal(cell.bottomLeft()));
        }
    });
    connect(m_table, &RowTable::rowActivated, this, &RecentDownloadPage::activateRow);
    connect(m_table, &RowTable::keyboardMoved, this,
            [this](int row) { selectDownload(idOfRow(m_filter->index(row, 0))); });
    connect(m_table, &RowTable::menuRequested, this, [this](int row, const QPoint &globalPosition) {
        const QString id = idOfRow(m_filter->index(row, 0));
        if (id.isEmpty())
            return;
        selectDownload(id);
        openRowMenu(id, globalPosition);
    });
    connect(m_table, &RowTable::spacePressed, this, &RecentDownloadPage::pauseOrResumeSelected);
    // Delete in the table removes the selected download, like the bin; in the search field it
    // stays a key of the text.
    connect(m_table, &RowTable::deletePressed, this, [this] {
        if (!_selectedId)
            return;
        deleteDownload(*_selectedId);
        selectDownload(std::nullopt);
    });
    // A thumbnail that arrives repaints its squares in the rows on screen, nothing else: pictures
    // arrive one by one, and repainting every row for each of them would redraw all their texts.
    connect(&thumbnails, &ThumbnailCache::thumbnailReady, this, &RecentDownloadPage::showThumbnail);
    // The selection follows its download; a removed download leaves no highlight behind.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { refreshToolButtons(); });
    // The text over an empty table follows the rows shown...
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &RecentDownloadPage::refreshNoMatch);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, &RecentDownloadPage::refreshNoMatch);
    connect(m_filter, &QAbstractItemModel::modelReset, this, &RecentDownloadPage::refreshNoMatch);
    // ... and so does the list itself, whose new rows the filter may hide.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &RecentDownloadPage::refreshNoMatch);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &RecentDownloadPage::refreshNoMatch);
    connect(m_model, &QAbstractItemModel::modelReset, this, &RecentDownloadPage::refreshNoMatch);

    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(Theme::cardMargins);
    cardLayout->addWidget(m_table);

    // The words lie over the whole list, in a layout of its own that constrains nothing.
    m_noMatch = new QLabel;
    auto *over = new QVBoxLayout(m_table->viewport());
    over->setSizeConstraint(QLayout::SetNoConstraint);
    over->setContentsMargins(0, 0, 0, 0);
    over->addWidget(m_noMatch);
    m_noMatch->setObjectName(QStringLiteral("noMatchLabel"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(Theme::inkSoft.name()));
    m_noMatch->setWordWrap(true);
    m_noMatch->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, Theme::gap, 0, 0);
    layout->setSpacing(Theme::gap);
    layout->addWidget(_buildSecondBar());
    layout->addWidget(m_card);
    layout->addStretch(1);
    refreshToolButtons();
    refreshNoMatch();
}

QWidget *RecentDownloadPage::_buildSecondBar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_search = makeSearchField(bar);
    m_search->setAccessibleName(QStringLiteral("Search downloads"));
    // A clear button of our own drawing, shown while there is text: the line edit's own would load
    // the desktop's icon theme at start for its picture (a megabyte and more).
    QAction *clear = m_search->addAction(
        Icons::tintedIcon(QStringLiteral("assets/icons/clear.svg"), Theme::iconQuiet, QSize(16, 16)),
        QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("clearSearch"));
    clear->setText(QStringLiteral("Clear search"));
    clear->setToolTip(QStringLiteral("Clear search"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, m_search, &QLineEdit::clear);
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        clear->setVisible(!text.isEmpty());
        m_filter->setSearchText(text);
        filterChanged();
    });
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
                                  deleteDownload(id);
                                  selectDownload(std::nullopt);
                              });
    for (QToolButton *tool : std::as_const(m_tools))
        row->addWidget(tool);
    row->addSpacing(16 - row->spacing());
    // The status menu: one kind at a time, "All" shows every row.
    m_filterMenu = new QMenu(this);
    m_filterMenu->setObjectName(QStringLiteral("filterMenu"));
    m_filterMenu->setAccessibleName(QStringLiteral("Show downloads"));
    Theme::setUpMenu(m_filterMenu);
    auto *kinds = new QActionGroup(m_filterMenu);
    for (const DownloadFilter::Kind kind : DownloadFilter::kinds()) {
        QAction *action = m_filterMenu->addAction(DownloadFilter::kindName(kind));
        action->setCheckable(true);
        action->setChecked(kind == DownloadFilter::Kind::All);
        kinds->addAction(action);
        connect(action, &QAction::triggered, this, [this, kind] {
            m_filter->setKind(kind);
            filterChanged();
        });
    }
    QToolButton *filterButton = _buildToolFilterIcon([this] {
        QToolButton *button = toolButton(QStringLiteral("Filter"));
        m_filterMenu->popup(
            button->mapToGlobal(QPoint(button->width() - m_filterMenu->sizeHint().width(), button->height())));
    });
    row->addWidget(filterButton);
    return bar;
}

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

QToolButton *RecentDownloadPage::toolButton(const QString &name) const
{
    for (QToolButton *tool : m_tools) {
        if (tool->accessibleName() == name)
            return tool;
    }
    return nullptr;
}

void RecentDownloadPage::refreshToolButtons()
{
    for (QToolButton *tool : std::as_const(m_tools)) {
        if (tool->accessibleName() != QLatin1String("Filter"))
            tool->setEnabled(_selectedId.has_value());
    }
}

void RecentDownloadPage::downloadVideo(const QString &url)
{
    startDetached(m_manager->addDownload(url), QStringLiteral("Adding a download"));
}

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
    m_actions.remove(id);
}

void RecentDownloadPage::openRowMenu(const QString &id, const QPoint &globalPos)
{
    if (m_manager->indexOf(id) < 0)
        return;
    if (m_rowMenu)
        m_rowMenu->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAccessibleName(QStringLiteral("Download actions"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Theme::setUpMenu(menu);
    m_actions.fillMenu(menu, id, [this, id] {
        if (_selectedId == id)
            selectDownload(std::nullopt);
    });
    m_rowMenu = menu;
    menu->popup(globalPos);
}

QMenu *RecentDownloadPage::rowMenu() const
{
    return m_rowMenu.data();
}

QString RecentDownloadPage::idOfRow(const QModelIndex &index) const
{
    return index.isValid() ? index.data(DownloadListModel::IdRole).toString() : QString();
}

void RecentDownloadPage::filterChanged()
{
    // A download hidden by the filter is no longer the one the tool buttons act on.
    if (_selectedId) {
        const int row = m_model->rowOf(*_selectedId);
        if (row < 0 || !m_filter->mapFromSource(m_model->index(row, 0)).isValid())
            selectDownload(std::nullopt);
    }
    if (QToolButton *button = toolButton(QStringLiteral("Filter"))) {
        const bool byKind = m_filter->kind() != DownloadFilter::Kind::All;
        button->setToolTip(byKind ? QStringLiteral("Filter: ") + DownloadFilter::kindName(m_filter->kind())
                                  : QStringLiteral("Filter"));
        button->setAccessibleDescription(byKind ? DownloadFilter::kindName(m_filter->kind()) : QString());
        // The funnel takes the accent colour while it hides rows.
        button->setIcon(Icons::tintedIcon(QStringLiteral("assets/icons/filters.svg"),
                                          byKind ? Theme::accent : Theme::toolIcon, Theme::toolIconSize));
    }
    refreshNoMatch();
}

void RecentDownloadPage::refreshNoMatch()
{
    QString text;
    if (m_model->rowCount() == 0)
        text = QLatin1String(emptyListText);
    else if (m_filter->isFiltering() && m_filter->rowCount() == 0)
        text = QLatin1String(noMatchText);
    if (!text.isEmpty()) {
        m_noMatch->setText(text);
        m_noMatch->setAccessibleName(text);
    }
    m_noMatch->setVisible(!text.isEmpty());
}

int RecentDownloadPage::selectedRow() const
{
    const int row = _selectedId ? m_model->rowOf(*_selectedId) : -1;
    return row < 0 ? -1 : m_filter->mapFromSource(m_model->index(row, 0)).row();
}

void RecentDownloadPage::activateRow(int row, int column)
{
    const QModelIndex index = m_filter->index(row, DownloadListModel::FilesColumn);
    const QString id = idOfRow(index);
    if (id.isEmpty())
        return;
    selectDownload(id);
    if (column != DownloadListModel::ActionColumn
        && index.data(DownloadListModel::StatusKindRole).toInt() == static_cast<int>(DownloadStatus::Completed))
        m_actions.open(id);
}

void RecentDownloadPage::pauseOrResumeSelected()
{
    if (!_selectedId)
        return;
    const int row = m_model->rowOf(*_selectedId);
    if (row < 0)
        return;
    // The same reading of a status as the status menu's.
    switch (DownloadFilter::kindOf(
        static_cast<DownloadStatus>(m_model->index(row, 0).data(DownloadListModel::StatusKindRole).toInt()))) {
    case DownloadFilter::Kind::Completed:
    case DownloadFilter::Kind::All:
        return;
    case DownloadFilter::Kind::Downloading:
        pauseDownload(*_selectedId);
        return;
    case DownloadFilter::Kind::Failed:
    case DownloadFilter::Kind::Paused:
    case DownloadFilter::Kind::Cancelled:
        resumeDownload(*_selectedId);
        return;
    }
}

QString RecentDownloadPage::keyboardRowId() const
{
    const int row = m_table->keyboardRow();
    return row < 0 ? QString() : idOfRow(m_filter->index(row, 0));
}

void RecentDownloadPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *top = window();
    m_search->setFixedWidth(qMax(160, static_cast<int>(top->width() * 0.3)));
    m_card->setFixedHeight(qMax(240, static_cast<int>(top->height() * 0.7)));
}

void RecentDownloadPage::showThumbnail(const QString &url)
{
    QWidget *viewport = m_table->viewport();
    const int first = m_table->rowAt(0);
    if (first < 0)
        return;
    const int below = m_table->rowAt(viewport->height() - 1);
    const int last = below < 0 ? m_filter->rowCount() - 1 : below;
    for (int row = first; row <= last; ++row) {
        const QModelIndex files = m_filter->index(row, DownloadListModel::FilesColumn);
        if (files.data(DownloadListModel::ThumbnailRole).toString() == url)
            viewport->update(DownloadRowDelegate::pictureRect(m_table->visualRect(files)));
    }
}
