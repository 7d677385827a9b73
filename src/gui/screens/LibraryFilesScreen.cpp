/*
 * Lays out the base class's row view in a card under a bar with a search field and a delete
 * button, all inside a scroll area. The constructor builds the widgets, ties their sizes to the
 * top-level window and then starts the loading. From then on the base class reports changed marks
 * through `selectionShown()`, which switches the delete button. Resizes of the screen or its
 * window, and a change of parent, lead to `fitToWindow()`.
 */
#include "screens/LibraryFilesScreen.h"

#include "base/DetachedTask.h"
#include "library/MediaScanner.h"
#include "style/Card.h"
#include "style/Theme.h"
#include "widgets/EmptyListNote.h"
#include "widgets/RowTable.h"
#include "widgets/SearchField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// `Setup` fields not named here keep their defaults, such as the 28x28 picture box and the row
// height of 56.
LibraryFilesScreen::LibraryFilesScreen(const QStringList &extensions, const QString &placeholderAsset,
                                       const QString &kind, const FileLauncher &files, QWidget *parent)
    : FileListScreen(
        Setup{
            .folder = MediaScanner::downloadFolder(),
            .folderMustExist = true,
            .extensions = extensions,
            .records = RecordSource::FileName,
            .placeholderAsset = placeholderAsset,
            .placeholderFollowsMark = true,
            .withPlayButton = true,
            .emptyText =
                QStringLiteral("No %1 in %2").arg(kind, EmptyListNote::folderForPeople(MediaScanner::downloadFolder())),
        },
        files, parent)
{
    m_card = new Card(Card::standardRadius);
    m_card->setObjectName(QStringLiteral("filesCard"));
    m_card->setStyleSheet(QStringLiteral("QTableView { border: none; background: transparent; }"
                                         "QHeaderView { background: transparent; }")
                          + Theme::listHeaderSection());

    RowTable *view = rowView();
    view->setObjectName(QStringLiteral("filesTable"));
    view->setAccessibleName(QStringLiteral("Files"));
    // Measured in the font the sheet draws it in, like the downloads list's header.
    view->horizontalHeader()->setFont(Theme::listHeaderFont(view->horizontalHeader()->font()));
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(Theme::cardMargins);
    cardLayout->addWidget(view);

    // The whole screen scrolls when the window is too small for it.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("filesContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, Theme::gap, 0, 8);
    column->setSpacing(Theme::gap);
    // Sets `m_search` and `m_delete`, which the tab order and `fitToWindow()` below need.
    column->addWidget(_buildSecondBar());
    column->addWidget(m_card);
    // Takes up spare height, so bar and card stay at the top of a tall window.
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#filesContent { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // Keeps the scroll area itself from becoming a stop for the Tab key.
    scroll->setFocusPolicy(Qt::NoFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Tab goes from the search field to the rows and then to the delete button, though that button
    // sits in the bar above the rows. `setTabOrder()` needs its widgets in one window, so this
    // waits until the layouts have joined them.
    setTabOrder(m_search, view);
    setTabOrder(view, m_delete);
    followWindow();
    // Comes last because `_loadFiles()` calls `selectionShown()` straight away. As the records
    // come from file names, rows and records are complete when this constructor ends.
    startDetached(_loadFiles(), QStringLiteral("Loading the files"));
}

QWidget *LibraryFilesScreen::_buildSecondBar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_search = makeSearchField(bar);
    row->addWidget(m_search);
    row->addStretch(1);

    m_delete = new QToolButton;
    m_delete->setObjectName(QStringLiteral("deleteSelected"));
    Theme::setUpToolButton(m_delete, Theme::makeToolIcon(QStringLiteral("assets/icons/delete.svg"), QSize(22, 22)),
                           QStringLiteral("Delete selected files"), QSize(22, 22));
    m_delete->setAutoRaise(true);
    // Nothing is marked yet; `selectionShown()` enables the button with the first mark and
    // disables it with the last.
    m_delete->setEnabled(false);
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (!selection().isEmpty())
            _deleteSelectedFiles();
    });
    row->addWidget(m_delete);
    return bar;
}

void LibraryFilesScreen::selectionShown()
{
    if (m_delete)
        m_delete->setEnabled(!selection().isEmpty());
}

void LibraryFilesScreen::resizeEvent(QResizeEvent *event)
{
    FileListScreen::resizeEvent(event);
    fitToWindow();
}

void LibraryFilesScreen::changeEvent(QEvent *event)
{
    FileListScreen::changeEvent(event);
    // A new parent can mean another top-level window, whose size then has to be followed instead.
    if (event->type() == QEvent::ParentChange)
        followWindow();
}

bool LibraryFilesScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Looks at the resize without consuming it: the event goes on to the base class, so the window
    // still handles it.
    if (watched == m_window && event->type() == QEvent::Resize)
        fitToWindow();
    return FileListScreen::eventFilter(watched, event);
}

void LibraryFilesScreen::followWindow()
{
    QWidget *top = window();
    if (top == m_window)
        return;
    if (m_window && m_window != this)
        m_window->removeEventFilter(this);
    m_window = top;
    // When the screen is its own window no filter is needed, since `resizeEvent()` already covers
    // that case.
    if (m_window != this)
        m_window->installEventFilter(this);
    fitToWindow();
}

// The search field takes 30 percent of the window's width, the card 70 percent of its height.
void LibraryFilesScreen::fitToWindow()
{
    const QWidget *top = window();
    // Does nothing until both widgets exist.
    if (!m_search || !m_card)
        return;
    // A window of 1000x800 gives a field 300 wide and a card 560 high. At 500x300 the shares would
    // be 150 and 210, so the minimums of 160 and 240 apply and the scroll area makes up for the
    // missing height.
    m_search->setFixedWidth(qMax(160, int(top->width() * 0.3)));
    m_card->setFixedHeight(qMax(240, int(top->height() * 0.7)));
}
