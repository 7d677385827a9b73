/*
 * Serves a table whose rows are file paths, and looks up the record, picture and mark of a path
 * when a cell is asked for. m_files is paired with the set m_listed, and m_selection with
 * m_selected, for quick membership tests, so a change to one must be made to the other. Records
 * pass through two stages: storeRecord() fills m_pending, and announceRecords() moves the entries
 * to m_records and m_pictures, which data() reads. Taking files out of the list leaves their
 * records in place; removeRecord() drops those.
 */
#include "widgets/FileListModel.h"

#include "style/Icons.h"
#include "style/Theme.h"
#include "widgets/RowTable.h"

#include <QFont>

FileListModel::FileListModel(const Look &look, QObject *parent)
    : QAbstractTableModel(parent)
    , m_look(look)
{
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children, so both counts must be
    // 0 there.
    return parent.isValid() ? 0 : int(m_files.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QPixmap FileListModel::placeholder(bool marked) const
{
    // Drawn at pixel ratio 2.0 whatever the screen, so a 28x28 placeholder holds 56x56 pixels.
    const bool blue = marked && m_look.placeholderFollowsMark;
    return Icons::tinted(m_look.placeholderAsset, blue ? Theme::marked : Theme::iconQuiet, m_look.placeholderSize, 2.0);
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_files.size())
        return {};
    const QString &path = m_files.at(index.row());
    const auto found = m_records.constFind(path);
    // Points into m_records to spare a copy, and is null while a record is still pending, so such
    // a row shows the unknown title and duration.
    const MediaFileInfo *info = found != m_records.cend() ? &*found : nullptr;
    const bool marked = m_selected.contains(path);

    // These roles give the same answer in each column, so they are settled before the column is
    // looked at.
    switch (role) {
    case PathRole:
        return path;
    case HasRecordRole:
        return info != nullptr;
    case RowTable::MarkedRole:
        return marked;
    default:
        break;
    }

    switch (index.column()) {
    case FilesColumn: {
        const QString title = info ? info->title : unknownTitle();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return title;
        case Qt::AccessibleTextRole:
            return marked ? title + QStringLiteral(", marked") : title;
        case Qt::DecorationRole: {
            // A null picture stands for both a file without a record and a record without a
            // picture; either gets the placeholder.
            const QPixmap picture = m_pictures.value(path);
            return picture.isNull() ? placeholder(marked) : picture;
        }
        default:
            return {};
        }
    }
    case DurationColumn:
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return info ? info->duration : unknownDuration();
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        default:
            return {};
        }
    case ActionColumn:
        if (role == Qt::AccessibleTextRole)
            return (marked ? m_look.markedButtonNames : m_look.buttonNames).join(QStringLiteral(", "));
        return {};
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (section) {
        case FilesColumn:
            return QStringLiteral("Files");
        case DurationColumn:
            return QStringLiteral("Duration");
        case ActionColumn:
            return QStringLiteral("Action");
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignVCenter | (section == FilesColumn ? Qt::AlignLeft : Qt::AlignHCenter));
    return {};
}

void FileListModel::setFiles(const QStringList &paths)
{
    // The marks go with the old list, even for paths that are also in the new one.
    beginResetModel();
    m_files = paths;
    m_listed = QSet<QString>(paths.cbegin(), paths.cend());
    m_selection.clear();
    m_selected.clear();
    endResetModel();
}

void FileListModel::removeFiles(const QStringList &paths)
{
    QSet<QString> gone(paths.cbegin(), paths.cend());
    // From the end, one block of neighbouring rows at a time.
    for (int row = int(m_files.size()) - 1; row >= 0;) {
        if (!gone.contains(m_files.at(row))) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && gone.contains(m_files.at(first - 1)))
            --first;
        // Going from the end keeps the rows still to be checked at their numbers. With A B C D E
        // and B, C, E to go, row 4 is removed first, then rows 1 to 2 as one block.
        beginRemoveRows(QModelIndex(), first, row);
        // The paths are read from m_files, so the set and the marks are cleaned before the rows
        // are taken out of it.
        for (int i = first; i <= row; ++i) {
            m_listed.remove(m_files.at(i));
            m_selected.remove(m_files.at(i));
            m_selection.removeOne(m_files.at(i));
        }
        m_files.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }
}

void FileListModel::toggleSelection(const QString &path)
{
    // Unlisted paths are ignored, which keeps the marked files a subset of the listed ones.
    if (!m_listed.contains(path))
        return;
    if (m_selected.remove(path))
        m_selection.removeOne(path);
    else {
        m_selected.insert(path);
        m_selection.append(path);
    }
    rowChanged(rowOf(path));
}

void FileListModel::setSelection(const QStringList &paths)
{
    // The old marks are kept for the redraw at the end, since rows that lose their mark change as
    // well as those that gain one.
    const QStringList before = m_selection;
    m_selection.clear();
    m_selected.clear();
    for (const QString &path : paths) {
        // Skips unlisted paths and repeats, so each path is marked once, at its first place in the
        // order given.
        if (m_listed.contains(path) && !m_selected.contains(path)) {
            m_selected.insert(path);
            m_selection.append(path);
        }
    }
    for (const QString &path : before + m_selection)
        rowChanged(rowOf(path));
}

std::optional<MediaFileInfo> FileListModel::record(const QString &path) const
{
    // A pending record wins over the announced one, so callers can get a newer record than the row
    // shows.
    if (const auto pending = m_pending.constFind(path); pending != m_pending.cend())
        return pending->info;
    const auto found = m_records.constFind(path);
    if (found == m_records.cend())
        return std::nullopt;
    return *found;
}

void FileListModel::storeRecord(const QString &path, const MediaFileInfo &info, const QImage &picture)
{
    Pending pending{info, QPixmap()};
    // A 56x56 picture for a 28x28 box gets ratio 2.0 and covers 28x28 units. A 14x14 one gives
    // 0.5, which is raised to 1.0, so it is not stretched.
    if (!picture.isNull()) {
        pending.picture = QPixmap::fromImage(picture);
        // Drawn at the box size, sharp on screens with twice the pixels.
        pending.picture.setDevicePixelRatio(qMax(1.0,
                                                 qMin(qreal(picture.width()) / m_look.pictureSize.width(),
                                                      qreal(picture.height()) / m_look.pictureSize.height())));
    }
    // A second store for the same path before the announcement replaces the first, picture
    // included.
    m_pending.insert(path, pending);
}

void FileListModel::removeRecord(const QString &path)
{
    // The pending entry must go too, or the next announceRecords() would bring the record back. No
    // signal is sent here; announceRecords() redraws the rows even with nothing pending.
    m_pending.remove(path);
    m_records.remove(path);
    m_pictures.remove(path);
}

void FileListModel::announceRecords()
{
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        m_records.insert(it.key(), it->info);
        // Without this removal a new record that has no picture would appear with the picture of
        // the record it replaces.
        if (it->picture.isNull())
            m_pictures.remove(it.key());
        else
            m_pictures.insert(it.key(), it->picture);
    }
    m_pending.clear();
    // An empty list has no last row to name: the index would be built from row -1.
    if (!m_files.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_files.size()) - 1, ColumnCount - 1));
}

void FileListModel::rowChanged(int row)
{
    // rowOf() gives -1 for a path that is not listed, and nothing is announced for it.
    if (row >= 0 && row < m_files.size())
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
