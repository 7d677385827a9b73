#pragma once

#include "library/MediaFileInfo.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <optional>

// The rows of a media library file screen: the file list (full paths, in listing order), the
// marked files (in the order they were marked) and the records read for them, keyed by full path.
// Columns: Files (picture and title), Duration, Action (the row's buttons, painted by the view).
class FileListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { FilesColumn, DurationColumn, ActionColumn, ColumnCount };
    enum Role { PathRole = Qt::UserRole + 1, HasRecordRole };

    struct Look
    {
        QString placeholderAsset; // drawn while a file has no picture
        QSize placeholderSize{28, 28};
        bool placeholderFollowsMark = true; // blue on a marked row, grey otherwise
        QSize pictureSize{28, 28};          // pictures from the tags are scaled to fit this box
        QStringList buttonNames;            // the Action column's buttons, as read out
        QStringList markedButtonNames;      // the same on a marked row
    };

    // What is shown while a file has no record yet.
    static QString unknownTitle() { return QStringLiteral("Unknown"); }
    static QString unknownDuration() { return QStringLiteral("--:--"); }

    explicit FileListModel(const Look &look, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The file list.
    void setFiles(const QStringList &paths);
    const QStringList &files() const { return m_files; }
    bool contains(const QString &path) const { return m_listed.contains(path); }
    int rowOf(const QString &path) const { return int(m_files.indexOf(path)); }
    QString pathAt(int row) const { return m_files.value(row); }
    // Takes the paths out of the list; the others keep their order.
    void removeFiles(const QStringList &paths);

    // The marked files.
    const QStringList &selection() const { return m_selection; }
    bool isSelected(const QString &path) const { return m_selected.contains(path); }
    void toggleSelection(const QString &path);
    void setSelection(const QStringList &paths);

    // The records. A stored record is kept at once but shown only from announceRecords() on,
    // which redraws every row once: the rows never show a half-finished loop.
    bool hasRecord(const QString &path) const { return m_records.contains(path) || m_pending.contains(path); }
    std::optional<MediaFileInfo> record(const QString &path) const;
    void storeRecord(const QString &path, const MediaFileInfo &info, const QImage &picture = QImage());
    void removeRecord(const QString &path);
    void announceRecords();
    // The picture drawn for a file's record; null when it has none.
    QPixmap picture(const QString &path) const { return m_pictures.value(path); }

private:
    void rowChanged(int row);
    QPixmap placeholder(bool marked) const;

    Look m_look;
    QStringList m_files;
    QSet<QString> m_listed;
    QStringList m_selection;
    QSet<QString> m_selected;
    QHash<QString, MediaFileInfo> m_records;
    QHash<QString, QPixmap> m_pictures;
    struct Pending
    {
        MediaFileInfo info;
        QPixmap picture;
    };
    QHash<QString, Pending> m_pending; // stored, not shown yet
};
