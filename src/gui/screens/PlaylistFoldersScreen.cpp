/*
 * Shows a library in two levels: a list of playlist folders, and a page with the videos of the one
 * opened. In the list, row n of the model stands for m_folders[n]; _loadFolders() and removeRow()
 * change both together, and the row signals turn a row number back into a path through that list.
 * _openFolder() looks for a navigator and pushes a PlaylistFilesScreen, which builds on
 * FileListScreen for its rows and marks and adds a title bar, ways back and a floating delete
 * button. That button follows the marks through selectionShown() and the page's size through
 * resizeEvent().
 */
#include "screens/PlaylistFoldersScreen.h"

#include "base/Console.h"
#include "base/DetachedTask.h"
#include "library/LibraryTrash.h"
#include "library/MediaScanner.h"
#include "style/Card.h"
#include "style/Icons.h"
#include "style/Theme.h"
#include "widgets/EmptyListNote.h"
#include "widgets/MediaRowDelegate.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorKey.h"
#include "widgets/RowTable.h"
#include "widgets/utils.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString binAsset = QStringLiteral("assets/icons/delete.svg");

QString folderName(const QString &path)
{
    // Takes the part after the last slash: "/music/My Mix" gives "My Mix". A path ending in a
    // slash would give an empty name.
    return QFileInfo(path).fileName();
}

// The navigator a page is pushed to: the application's, or else the one the screen is shown in.
Navigator *navigatorFor(QWidget *screen)
{
    if (Navigator *navigator = NavigatorKey::application().currentState())
        return navigator;
    // The climb starts at the screen itself and goes up through its parents. Without a navigator
    // on the way the result is null, which the caller has to handle.
    for (QWidget *widget = screen; widget; widget = widget->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(widget))
            return navigator;
    }
    return nullptr;
}

QString titleStyle(int pixelSize)
{
    return QStringLiteral("font-size: %1px; font-weight: bold; color: %2;").arg(pixelSize).arg(Theme::ink.name());
}

QLabel *titleLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("title"));
    label->setAccessibleName(text);
    label->setStyleSheet(titleStyle(20));
    // Folder names are shown as they are spelled. With the default automatic format, a name such
    // as "<b>Mix</b>" would be taken for markup and lose its tags.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// PlaylistFoldersScreen

PlaylistFoldersScreen::PlaylistFoldersScreen(const FileLauncher &files, QWidget *parent)
    : QWidget(parent)
    , m_files(files)
    , m_model(new QStandardItemModel(this))
    , m_view(new RowTable)
{
    setObjectName(QStringLiteral("PlaylistFoldersScreen"));

    m_model->setColumnCount(2);
    m_view->setObjectName(QStringLiteral("foldersList"));
    m_view->setAccessibleName(QStringLiteral("Playlist folders"));
    m_view->setAccessibleDescription(QStringLiteral("Enter opens the folder. Delete deletes it with its files."));
    m_view->setModel(m_model);
    // A view does not own its delegate, so the delegate gets the view as parent and is destroyed
    // with it.
    m_view->setItemDelegate(new MediaRowDelegate(m_view));
    new EmptyListNote(m_view,
                      QStringLiteral("No playlists in %1. A playlist's link downloads into a folder of its own.")
                          .arg(EmptyListNote::folderForPeople(MediaScanner::downloadFolder())));
    m_view->horizontalHeader()->hide();
    m_view->setRowButtons({{DeleteFolderButton, binAsset, Theme::danger, QStringLiteral("Delete folder"), QString(),
                            QKeySequence(Qt::Key_Delete)}},
                          Qt::AlignRight);
    m_view->setColumnParts({1, -(RowTable::buttonSide + 28)});
    // A tap, a double-click or Enter opens the folder.
    for (auto open : {&RowTable::rowTapped, &RowTable::rowActivated}) {
        // Both signals must have the same signature to stand in one braced list. The slot takes
        // just the row, and Qt drops the arguments it does not ask for.
        connect(m_view, open, this, [this](int row) {
            if (row >= 0 && row < m_folders.size())
                _openFolder(m_folders.at(row));
        });
    }
    // The second argument, which tells the buttons of a row apart, is ignored because these rows
    // have a single one.
    connect(m_view, &RowTable::buttonClicked, this, [this](int row, int) {
        if (row >= 0 && row < m_folders.size())
            _deleteFolder(m_folders.at(row));
    });

    auto *card = new Card(Card::standardRadius);
    card->setObjectName(QStringLiteral("foldersCard"));
    card->setStyleSheet(QStringLiteral("QTableView { border: none; background: transparent; }"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(Theme::cardMargins);
    cardLayout->addWidget(m_view);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, Theme::gap, 0, 8);
    layout->setSpacing(Theme::gap);
    layout->addWidget(titleLabel(QStringLiteral("Playlist Folders")));
    layout->addWidget(card, 1);

    _loadFolders();
}

void PlaylistFoldersScreen::_loadFolders()
{
    const QString folder = MediaScanner::downloadFolder();
    // A download folder that does not exist yet, or a path that is a file, gives an empty list
    // without asking the scanner.
    m_folders = QFileInfo(folder).isDir() ? MediaScanner::listFolders(folder) : QStringList();
    redraw();
}

void PlaylistFoldersScreen::redraw()
{
    // Going down to no rows destroys the old items, so nothing of the previous list is left in the
    // new rows. The two columns stay.
    m_model->setRowCount(0);
    m_model->setRowCount(int(m_folders.size()));
    // Tinted once before the loop; the rows share this pixmap, since copies of a QPixmap share
    // their data.
    const QPixmap icon =
        Icons::tinted(QStringLiteral("assets/icons/library_folder.svg"), Theme::marked, QSize(28, 28), 2.0);
    for (int row = 0; row < m_folders.size(); ++row) {
        auto *name = new QStandardItem(folderName(m_folders.at(row)));
        name->setData(icon, Qt::DecorationRole);
        name->setData(folderName(m_folders.at(row)), Qt::ToolTipRole);
        name->setEditable(false);
        auto *action = new QStandardItem;
        // The cell has no text of its own, so a screen reader would otherwise find it empty.
        action->setData(QStringLiteral("Delete folder"), Qt::AccessibleTextRole);
        action->setEditable(false);
        // setItem() hands the items over to the model, which deletes them when their row goes.
        m_model->setItem(row, 0, name);
        m_model->setItem(row, 1, action);
    }
}

void PlaylistFoldersScreen::_openFolder(const QString &folder)
{
    Navigator *navigator = navigatorFor(this);
    if (!navigator) {
        consoleLine(QStringLiteral("Cannot open folder without a window: ") + QDir::toNativeSeparators(folder));
        return;
    }
    // Made after the check for a navigator, so that no page is left without an owner when there is
    // nowhere to push it.
    auto *page = new PlaylistFilesScreen(folder, m_files);
    // Back from the page, the keyboard is where it was: on the folder rows.
    connect(page, &QObject::destroyed, m_view, [view = m_view] {
        // m_view is also the connection's context object, so the connection ends with the view and
        // the captured pointer is not used after that. A list that is not on display is left alone
        // and does not pull the focus to itself.
        if (view->isVisible())
            view->setFocus(Qt::OtherFocusReason);
    });
    navigator->push(page);
}

void PlaylistFoldersScreen::_deleteFolder(const QString &folder)
{
    // A linked folder goes as a link, never with the content it points at.
    const QString name = folderName(folder);
    if (LibraryTrash::moveToTrash(folder)) {
        // The row button passes a reference to the entry in m_folders itself, which this call
        // removes. From here on folder must not be read; the message uses name, a copy taken
        // before.
        removeRow(folder);
        showMessage(this, QStringLiteral("Moved the folder ") + name + QStringLiteral(" to the trash"));
        return;
    }
    // The trash also fails for a folder that is no longer there. In that case there is nothing to
    // ask about, and control falls through to dropping the stale row.
    if (LibraryTrash::exists(folder)) {
        // The screen may be destroyed while the question is open. The guard is tested first
        // afterwards, before a member is used.
        QPointer<PlaylistFoldersScreen> self(this);
        const bool agreed = confirmPermanentDeletion(
            this,
            QStringLiteral("The folder ") + name
                + QStringLiteral(" cannot be moved to the trash. Delete it and everything in it for good? This "
                                 "cannot be undone."));
        if (!self || !agreed)
            return;
        // A failure returns before removeRow(), so that the list keeps matching what is on disk.
        if (!LibraryTrash::deleteForGood(folder)) {
            consoleLine(QStringLiteral("Error deleting folder: ") + QDir::toNativeSeparators(folder));
            showMessage(this, QStringLiteral("Could not delete ") + name);
            return;
        }
    }
    // Reached in two cases, after a deletion for good and for a folder that had already vanished.
    // Neither shows a message.
    removeRow(folder);
}

void PlaylistFoldersScreen::removeRow(const QString &folder)
{
    // The path is looked up again instead of passing a row number along, since the list can change
    // in between; a path no longer listed gives -1 and nothing happens. The entry and its model
    // row go together, or later clicks would act on the wrong folder.
    const int row = int(m_folders.indexOf(folder));
    if (row >= 0) {
        m_folders.removeAt(row);
        m_model->removeRow(row);
    }
}

// ---------------------------------------------------------------------------------------------
// PlaylistFilesScreen

PlaylistFilesScreen::PlaylistFilesScreen(const QString &folder, const FileLauncher &files, QWidget *parent)
    : FileListScreen(
        Setup{
            .folder = folder,
            .folderMustExist = false,
            .extensions = MediaScanner::videoExtensions(),
            .records = RecordSource::Tags,
            .placeholderAsset = QStringLiteral("assets/icons/video.svg"),
            .placeholderFollowsMark = false,
            .withPlayButton = false,
            .pictureBox = QSize(80, 45),
            .placeholderSize = QSize(30, 30),
            .rowHeight = 64,
            .emptyText = QStringLiteral("No videos in this playlist's folder."),
        },
        files, parent)
    , m_folder(folder)
{
    setObjectName(QStringLiteral("PlaylistFilesScreen"));
    // A QWidget subclass does not paint the background from a style sheet unless this attribute is
    // set. Without it the page would not cover what lies beneath it; the title bar needs it for
    // the same reason.
    setAttribute(Qt::WA_StyledBackground);
    // The first two rules select by object name, so the white background and the bottom line do
    // not spread to the other child widgets.
    setStyleSheet(QStringLiteral("QWidget#PlaylistFilesScreen { background: white; }"
                                 "QWidget#titleBar { background: white; border-bottom: 1px solid %1; }"
                                 "QTableView { border: none; background: white; }")
                      .arg(Theme::line.name()));

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(56);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 16, 0);
    barLayout->setSpacing(8);
    m_back = new QToolButton;
    m_back->setObjectName(QStringLiteral("back"));
    Theme::setUpToolButton(
        m_back, Icons::tintedIcon(QStringLiteral("assets/icons/library_back.svg"), Theme::ink, QSize(22, 22)),
        QStringLiteral("Back"), QSize(22, 22));
    m_back->setAutoRaise(true);
    m_back->setFixedSize(40, 40);
    m_back->setCursor(Qt::PointingHandCursor);
    // The radius of 20 is half the button's fixed side of 40, which makes the hover and pressed
    // backgrounds round.
    m_back->setStyleSheet(
        QStringLiteral("QToolButton#back { border: none; border-radius: 20px; background: transparent; }"
                       "QToolButton#back:hover { background: %1; }"
                       "QToolButton#back:pressed { background: %2; }"
                       "QToolButton#back:focus { border: 2px solid %3; }")
            .arg(Theme::hover.name(), Theme::line.name(), Theme::accent.name()));
    connect(m_back, &QToolButton::clicked, this, &PlaylistFilesScreen::goBack);
    // Besides Escape this takes the platform's first key binding for going back, which is Alt+Left
    // on many desktops.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back)}) {
        auto *shortcut = new QShortcut(key, this);
        // The keys work while the focus is in this page or one of its children, so they do not act
        // for other parts of the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &PlaylistFilesScreen::goBack);
    }
    auto *title = titleLabel(QFileInfo(folder).fileName());
    // Replaces the 20-pixel style that titleLabel() has set; the bar takes a smaller title.
    title->setStyleSheet(titleStyle(18));
    barLayout->addWidget(m_back);
    barLayout->addWidget(title, 1);

    RowTable *view = rowView();
    view->setObjectName(QStringLiteral("playlistFiles"));
    view->setAccessibleName(QStringLiteral("Videos of ") + QFileInfo(folder).fileName());
    view->setAccessibleDescription(
        QStringLiteral("Enter opens the video, or marks it while videos are marked. Space or Delete marks it."));
    view->horizontalHeader()->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(view, 1);

    // The floating delete button: red, round, in the lower right corner, only while files are marked.
    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("deleteSelected"));
    Theme::setUpToolButton(m_delete, Icons::tintedIcon(binAsset, Qt::white, QSize(24, 24)),
                           QStringLiteral("Delete selected files"), QSize(24, 24));
    m_delete->setFixedSize(56, 56);
    m_delete->setCursor(Qt::PointingHandCursor);
    // Again the radius is half the side, 28 of 56, so the button is a full circle.
    m_delete->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 28px; }"
                                           "QToolButton:hover { background: #E53935; }"
                                           "QToolButton:pressed { background: #C62828; }"
                                           "QToolButton:focus { border: 3px solid %2; }")
                                .arg(Theme::danger.name(), Theme::ink.name()));
    // The button takes ownership of the effect when it is set.
    auto *shadow = new QGraphicsDropShadowEffect(m_delete);
    shadow->setColor(Theme::shadow);
    shadow->setOffset(0, 3);
    shadow->setBlurRadius(10);
    m_delete->setGraphicsEffect(shadow);
    m_delete->hide();
    connect(m_delete, &QToolButton::clicked, this, [this] {
        // Asked again at the click, so that nothing is started when no file is marked.
        if (!selection().isEmpty())
            _deleteSelectedFiles();
    });

    setTabOrder(m_back, view);
    setTabOrder(view, m_delete);
    // Opening the page puts the keyboard on its rows.
    setFocusProxy(view);
    // Started last, when the view, the layout and the delete button exist, so that whatever the
    // load reports finds them in place.
    startDetached(_loadFiles(), QStringLiteral("Loading the files"));
}

void PlaylistFilesScreen::goBack()
{
    for (QWidget *widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(widget)) {
            // pop() takes away whatever page is on top, so it is called only if that is this one.
            // A repeated Escape, or one arriving while another page lies above, then does not
            // remove the wrong page.
            if (navigator->currentScreen() == this)
                navigator->pop();
            return;
        }
    }
    // With no navigator above it the page stands on its own and is simply closed.
    close();
}

void PlaylistFilesScreen::selectionShown()
{
    // The button is made late in the constructor; before that there is nothing to show or hide.
    if (!m_delete)
        return;
    const bool show = !selection().isEmpty();
    // Hiding a focused button would let Qt pick the next focus widget. Moving the focus to the
    // rows first keeps the keyboard in the list when the last mark is removed.
    if (!show && m_delete->hasFocus())
        rowView()->setFocus(Qt::OtherFocusReason);
    m_delete->setVisible(show);
    if (show) {
        placeDeleteButton();
        // The button and the table are siblings, and the table fills the area below the bar, so
        // the button has to be raised to lie above the rows.
        m_delete->raise();
    }
}

void PlaylistFilesScreen::resizeEvent(QResizeEvent *event)
{
    FileListScreen::resizeEvent(event);
    placeDeleteButton();
}

void PlaylistFilesScreen::placeDeleteButton()
{
    // The button is in no layout, so its place is worked out here, 16 pixels from the right and
    // bottom edges. On a page of 800 by 600 the 56-pixel button goes to x = 800 - 56 - 16 = 728
    // and y = 528. The test covers a resize that comes before the button exists.
    if (m_delete)
        m_delete->move(width() - m_delete->width() - 16, height() - m_delete->height() - 16);
}
