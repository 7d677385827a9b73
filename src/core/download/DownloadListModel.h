#pragma once

#include "download/DownloadStatus.h"

#include <QAbstractTableModel>
#include <QPointer>

class DownloadManager;

// The downloads of one engine as a table, newest first: Files, Duration, Quality, Status, Action.
// Follows the engine's change signals row by row, so a progress report repaints one cell, whatever
// the length of the list; each change says which cells it touches. A failed download's reason is the tooltip and accessible description of
// its row, and part of its status cell's accessible text.
class DownloadListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { FilesColumn, DurationColumn, QualityColumn, StatusColumn, ActionColumn, ColumnCount };

    enum Role {
        IdRole = Qt::UserRole + 1,
        FileRole,
        DurationRole,
        QualityRole,
        StatusRole,     // the status text; "Pending" when the entry has none
        StatusKindRole, // the status, an int of DownloadStatus
        ProgressRole,   // a double 0..100 while a run goes on; an invalid QVariant otherwise
        ThumbnailRole,
        ReachedRole, // how far it got (0..100), also when paused or stopped; invalid when unknown
        // While a run goes on, what JobProgress::words() says of it, as a map with the keys "sizes",
        // "shortSizes", "speed", "timeLeft" and "step"; invalid otherwise.
        DetailsRole,
    };

    explicit DownloadListModel(DownloadManager *manager, QObject *parent = nullptr);

    // The words the list shows for a status (a download in progress shows its percentage instead).
    static QString statusText(DownloadStatus status);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Row of the entry with the id, or -1.
    int rowOf(const QString &id) const;
    QString idAt(int row) const;

private:
    int entryIndex(int row) const { return m_count - 1 - row; }
    int rowOfEntry(int entryIndex) const { return m_count - 1 - entryIndex; }

    QPointer<DownloadManager> m_manager;
    int m_count = 0;
};
