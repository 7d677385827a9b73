/*
 * Draws the cells of the download table from the roles of the model's index and answers the
 * tooltip request for a title that was cut. `paint` branches on the column; the status column goes
 * on to a progress bar, a stopped download's two lines or a single coloured word, depending on
 * which roles hold a valid value. The static rectangle and font helpers serve both the painting
 * and the tooltip's test, so the two agree on the room a title has. Row data is read afresh at
 * each call; only the status column's measured width is remembered here.
 */
#include "widgets/DownloadRowDelegate.h"

#include "download/DownloadListModel.h"
#include "download/Progress.h"
#include "style/Icons.h"
#include "style/Theme.h"
#include "widgets/ThumbnailCache.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

const QColor track(0xE0, 0xE0, 0xE0);
const QColor darkGrey(0x4A, 0x4A, 0x4A);
const QColor text = Theme::ink;

} // namespace

// The cache is held by reference, so it must outlive the delegate. `selectedId` is asked again at
// each cell painted; nothing here notices a change of selection, so the view has to be repainted
// for the new one to show.
DownloadRowDelegate::DownloadRowDelegate(ThumbnailCache &thumbnails, std::function<QString()> selectedId,
                                         QObject *parent)
    : QStyledItemDelegate(parent)
    , m_thumbnails(thumbnails)
    , m_selectedId(std::move(selectedId))
{
}

// The hint ignores both font and content: rows keep one height however long a title is.
QSize DownloadRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {80, rowHeight};
}

// Centred vertically: in a 68-pixel cell starting at y = 0 the centre is 33, so the picture covers
// 13 to 52.
QRect DownloadRowDelegate::pictureRect(const QRect &cell)
{
    return {cell.left() + 12, cell.center().y() - thumbnailSide / 2, thumbnailSide, thumbnailSide};
}

// QRect::right() is the last pixel inside the rectangle. In a cell 300 wide from x = 0 the picture
// ends at 51, so the title starts at 63 and is 299 - 51 - 20 = 228 wide, which leaves 9 pixels
// free at the right edge.
QRect DownloadRowDelegate::titleRect(const QRect &cell)
{
    const int pictureRight = pictureRect(cell).right();
    return {pictureRight + 12, cell.top(), cell.right() - pictureRight - 20, cell.height()};
}

// Only the size is fixed, in pixels; family and other traits stay those of `base`. The status
// texts derive their heavier or smaller fonts from this one.
QFont DownloadRowDelegate::rowFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(13);
    return font;
}

int DownloadRowDelegate::statusColumnWidth(const QFont &base)
{
    // The columns are laid out again at each resize of the list: the words are measured again only
    // for another font (the window's thread alone lays out).
    static QFont measuredFor;
    // Negative means not measured yet, so a first call measures even if `base` equals a default
    // font.
    static int measured = -1;
    if (measured >= 0 && base == measuredFor)
        return measured;
    QFont word = rowFont(base);
    // The same weight as the painted word: measuring in the lighter row font could give a column
    // too narrow for it.
    word.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(word);
    int widest = 0;
    // A status whose word is longer than these has to be added here, or the column may cut it.
    for (const DownloadStatus status : {DownloadStatus::Completed, DownloadStatus::Cancelled, DownloadStatus::Starting,
                                        DownloadStatus::Failed, DownloadStatus::Paused})
        widest = qMax(widest, metrics.horizontalAdvance(DownloadListModel::statusText(status)));
    // The word is written 4 pixels in from each side of its cell.
    measuredFor = base;
    // 8 for the two margins that painting takes off, and 4 to spare: a widest word of 70 gives 82,
    // of which 74 are left for the text.
    measured = widest + 8 + 4;
    return measured;
}

DownloadStatus DownloadRowDelegate::statusOf(const QModelIndex &index)
{
    return static_cast<DownloadStatus>(index.data(DownloadListModel::StatusKindRole).toInt());
}

// Statuses other than completed and failed share the last colour, so a new one gets it too unless
// it is given a case.
QColor DownloadRowDelegate::statusColor(DownloadStatus status)
{
    if (status == DownloadStatus::Completed)
        return {0x2E, 0x7D, 0x32};
    if (status == DownloadStatus::Failed)
        return {0xD3, 0x2F, 0x2F};
    return {0x19, 0x76, 0xD2};
}

void DownloadRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect cell = option.rect;
    const QString id = index.data(DownloadListModel::IdRole).toString();
    // An empty std::function throws when called, hence the first test. The test of the row's own
    // id keeps a row without one from matching the empty answer that means no selection. The fill
    // comes before the content, which is drawn over it.
    if (m_selectedId && !id.isEmpty() && id == m_selectedId())
        painter->fillRect(cell, Theme::selection);

    QFont font = rowFont(option.font);
    painter->setFont(font);
    painter->setPen(text);
    const QString shown = index.data(Qt::DisplayRole).toString();
    switch (index.column()) {
    case DownloadListModel::FilesColumn: {
        painter->drawPixmap(pictureRect(cell).topLeft(),
                            m_thumbnails.pixmapFor(index.data(DownloadListModel::ThumbnailRole).toString(),
                                                   thumbnailSide, painter->device()->devicePixelRatioF()));
        const QRect title = titleRect(cell);
        painter->drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font).elidedText(shown, Qt::ElideRight, title.width()));
        break;
    }
    case DownloadListModel::StatusColumn: {
        const QVariant progress = index.data(DownloadListModel::ProgressRole);
        const QVariant reached = index.data(DownloadListModel::ReachedRole);
        // Validity decides, not the value: a progress of 0 still gets its bar. Progress wins when
        // both roles are set.
        if (progress.isValid()) {
            paintProgress(painter, cell, progress.toDouble(), index.data(DownloadListModel::DetailsRole).toMap(), font);
        } else if (reached.isValid()) {
            paintStopped(painter, cell, index, reached.toDouble(), font);
        } else {
            painter->setPen(statusColor(statusOf(index)));
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            // On the title's line.
            painter->drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignCenter,
                              QFontMetrics(font).elidedText(shown, Qt::ElideRight, cell.width() - 8));
        }
        break;
    }
    case DownloadListModel::ActionColumn: {
        const QPixmap dots = Icons::tinted(QStringLiteral("assets/icons/more_vert.svg"), darkGrey, QSize(20, 20),
                                           painter->device()->devicePixelRatioF());
        painter->drawPixmap(cell.center().x() - 10, cell.center().y() - 10, dots);
        break;
    }
    default:
        painter->drawText(cell, Qt::AlignCenter, shown);
    }
    painter->restore();
}

bool DownloadRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.column() == DownloadListModel::FilesColumn) {
        const QString title = index.data(Qt::DisplayRole).toString();
        const QRect room = titleRect(option.rect);
        // Measured in the row font against the title's rectangle, not the whole cell. A title
        // exactly as wide as its room counts as whole.
        if (QFontMetrics(rowFont(view->font())).horizontalAdvance(title) > room.width()) {
            const QString reason = index.data(Qt::ToolTipRole).toString();
            QToolTip::showText(event->globalPos(), reason.isEmpty() ? title : title + QLatin1Char('\n') + reason,
                               view->viewport(), option.rect);
            // Marks the event as handled, so the base class does not replace this tooltip with its
            // own.
            return true;
        }
    }
    // Otherwise the row's own tooltip: a failure's reason, or none.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void DownloadRowDelegate::paintStopped(QPainter *painter, const QRect &cell, const QModelIndex &index, double reached,
                                       const QFont &base) const
{
    const QString word = index.data(DownloadListModel::StatusRole).toString();
    // The word on the first line, how far the download got below it.
    QFont wordFont = base;
    wordFont.setWeight(QFont::DemiBold);
    QFont percentFont = base;
    percentFont.setPixelSize(12);
    const int wordHeight = QFontMetrics(wordFont).height();
    const int percentHeight = QFontMetrics(percentFont).height();
    // Centres both lines as one block: with heights 16 and 15 in a 68-pixel cell, (68 - 33) / 2
    // puts the word 17 pixels down.
    const int top = cell.top() + (cell.height() - wordHeight - 2 - percentHeight) / 2;
    const QRect wordRect(cell.left() + 4, top, cell.width() - 8, wordHeight);
    painter->setFont(wordFont);
    painter->setPen(statusColor(statusOf(index)));
    painter->drawText(wordRect, Qt::AlignCenter,
                      QFontMetrics(wordFont).elidedText(word, Qt::ElideRight, wordRect.width()));
    painter->setFont(percentFont);
    painter->setPen(darkGrey);
    // When `bounded` gives no value the text reads 0%. Rounding is to the nearest whole, so a
    // bounded 99.6 reads 100%.
    painter->drawText(QRect(wordRect.left(), wordRect.bottom() + 2, wordRect.width(), percentHeight), Qt::AlignCenter,
                      QString::number(qRound(Progress::bounded(reached).value_or(0.0))) + QLatin1Char('%'));
}

void DownloadRowDelegate::paintProgress(QPainter *painter, const QRect &cell, double progress,
                                        const QVariantMap &details, const QFont &base) const
{
    // The same two fonts as a paused row's word and percentage.
    QFont headFont = base;
    headFont.setWeight(QFont::DemiBold);
    QFont smallFont = base;
    smallFont.setPixelSize(12);
    const QFontMetrics head(headFont);
    const QFontMetrics small(smallFont);
    const int width = cell.width() - 8;

    const QString percent = QString::number(qRound(Progress::bounded(progress).value_or(0.0))) + QLatin1Char('%');
    const QString step = details.value(QStringLiteral("step")).toString();
    const QString timeLeft = details.value(QStringLiteral("timeLeft")).toString();
    QString headLine = percent;
    // The time left is added whole or not at all, so a narrow column never shows half of it.
    if (!timeLeft.isEmpty() && head.horizontalAdvance(percent + QStringLiteral(" \u00B7 ") + timeLeft) <= width)
        headLine += QStringLiteral(" \u00B7 ") + timeLeft;
    // Below it the step, or the sizes in the longest form that fits, then the speed.
    QStringList lines;
    // A step takes the place of both sizes and speed.
    if (!step.isEmpty()) {
        lines << step;
    } else {
        const QString sizes = details.value(QStringLiteral("sizes")).toString();
        const QString shortSizes = details.value(QStringLiteral("shortSizes")).toString();
        if (!sizes.isEmpty())
            lines << (small.horizontalAdvance(sizes) <= width ? sizes : shortSizes);
        if (const QString speed = details.value(QStringLiteral("speed")).toString(); !speed.isEmpty())
            lines << speed;
    }

    // With no lines below the percentage the bar is thicker.
    const int barHeight = lines.isEmpty() ? 12 : 8;
    // With a head line of 16 and two small lines of 15 the block is 8 + 5 + 16 + 30 = 59 high, so
    // it starts 4 pixels down in a 68-pixel cell. A further line would not fit.
    const int blockHeight = barHeight + 5 + head.height() + static_cast<int>(lines.size()) * small.height();
    const int top = cell.top() + (cell.height() - blockHeight) / 2;
    const QRectF bar(cell.left() + 8, top, cell.width() - 16, barHeight);
    const double radius = barHeight / 2.0;
    painter->setPen(Qt::NoPen);
    painter->setBrush(track);
    painter->drawRoundedRect(bar, radius, radius);
    const double fraction = Progress::bounded(progress).value_or(0.0) / 100.0;
    if (fraction > 0) {
        painter->save();
        // The full bar is drawn again but clipped to the done part, so its left end keeps the
        // track's curve even at a few percent. At 25 on a bar 104 wide, 26 pixels show. The inner
        // save and restore end the clip, which would otherwise hide the texts below.
        painter->setClipRect(QRectF(bar.left(), bar.top(), bar.width() * fraction, bar.height()));
        painter->setBrush(Theme::accent);
        painter->drawRoundedRect(bar, radius, radius);
        painter->restore();
    }
    // Unlike QRect's, QRectF's bottom is top plus height, so this is the 5-pixel gap counted in
    // the block's height.
    int y = static_cast<int>(bar.bottom()) + 5;
    painter->setFont(headFont);
    // The bar was drawn without a pen; text needs one again.
    painter->setPen(text);
    painter->drawText(QRect(cell.left() + 4, y, width, head.height()), Qt::AlignCenter,
                      head.elidedText(headLine, Qt::ElideRight, width));
    y += head.height();
    painter->setFont(smallFont);
    painter->setPen(darkGrey);
    for (const QString &line : std::as_const(lines)) {
        painter->drawText(QRect(cell.left() + 4, y, width, small.height()), Qt::AlignCenter,
                          small.elidedText(line, Qt::ElideRight, width));
        y += small.height();
    }
}
