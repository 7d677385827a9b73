#pragma once

#include "download/DownloadStatus.h"

class ThumbnailCache;

#include <QStyledItemDelegate>

#include <functional>

// Paints one cell of the downloads table: thumbnail and title, centred texts, the status word in
// its colour or the progress bar with its percentage, and the "more" dots. The selected download's
// row gets the selection colour (the table frames the row the keyboard is on). A title cut short
// with "…" is shown whole in its tooltip, with a failure's reason below it.
class DownloadRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 68;
    static constexpr int thumbnailSide = 40;

    // `selectedId` names the selected download (empty when none is).
    // The pictures come from `thumbnails`.
    DownloadRowDelegate(ThumbnailCache &thumbnails, std::function<QString()> selectedId, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The colour of a status word.
    static QColor statusColor(DownloadStatus status);
    // The status of the row of `index`.
    static DownloadStatus statusOf(const QModelIndex &index);
    // Where a row's thumbnail is drawn in its Files cell.
    static QRect pictureRect(const QRect &cell);
    // Where a row's title is written in its Files cell, and in which font.
    static QRect titleRect(const QRect &cell);
    static QFont rowFont(const QFont &base);
    // The least width of the Status column that shows every status word whole.
    static int statusColumnWidth(const QFont &base);

private:
    // A paused or stopped download: its word and how far it got.
    void paintStopped(QPainter *painter, const QRect &cell, const QModelIndex &index, double reached,
                      const QFont &base) const;
    // The bar, then the percentage with the time left, the sizes and the speed (or the step after
    // the download), each line as long as the cell allows.
    void paintProgress(QPainter *painter, const QRect &cell, double progress, const QVariantMap &details,
                       const QFont &base) const;

    ThumbnailCache &m_thumbnails;
    std::function<QString()> m_selectedId;
};
