/*
 * Decides which rows of the downloads model are visible, by search words and status kind. The
 * setters store the new choice and have the rows tested again only when it differs from the old
 * one. filterAcceptsRow() then reads each row's status and title through the model's roles, so the
 * source model must provide both.
 */
#include "download/DownloadFilter.h"

#include "download/DownloadListModel.h"

#include <QRegularExpression>

DownloadFilter::DownloadFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // The model announces a status change as a change of its status cell; the row is tested again.
    setDynamicSortFilter(true);
}

const QList<DownloadFilter::Kind> &DownloadFilter::kinds()
{
    // The list is written by hand: a new Kind must be added here as well as in kindName().
    static const QList<Kind> all = {Kind::All,    Kind::Downloading, Kind::Completed,
                                    Kind::Failed, Kind::Paused,      Kind::Cancelled};
    return all;
}

QString DownloadFilter::kindName(Kind kind)
{
    switch (kind) {
    case Kind::All:
        return QStringLiteral("All");
    case Kind::Downloading:
        return QStringLiteral("Downloading");
    case Kind::Completed:
        return QStringLiteral("Completed");
    case Kind::Failed:
        return QStringLiteral("Failed");
    case Kind::Paused:
        return QStringLiteral("Paused");
    case Kind::Cancelled:
        return QStringLiteral("Cancelled");
    }
    return {};
}

DownloadFilter::Kind DownloadFilter::kindOf(DownloadStatus status)
{
    switch (status) {
    case DownloadStatus::Completed:
        return Kind::Completed;
    case DownloadStatus::Failed:
        return Kind::Failed;
    case DownloadStatus::Paused:
        return Kind::Paused;
    case DownloadStatus::Cancelled:
        return Kind::Cancelled;
    // A status without a case of its own, Pending for example, is shown under Downloading.
    default:
        return Kind::Downloading;
    }
}

void DownloadFilter::setSearchText(const QString &text)
{
    // Text of blanks only gives no words and so hides nothing; "  big  cat " gives "big" and
    // "cat".
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // The text is kept before the early return, so searchText() gives what was typed even when
    // only blanks changed, as from "cat" to "cat ".
    m_text = text;
    if (words == m_words)
        return;
    m_words = words;
    invalidateRowsFilter();
}

void DownloadFilter::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    invalidateRowsFilter();
}

bool DownloadFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!isFiltering())
        return true;
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    // The role carries the status as the enum's integer, so the cast depends on the model using
    // the same values.
    if (m_kind != Kind::All
        && kindOf(static_cast<DownloadStatus>(row.data(DownloadListModel::StatusKindRole).toInt())) != m_kind)
        return false;
    if (m_words.isEmpty())
        return true;
    const QString title = row.data(DownloadListModel::FileRole).toString();
    for (const QString &word : m_words) {
        // A word may match inside a longer one: "cat big" accepts "Big Concatenation". One missing
        // word hides the row.
        if (!title.contains(word, Qt::CaseInsensitive))
            return false;
    }
    return true;
}
