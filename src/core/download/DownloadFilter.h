#pragma once

#include "download/DownloadStatus.h"

#include <QSortFilterProxyModel>
#include <QStringList>

// What the downloads list shows of its model: the rows whose title holds every word of the search
// text (case-insensitive, in any order) and whose status is of the chosen kind. It only hides rows:
// the list itself, its order and what is stored stay as they are. A row whose status changes is
// tested again, so a download that completes leaves a "Downloading" view by itself.
class DownloadFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    // The kinds of the status menu, in its order.
    enum class Kind { All, Downloading, Completed, Failed, Paused, Cancelled };
    Q_ENUM(Kind)

    explicit DownloadFilter(QObject *parent = nullptr);

    // The menu's words for each kind: "All", "Downloading", "Completed", "Failed", "Paused", "Cancelled".
    static QString kindName(Kind kind);
    static const QList<Kind> &kinds();
    // The kind of a status: waiting, starting, resuming and running downloads (and those of no
    // known status) count as "Downloading".
    static Kind kindOf(DownloadStatus status);

    void setSearchText(const QString &text);
    QString searchText() const { return m_text; }
    void setKind(Kind kind);
    Kind kind() const { return m_kind; }
    // True while the search text or the kind hides anything.
    bool isFiltering() const { return !m_words.isEmpty() || m_kind != Kind::All; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_text;
    QStringList m_words;
    Kind m_kind = Kind::All;
};
