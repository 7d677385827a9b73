/*
 * Shows the manager's downloads as a flat list with the newest on top, so rows run opposite to the
 * manager's order. The model stores no entries, only m_count, the number of rows announced to
 * views; the manager's signals keep it in step, and data reads the entry itself on demand.
 */
#include "DownloadListModel.h"

#include "DownloadManager.h"

DownloadListModel::DownloadListModel(DownloadManager *manager, QObject *parent)
    : QAbstractListModel(parent)
    , m_manager(manager)
    , m_count(static_cast<int>(manager->downloads().size()))
{
    connect(manager, &DownloadManager::entriesAppended, this, [this](int first, int count) {
        // Appended entries are the newest: they go on top, last appended first.
        Q_UNUSED(first);
        // Three appended entries take rows 0 to 2 and push the older ones down. m_count has to
        // change between the begin and end calls, as Qt's model contract requires.
        beginInsertRows(QModelIndex(), 0, count - 1);
        m_count += count;
        endInsertRows();
    });
    connect(manager, &DownloadManager::entryChanged, this, [this](int entry) {
        const QModelIndex changed = index(rowOfEntry(entry));
        Q_EMIT dataChanged(changed, changed);
    });
    // Removal spans two signals: the row is worked out and announced while m_count still includes
    // the entry, and entryRemoved must follow to close the begin call.
    connect(manager, &DownloadManager::entryAboutToBeRemoved, this, [this](int entry) {
        const int row = rowOfEntry(entry);
        beginRemoveRows(QModelIndex(), row, row);
    });
    connect(manager, &DownloadManager::entryRemoved, this, [this](int) {
        --m_count;
        endRemoveRows();
    });
}

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    if (!m_manager || !index.isValid() || index.row() >= m_count)
        return {};
    const DownloadEntry &entry = m_manager->downloads().at(entryIndex(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case FileRole:
        return entry.text(u"file");
    case IdRole:
        return entry.id();
    case DurationRole:
        return entry.text(u"duration");
    case QualityRole:
        return entry.text(u"quality");
    case StatusRole:
        return entry.text(u"status", QStringLiteral("Pending"));
    case ProgressRole: {
        const std::optional<double> progress = entry.progress();
        // Without a progress the value is an invalid QVariant, which a view can tell from 0.
        return progress ? QVariant(*progress) : QVariant();
    }
    case ThumbnailRole:
        return entry.text(u"thumbnail");
    default:
        return {};
    }
}

QHash<int, QByteArray> DownloadListModel::roleNames() const
{
    return {{IdRole, "id"},           {FileRole, "file"},         {DurationRole, "duration"},
            {QualityRole, "quality"}, {StatusRole, "status"},     {ProgressRole, "progress"},
            {ThumbnailRole, "thumbnail"}};
}

int DownloadListModel::rowOf(const QString &id) const
{
    if (!m_manager)
        return -1;
    const int entry = m_manager->indexOf(id);
    // An entry at or past m_count has no announced row yet, so it counts as not found.
    return entry < 0 || entry >= m_count ? -1 : rowOfEntry(entry);
}

QString DownloadListModel::idAt(int row) const
{
    if (!m_manager || row < 0 || row >= m_count)
        return {};
    return m_manager->downloads().at(entryIndex(row)).id();
}
