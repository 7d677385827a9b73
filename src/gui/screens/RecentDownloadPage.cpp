#include "RecentDownloadPage.h"

#include "app/FileLauncher.h"
#include "app/Theme.h"
#include "app/utils.h"
#include "base/DetachedTask.h"
#include "download/DownloadFilter.h"
#include "download/DownloadListModel.h"
#include "download/DownloadManager.h"
#include "download/RunPlan.h"
#include "widgets/Card.h"
#include "widgets/DownloadRowDelegate.h"
#include "widgets/Icons.h"
#include "widgets/ListHeader.h"
#include "widgets/SearchField.h"
#include "widgets/ThumbnailCache.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

RecentDownloadPage::RecentDownloadPage(DownloadManager *manager,
                                       std::function<void(const std::optional<QString> &)> onDownloadSelected,
                                       QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_onDownloadSelected(std::move(onDownloadSelected))
    , m_model(new DownloadListModel(manager, this))
    , m_filter(new DownloadFilter(this))
    , m_table(new QTableView)
{
    setObjectName(QStringLiteral("RecentDownloadPage"));

    m_card = new Card(Card::standardRadius);
    m_card->setObjectName(QStringLiteral("downloadsCard"));
    m_table->setObjectName(QStringLiteral("downloadsTable"));
    // Only the header is styled by a sheet: on the card it would put every row's painting through
    // the style sheet machinery too.
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->viewport()->setAutoFillBackground(false);
    m_table->setHorizontalHeader(new ListHeader(m_table));
    m_table->horizontalHeader()->setStyleSheet(Theme::listHeaderSection());
    // The header measures its sections in its own font made bold, whatever the sheet draws them
    // in: given the sheet's font, it loads no other font for that.
    m_table->horizontalHeader()->setFont(Theme::listHeaderFont(m_table->horizontalHeader()->font()));
    m_table->setAccessibleName(QStringLiteral("Downloads"));
    // The headers are set up before the model comes: a vertical header still shown would measure
    // every row's number for its width when the model is set.
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(DownloadRowDelegate::rowHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_filter->setSourceModel(m_model);
    m_table->setModel(m_filter);
    m_table->setItemDelegate(new DownloadRowDelegate([this] { return _selectedId.value_or(QString()); },
                                                     [this] { return keyboardRowId(); }, m_table));
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // Tab leaves the list (the arrows move in it).
    m_table->setTabKeyNavigation(false);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setMouseTracking(false);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->horizontalHeader()->setAccessibleName(QStringLiteral("Columns"));
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->viewport()->installEventFilter(this);
    // The menu key opens the menu of the current row.
    m_table->installEventFilter(this);
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        const QString id = idOfRow(index);
        if (id.isEmpty())
            return;
        selectDownload(id);
        if (index.column() == DownloadListModel::ActionColumn) {
            // The menu hangs below the row's dots.
            const QRect cell = m_table->visualRect(index);
            openRowMenu(id, m_table->viewport()->mapToGlobal(cell.bottomLeft()));
        }
    });
    // A double-click, or Enter, on a completed row opens its file; on any row it selects it.
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex &index) {
        const QString id = idOfRow(index);
        if (id.isEmpty())
            return;
        selectDownload(id);
        if (index.column() != DownloadListModel::ActionColumn
            && index.data(DownloadListModel::StatusRole).toString() == QLatin1String("Completed"))
            openDownload(id);
    });
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QString id = idOfRow(m_table->indexAt(pos));
        if (id.isEmpty())
            return;
        selectDownload(id);
        openRowMenu(id, m_table->viewport()->mapToGlobal(pos));
    });
    // Space in the table pauses or resumes the selected download.
    auto *pauseOrResume = new QShortcut(Qt::Key_Space, m_table, nullptr, nullptr, Qt::WidgetShortcut);
    connect(pauseOrResume, &QShortcut::activated, this, &RecentDownloadPage::pauseOrResumeSelected);
    // Delete in the table removes the selected download, like the bin; in the search field it
    // stays a key of the text.
    auto *remove = new QShortcut(QKeySequence::Delete, m_table, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] {
        if (!_selectedId)
            return;
        deleteDownload(*_selectedId);
        selectDownload(std::nullopt);
    });
    // A thumbnail that arrives repaints its squares in the rows on screen, nothing else: pictures
    // arrive one by one, and repainting every row for each of them would redraw all their texts.
    connect(&ThumbnailCache::instance(), &ThumbnailCache::thumbnailReady, this, &RecentDownloadPage::showThumbnail);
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

    m_noMatch = new QLabel(m_table->viewport());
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
    startDetached(m_manager->deleteDownload(id), QStringLiteral("Delete"));
}

void RecentDownloadPage::retryDownload(const QString &id)
{
    startDetached(m_manager->resumeDownload(id), QStringLiteral("Retry"));
}

namespace {

// The finished file of a download, when it is still where the download put it.
QString finishedFile(const DownloadManager *manager, const QString &id)
{
    const int index = manager->indexOf(id);
    if (index < 0)
        return {};
    const QString path = manager->downloads().at(index).text(u"filePath");
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

// The address a download came from, or empty.
QString sourceOf(const DownloadManager *manager, const QString &id)
{
    const int index = manager->indexOf(id);
    if (index < 0)
        return {};
    const DownloadEntry &entry = manager->downloads().at(index);
    return RunPlan::sourceAddress(entry.text(u"url"), entry.text(u"videoId"));
}

} // namespace

void RecentDownloadPage::openDownload(const QString &id)
{
    const QString path = finishedFile(m_manager, id);
    if (path.isEmpty()) {
        showMessage(this, QStringLiteral("The file is no longer there"));
        return;
    }
    if (!FileLauncher::openFile(path))
        showMessage(this, QStringLiteral("No program could open the file"));
}

void RecentDownloadPage::showDownloadInFolder(const QString &id)
{
    const QString path = finishedFile(m_manager, id);
    if (path.isEmpty()) {
        showMessage(this, QStringLiteral("The file is no longer there"));
        return;
    }
    if (FileLauncher::showInFolder)
        FileLauncher::showInFolder(path);
}

void RecentDownloadPage::copyDownloadLink(const QString &id)
{
    const QString address = sourceOf(m_manager, id);
    if (address.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(address);
    showMessage(this, QStringLiteral("Link copied"));
}

void RecentDownloadPage::openRowMenu(const QString &id, const QPoint &globalPos)
{
    const int index = m_manager->indexOf(id);
    if (index < 0)
        return;
    const QString status = m_manager->downloads().at(index).status();
    const bool completed = status == QLatin1String("Completed");
    const bool hasFile = completed && !finishedFile(m_manager, id).isEmpty();

    if (m_rowMenu)
        m_rowMenu->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAccessibleName(QStringLiteral("Download actions"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Theme::setUpMenu(menu);
    QAction *open = menu->addAction(QStringLiteral("Open"), this, [this, id] { openDownload(id); });
    open->setEnabled(hasFile);
    QAction *show = menu->addAction(QStringLiteral("Show in folder"), this, [this, id] { showDownloadInFolder(id); });
    show->setEnabled(hasFile);
    QAction *copy = menu->addAction(QStringLiteral("Copy link"), this, [this, id] { copyDownloadLink(id); });
    copy->setEnabled(!sourceOf(m_manager, id).isEmpty());
    if (status == QLatin1String("Failed") || status == QLatin1String("Cancelled"))
        menu->addAction(QStringLiteral("Retry"), this, [this, id] { retryDownload(id); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove from list"), this, [this, id] {
        deleteDownload(id);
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
        m_noMatch->setGeometry(m_table->viewport()->rect());
    }
    m_noMatch->setVisible(!text.isEmpty());
}

bool RecentDownloadPage::moveByKey(int key)
{
    const int rows = m_filter->rowCount();
    if (rows == 0)
        return false;
    const int current = m_table->currentIndex().isValid() ? m_table->currentIndex().row() : -1;
    const int page = qMax(1, m_table->viewport()->height() / DownloadRowDelegate::rowHeight - 1);
    int row = current;
    switch (key) {
    case Qt::Key_Up:
        row = current < 0 ? 0 : current - 1;
        break;
    case Qt::Key_Down:
        row = current + 1;
        break;
    case Qt::Key_PageUp:
        row = current - page;
        break;
    case Qt::Key_PageDown:
        row = current < 0 ? page - 1 : current + page;
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = rows - 1;
        break;
    default:
        return false;
    }
    const QModelIndex index = m_filter->index(qBound(0, row, rows - 1), DownloadListModel::FilesColumn);
    m_keyboardMoved = true;
    m_table->setCurrentIndex(index);
    m_table->scrollTo(index);
    selectDownload(idOfRow(index));
    return true;
}

void RecentDownloadPage::pauseOrResumeSelected()
{
    if (!_selectedId)
        return;
    const int row = m_model->rowOf(*_selectedId);
    if (row < 0)
        return;
    // The same reading of a status as the status menu's.
    switch (DownloadFilter::kindOf(m_model->index(row, 0).data(DownloadListModel::StatusRole).toString())) {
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
    if (!m_keyboardMoved || !m_table->hasFocus())
        return {};
    return idOfRow(m_table->currentIndex());
}

void RecentDownloadPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *top = window();
    m_search->setFixedWidth(qMax(160, static_cast<int>(top->width() * 0.3)));
    m_card->setFixedHeight(qMax(240, static_cast<int>(top->height() * 0.7)));
}

bool RecentDownloadPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && moveByKey(key->key()))
            return true;
    }
    // Tab into the table shows the row the keyboard is on (the selected one, or the first); a
    // click hides it, and so does leaving the table.
    if (watched == m_table && event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
            m_keyboardMoved = true;
            const int selectedRow = _selectedId ? m_model->rowOf(*_selectedId) : -1;
            QModelIndex index =
                selectedRow >= 0 ? m_filter->mapFromSource(m_model->index(selectedRow, 0)) : QModelIndex();
            if (!index.isValid())
                index = m_table->currentIndex().isValid() ? m_table->currentIndex() : m_filter->index(0, 0);
            if (index.isValid())
                m_table->setCurrentIndex(index);
        }
        m_table->viewport()->update();
    }
    if (watched == m_table && event->type() == QEvent::FocusOut)
        m_table->viewport()->update();
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonPress)
        m_keyboardMoved = false;
    // A title cut short with "…" is shown whole in its tooltip (with a failure's reason below it).
    if (watched == m_table->viewport() && event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_table->indexAt(help->pos());
        if (index.column() == DownloadListModel::FilesColumn) {
            const QString title = index.data(Qt::DisplayRole).toString();
            const QRect room = DownloadRowDelegate::titleRect(m_table->visualRect(index));
            if (QFontMetrics(DownloadRowDelegate::rowFont(m_table->font())).horizontalAdvance(title) > room.width()) {
                const QString reason = index.data(Qt::ToolTipRole).toString();
                QToolTip::showText(help->globalPos(), reason.isEmpty() ? title : title + QLatin1Char('\n') + reason,
                                   m_table->viewport(), m_table->visualRect(index));
                return true;
            }
        }
    }
    if (watched == m_table->viewport() && event->type() == QEvent::Resize) {
        layoutColumns();
        m_noMatch->setGeometry(m_table->viewport()->rect());
    }
    if (watched == m_table && event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex current = m_table->currentIndex();
        const QString id = idOfRow(current);
        if (!id.isEmpty()) {
            selectDownload(id);
            const QRect row = m_table->visualRect(current.siblingAtColumn(DownloadListModel::FilesColumn));
            openRowMenu(id, m_table->viewport()->mapToGlobal(row.bottomLeft()));
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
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

void RecentDownloadPage::layoutColumns()
{
    // Files takes four parts of the width, the other four columns one part each, but never less
    // than their whole header (nor, for Status, than its longest word).
    const int width = m_table->viewport()->width();
    const int part = width / 8;
    const QFontMetrics header(Theme::listHeaderFont(m_table->horizontalHeader()->font()));
    int rest = width;
    for (int column = DownloadListModel::DurationColumn; column < DownloadListModel::ColumnCount; ++column) {
        const QString name = m_filter->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        int columnWidth = qMax(part, header.horizontalAdvance(name) + 2 * Theme::listHeaderPadding + 6);
        if (column == DownloadListModel::StatusColumn)
            columnWidth = qMax(columnWidth, DownloadRowDelegate::statusColumnWidth(m_table->font()));
        m_table->setColumnWidth(column, columnWidth);
        rest -= columnWidth;
    }
    m_table->setColumnWidth(DownloadListModel::FilesColumn, rest);
}
