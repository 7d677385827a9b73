/*
 * Keeps a centred label laid over a list's viewport and shows it while the model has no rows.
 * Model signals lead to refresh(), and an event filter on the viewport keeps the label's size in
 * step. The view must already have its model when the note is made and keep that one, since the
 * signals are connected once.
 */
#include "widgets/EmptyListNote.h"

#include "style/Theme.h"

#include <QAbstractItemView>
#include <QDir>
#include <QEvent>

EmptyListNote::EmptyListNote(QAbstractItemView *view, const QString &text)
    : QLabel(text, view->viewport())
    , m_view(view)
{
    setObjectName(QStringLiteral("emptyListNote"));
    setAccessibleName(text);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(24);
    QPalette quiet = palette();
    quiet.setColor(QPalette::WindowText, Theme::inkSoft);
    setPalette(quiet);
    QFont words = font();
    words.setPixelSize(14);
    setFont(words);
    view->viewport()->installEventFilter(this);
    QAbstractItemModel *model = view->model();
    Q_ASSERT(model);
    for (auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, change, this, &EmptyListNote::refresh);
    connect(model, &QAbstractItemModel::modelReset, this, &EmptyListNote::refresh);
    connect(model, &QAbstractItemModel::layoutChanged, this, &EmptyListNote::refresh);
    refresh();
}

// A path gets "~" only if it is the home folder or lies under it: with home "/home/me",
// "/home/me/Music" becomes "~/Music", while "/home/mel" stays whole because the slash must match
// too.
QString EmptyListNote::folderForPeople(const QString &folder)
{
    const QString home = QDir::homePath();
    QString shown = QDir::cleanPath(folder);
    if (shown == home)
        shown = QStringLiteral("~");
    else if (shown.startsWith(home + QLatin1Char('/')))
        shown = QStringLiteral("~") + shown.mid(home.size());
    return QDir::toNativeSeparators(shown);
}

bool EmptyListNote::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        setGeometry(m_view->viewport()->rect());
    return QLabel::eventFilter(watched, event);
}

void EmptyListNote::refresh()
{
    // No layout manages the label, and the constructor's call here gives it its first geometry,
    // before any resize event.
    setGeometry(m_view->viewport()->rect());
    setVisible(m_view->model()->rowCount() == 0);
}
