/*
 * Turns the manager's oldest-first list of downloads into table rows with the newest on top.
 * Entries are not copied: a read converts its row through m_count into an index of the live list,
 * so m_count has to move in step with the manager's signals and only between the begin and end
 * calls that tell views about rows. Cell texts and roles are worked out on request, from the entry
 * and, when this session has a job for it, from that job's JobProgress.
 */
#include "download/DownloadListModel.h"

#include "download/DownloadManager.h"
#include "download/Progress.h"

namespace {

bool isStopped(const DownloadEntry &entry)
{
    return isStopped(entry.status());
}

// The words the list shows for an entry's status.
QString entryStatusText(const DownloadEntry &entry)
{
    // A run that has not reported a percentage yet counts as 0 here, whereas shownProgress() keeps
    // it unknown.
    if (entry.status() == DownloadStatus::Downloading)
        return Progress::statusText(entry.progress().value_or(0.0));
    return DownloadListModel::statusText(entry.status());
}

// How far the entry got, as shown: 0..100, nothing when unknown. Once a run has reported its first
// percentage, the whole job's progress of this session's runs, else what the history kept.
std::optional<double> shownProgress(const DownloadEntry &entry, const JobProgress *job)
{
    const std::optional<double> progress = entry.progress();
    // The entry's own value decides whether anything is shown, even when a job exists. With 40 in
    // the entry and a job at 62.5 the result is 62.5; without a job it is 40.
    if (!progress)
        return std::nullopt;
    return Progress::bounded(job ? job->percent() : *progress);
}

} // namespace

QString DownloadListModel::statusText(DownloadStatus status)
{
    switch (status) {
    case DownloadStatus::Pending:
        return QStringLiteral("Pending");
    case DownloadStatus::Starting:
        return QStringLiteral("Starting...");
    case DownloadStatus::Queued:
        return QStringLiteral("Queued");
    case DownloadStatus::Resuming:
        return QStringLiteral("Resuming...");
    case DownloadStatus::Downloading:
        return QStringLiteral("Downloading");
    case DownloadStatus::Paused:
        return QStringLiteral("Paused");
    case DownloadStatus::Cancelled:
        return QStringLiteral("Cancelled");
    case DownloadStatus::Completed:
        return QStringLiteral("Completed");
    case DownloadStatus::Failed:
        return QStringLiteral("Failed");
    }
    // Reached only by a value outside the cases above. Without a default label, compilers can warn
    // when a new status has no words here.
    return {};
}

// The manager must not be null here, as its list is read at once. Entries it already holds are
// counted now, because no signal will announce them.
DownloadListModel::DownloadListModel(DownloadManager *manager, QObject *parent)
    : QAbstractTableModel(parent)
    , m_manager(manager)
    , m_count(static_cast<int>(manager->downloads().size()))
{
    connect(manager, &DownloadManager::entriesAppended, this, [this](int first, int count) {
        // Appended entries are the newest: they go on top, last appended first.
        Q_UNUSED(first);
        // With 3 entries and 2 appended, rows 0 and 1 are announced and m_count becomes 5: entry 4
        // is then row 0, and entry 2 moves from row 0 to row 2. The count must change before
        // endInsertRows(), since views may read the new rows from there on.
        beginInsertRows(QModelIndex(), 0, count - 1);
        m_count += count;
        endInsertRows();
    });
    connect(manager, &DownloadManager::entryChanged, this, [this](int entry, DownloadList::Changes changes) {
        // Its status and its progress are what change once an entry is made: both are shown in
        // the status cell alone, and a report of how far it got touches only the progress roles.
        const QModelIndex status = index(rowOfEntry(entry), StatusColumn);
        // A change without a role list means every role of the cell, so this branch also covers a
        // progress change that comes along with the status.
        if (changes & DownloadList::Change::Status)
            Q_EMIT dataChanged(status, status);
        else if (changes & DownloadList::Change::Progress)
            Q_EMIT dataChanged(status, status,
                               {Qt::DisplayRole, Qt::AccessibleTextRole, ProgressRole, ReachedRole, DetailsRole});
    });
    connect(manager, &DownloadManager::entryAboutToBeRemoved, this, [this](int entry) {
        // The row is computed while m_count still includes the entry: of 5 entries, entry 1 is row
        // 3. The count drops only once the entry has left the list.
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
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_count;
}

int DownloadListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList titles = {QStringLiteral("Files"), QStringLiteral("Duration"), QStringLiteral("Quality"),
                                       QStringLiteral("Status"), QStringLiteral("Action")};
    if (orientation != Qt::Horizontal || section < 0 || section >= titles.size())
        return {};
    if (role == Qt::DisplayRole)
        return titles.at(section);
    if (role == Qt::TextAlignmentRole)
        return section == FilesColumn ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    return {};
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    // The manager may be destroyed before the model; the QPointer is then null and cells read as
    // empty, although m_count keeps its last value.
    if (!m_manager || !index.isValid() || index.row() >= m_count)
        return {};
    const DownloadEntry &entry = m_manager->downloads().at(entryIndex(index.row()));
    // Looked up only by the roles that need it. The result is null when no run started in this
    // session or the job is gone.
    const auto job = [&] { return m_manager->jobProgress(entry.id()); };
    // A reason counts only while the status is Failed, so one left in an entry with another status
    // stays hidden.
    const QString failure = entry.status() == DownloadStatus::Failed ? entry.failureReason() : QString();
    if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole)
        return failure.isEmpty() ? QVariant() : QVariant(failure);
    if (role == Qt::AccessibleTextRole && index.column() == StatusColumn && !failure.isEmpty())
        return entryStatusText(entry) + QStringLiteral(": ") + failure;
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        // Each column shows its role's text; a download in progress shows its rounded percentage,
        // a paused or stopped one its word and how far it got.
        static constexpr int columnRoles[ColumnCount] = {FileRole, DurationRole, QualityRole, StatusRole, 0};
        if (index.column() == ActionColumn)
            return QStringLiteral("More");
        // Without a known progress, the status cell falls through to StatusRole and shows its word
        // alone.
        if (const std::optional<double> progress =
                index.column() == StatusColumn ? shownProgress(entry, job()) : std::nullopt) {
            // A progress of 42.4 reads "42%" while running, followed by the job's details if it
            // has some; a paused download reads "Paused · 42%".
            const QString percent = QString::number(qRound(*progress)) + QLatin1Char('%');
            if (isStopped(entry))
                return entryStatusText(entry) + QStringLiteral(" \u00B7 ") + percent;
            const JobProgress *running = job();
            const QString details = running ? running->details() : QString();
            return details.isEmpty() ? percent : percent + QStringLiteral(" \u00B7 ") + details;
        }
        // Display text continues as the column's own role, so an empty duration still reads
        // "--:--". The array must keep the order of Column, and the index must come from this
        // model, which bounds its column.
        role = columnRoles[index.column()];
    }
    switch (role) {
    case FileRole:
        return entry.text(EntryKey::title, QStringLiteral("Unknown"));
    case IdRole:
        return entry.id();
    case DurationRole:
        return entry.text(EntryKey::duration, QStringLiteral("--:--"));
    case QualityRole:
        return entry.text(EntryKey::quality, QStringLiteral("N/A"));
    case StatusRole:
        return entryStatusText(entry);
    case StatusKindRole:
        return static_cast<int>(entry.status());
    case ProgressRole: {
        const std::optional<double> progress = shownProgress(entry, job());
        // Paused at 42, an entry gives no value here but still gives 42 for ReachedRole.
        return progress && !isStopped(entry) ? QVariant(*progress) : QVariant();
    }
    case DetailsRole: {
        const JobProgress *running = job();
        // The manager keeps the job of a paused or cancelled download, so having a job does not
        // prove that a run goes on; the status has to be asked too.
        if (!entry.progress() || !running || isStopped(entry))
            return {};
        const JobProgress::Words words = running->words();
        return QVariantMap{{QStringLiteral("sizes"), words.sizes},
                           {QStringLiteral("shortSizes"), words.shortSizes},
                           {QStringLiteral("speed"), words.speed},
                           {QStringLiteral("timeLeft"), words.timeLeft},
                           {QStringLiteral("step"), words.step}};
    }
    case ThumbnailRole:
        return entry.text(EntryKey::thumbnail);
    case ReachedRole: {
        const std::optional<double> progress = shownProgress(entry, job());
        return progress ? QVariant(*progress) : QVariant();
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> DownloadListModel::roleNames() const
{
    // These names replace Qt's default ones, so QML delegates cannot use "display" or "toolTip"
    // with this model.
    return {{IdRole, "id"},
            {FileRole, "file"},
            {DurationRole, "duration"},
            {QualityRole, "quality"},
            {StatusRole, "status"},
            {StatusKindRole, "statusKind"},
            {ProgressRole, "progress"},
            {ThumbnailRole, "thumbnail"},
            {ReachedRole, "reached"},
            {DetailsRole, "details"}};
}

int DownloadListModel::rowOf(const QString &id) const
{
    if (!m_manager)
        return -1;
    const int entry = m_manager->indexOf(id);
    // An entry can be in the manager's list before this model has counted it. With m_count at 3,
    // entry 4 would give row -2; it is reported as not found instead.
    return entry < 0 || entry >= m_count ? -1 : rowOfEntry(entry);
}

QString DownloadListModel::idAt(int row) const
{
    if (!m_manager || row < 0 || row >= m_count)
        return {};
    // Row 0 is the newest entry: with m_count at 5 it reads index 4.
    return m_manager->downloads().at(entryIndex(row)).id();
}
