/*
 * Plays animated pictures inside widgets, with one application-wide timer driving the players that
 * are on show. A FramePlayer takes its frames from the table made by the build or decodes them as
 * they are needed, and keeps them with their delays. Events on the viewer, its window and the
 * native window queue updateClock(), which puts the player on the AnimationClock or takes it off.
 * The clock calls advance(), which moves the index and emits frameChanged(); AnimatedPicture
 * answers with an immediate repaint that fetches currentFrame(). AnimatedIconButton sets such a
 * picture beside a button's text.
 */
#include "widgets/AnimatedPicture.h"

#include "widgets/BuiltFrames.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimerEvent>
#include <QWindow>

namespace {

// Frames due this close to each other change together.
constexpr qint64 togetherWithin = 25;

// Maps players to the time their next frame is due and sets one timer for the earliest. It holds
// plain pointers, so a player must leave through remove() before it is destroyed.
class AnimationClock : public QObject
{
public:
    static AnimationClock &instance()
    {
        // Owned by the application, so that its timer ends with the event loop's thread.
        static QPointer<AnimationClock> clock;
        // The QPointer turns null when the application deletes the clock, so no dangling reference
        // is returned afterwards.
        if (!clock)
            clock = new AnimationClock(QCoreApplication::instance());
        return *clock;
    }

    void add(FramePlayer *player, int delay)
    {
        m_due.insert(player, m_time.elapsed() + delay);
        schedule();
    }

    void remove(FramePlayer *player)
    {
        if (m_due.remove(player))
            schedule();
    }

    bool contains(const FramePlayer *player) const { return m_due.contains(const_cast<FramePlayer *>(player)); }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != m_timer.timerId()) {
            QObject::timerEvent(event);
            return;
        }
        const qint64 now = m_time.elapsed();
        // A copy of the keys: advance() emits a signal whose receivers may add or remove players,
        // which would upset a walk over the hash itself. The lookup below skips a player that has
        // left since, before its pointer is followed.
        const QList<FramePlayer *> players = m_due.keys();
        for (FramePlayer *player : players) {
            const auto due = m_due.constFind(player);
            // With now at 1000, a frame due at 1020 changes in this pass and one due at 1030 waits
            // for the next.
            if (due == m_due.cend() || *due > now + togetherWithin)
                continue;
            const int delay = player->advance();
            if (!m_due.contains(player))
                continue; // it left the clock while it changed
            // The schedule adds up the delays; after a stall it starts again from now.
            const qint64 next = *due + delay;
            // Due at 1020, shown at 1000 with a delay of 40: next at 1060, so changing early does
            // not speed the picture up. Due at 1000 but reached at 5000 with a delay of 100: next
            // at 5100, without racing through the missed frames.
            m_due[player] = next > now ? next : now + delay;
        }
        schedule();
    }

private:
    explicit AnimationClock(QObject *parent)
        : QObject(parent)
    {
        m_time.start();
    }

    void schedule()
    {
        if (m_due.isEmpty()) {
            m_timer.stop();
            return;
        }
        const qint64 next = *std::min_element(m_due.cbegin(), m_due.cend());
        // A time already past is clamped to 0, as a timer takes no negative interval. If the
        // coarse timer fires before anything is due, timerEvent() changes no frame and comes back
        // here.
        m_timer.start(static_cast<int>(std::max<qint64>(0, next - m_time.elapsed())), Qt::CoarseTimer, this);
    }

    QElapsedTimer m_time;
    QBasicTimer m_timer;
    QHash<FramePlayer *, qint64> m_due; // when each player's next frame is due, on m_time
};

// The table row the build prepared for these values, if any.
const BuiltFrames::Set *builtSet(const QString &path, QSize size, qreal ratio, const QColor &background)
{
    const QSize pixels = size * ratio;
    for (int i = 0; i < BuiltFrames::setCount; ++i) {
        const BuiltFrames::Set &set = BuiltFrames::sets[i];
        // The ratio is compared in whole percent, so floating-point noise does not spoil a match.
        // Without a valid background nothing matches, because the prepared frames have their
        // colour painted in.
        if (path == QLatin1String(set.path) && pixels == QSize(set.width, set.height)
            && qRound(ratio * 100) == set.ratioPercent && background.isValid() && background.rgba() == set.background)
            return &set;
    }
    return nullptr;
}

} // namespace

// The player belongs to the viewer, which must not be null, and is deleted with it. Nothing is
// read here; that waits for the first paint or the first time on the clock.
FramePlayer::FramePlayer(const QString &path, QSize size, QWidget *viewer, QColor background)
    : QObject(viewer)
    , m_path(path)
    , m_size(size)
    , m_background(background)
    , m_viewer(viewer)
{
    viewer->installEventFilter(this);
}

std::optional<PreparedFrames::Frames> FramePlayer::builtFrames(const QString &path, QSize size, qreal ratio,
                                                               const QColor &background)
{
    const BuiltFrames::Set *set = builtSet(path, size, ratio, background);
    if (!set)
        return std::nullopt;
    PreparedFrames::Frames frames;
    const qsizetype frameSize = qsizetype(set->width) * set->height;
    // Frames lie back to back: for a 20 by 20 set, frameSize is 400 and frame 3 starts at pixel
    // 1200.
    for (int frame = 0; frame < set->count; ++frame) {
        // The program's own data, not copied.
        frames.images << QImage(reinterpret_cast<const uchar *>(set->pixels + frame * frameSize), set->width,
                                set->height, set->width * 4, QImage::Format_RGB32);
        frames.delays << set->delays[frame];
    }
    return frames;
}

FramePlayer::~FramePlayer()
{
    AnimationClock::instance().remove(this);
}

bool FramePlayer::isRunning() const
{
    return AnimationClock::instance().contains(this);
}

bool FramePlayer::takeBuilt()
{
    const qreal ratio = m_viewer ? m_viewer->devicePixelRatioF() : 1.0;
    std::optional<PreparedFrames::Frames> ahead = builtFrames(m_path, m_size, ratio, m_background);
    m_preparedByBuild = ahead.has_value();
    if (!ahead || ahead->images.isEmpty())
        return false;
    for (QImage &image : ahead->images) {
        QPixmap frame = QPixmap::fromImage(std::move(image));
        frame.setDevicePixelRatio(ratio);
        m_frames << frame;
    }
    m_delays = std::move(ahead->delays);
    return true;
}

// Makes sure the frame at `index` is in m_frames, reading on in order as far as needed; false
// means the picture has no such frame. The prepared frames are tried once, on the first call. From
// then on a null m_reader means there is nothing more to read, also for a picture that could not
// be opened.
bool FramePlayer::decodeUpTo(qsizetype index)
{
    if (!m_started) {
        m_started = true;
        if (!takeBuilt())
            m_reader = std::make_unique<QImageReader>(m_path);
        if (m_reader && !m_reader->canRead())
            m_reader.reset();
    }
    while (m_frames.size() <= index && m_reader) {
        QImage image = m_reader->read();
        if (image.isNull()) {
            m_reader.reset(); // the last frame has been read (or the rest cannot be)
            break;
        }
        // Asked right after read(), this is the time the frame just read stays.
        const int delay = m_reader->nextImageDelay();
        const qreal ratio = m_viewer ? m_viewer->devicePixelRatioF() : 1.0;
        QPixmap frame = QPixmap::fromImage(PreparedFrames::prepare(std::move(image), m_size, ratio, m_background));
        frame.setDevicePixelRatio(ratio);
        m_frames << frame;
        m_delays << PreparedFrames::keptDelay(delay);
        // Dropping the reader as soon as the last frame is known lets updateClock() see a
        // one-frame picture as still. Where the format gives no count, imageCount() is 0 and the
        // null image above ends the reading instead.
        if (!m_reader->supportsAnimation() || m_reader->imageCount() == m_frames.size())
            m_reader.reset();
    }
    return index < m_frames.size();
}

QPixmap FramePlayer::currentFrame()
{
    if (!decodeUpTo(m_index))
        return {};
    return m_frames.at(m_index);
}

bool FramePlayer::canBeSeen() const
{
    if (!m_viewer || !m_viewer->isVisible() || !m_window || m_window->isMinimized())
        return false;
    return !m_windowHandle || m_windowHandle->isExposed();
}

// Moves the event filters to the window the viewer is in now. The viewer can be reparented, and
// the native window can appear later than the widget or be replaced, so both are compared on each
// call.
void FramePlayer::followWindow()
{
    if (!m_viewer)
        return;
    QWidget *window = m_viewer->window();
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (m_window)
            m_window->installEventFilter(this);
    }
    QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle != m_windowHandle) {
        if (m_windowHandle)
            m_windowHandle->removeEventFilter(this);
        m_windowHandle = handle;
        if (m_windowHandle)
            m_windowHandle->installEventFilter(this);
    }
}

void FramePlayer::updateClock()
{
    // Must come first: canBeSeen() judges by the window and handle found here.
    followWindow();
    AnimationClock &clock = AnimationClock::instance();
    // A still picture needs no clock; neither does one nobody sees.
    const auto animated = [this] { return m_reader || m_frames.size() > 1; };
    if ((animated() || !m_started) && canBeSeen()) {
        // A player already on the clock keeps its due time, however many events arrive. animated()
        // is asked again because decoding the first frame may have shown that there is just one.
        if (!clock.contains(this) && decodeUpTo(m_index) && animated())
            clock.add(this, m_delays.at(m_index));
    } else {
        clock.remove(this);
    }
}

bool FramePlayer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
    case QEvent::ParentChange:
    case QEvent::WinIdChange:
    case QEvent::PlatformSurface:
        // Decided once the event has done its work: the widget's visibility changes after its
        // hide event has been delivered.
        QMetaObject::invokeMethod(this, &FramePlayer::updateClock, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

int FramePlayer::advance()
{
    const qsizetype next = m_index + 1;
    // After the last frame it goes back to 0: with three frames and m_index at 2, frame 3 does not
    // exist.
    m_index = decodeUpTo(next) ? next : 0;
    Q_EMIT frameChanged();
    return decodeUpTo(m_index) ? m_delays.at(m_index) : PreparedFrames::defaultDelay;
}

AnimatedPicture::AnimatedPicture(const QString &path, QSize size, QColor background, QWidget *parent)
    : QWidget(parent)
    , m_player(new FramePlayer(path, size, this, background))
{
    setFixedSize(size);
    // Qt then skips painting what lies behind the picture, which holds because a valid background
    // makes the frames opaque.
    if (background.isValid())
        setAttribute(Qt::WA_OpaquePaintEvent);
    // Painted at once, in the clock's own wake-up: an update() would post a request and wake the
    // event loop a second time for every frame.
    connect(m_player, &FramePlayer::frameChanged, this, qOverload<>(&QWidget::repaint));
}

void AnimatedPicture::paintEvent(QPaintEvent *)
{
    const QPixmap frame = m_player->currentFrame();
    if (frame.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), frame);
}

AnimatedIconButton::AnimatedIconButton(const QString &text, const QString &picturePath, QSize pictureSize,
                                       QColor background, QWidget *parent)
    : QPushButton(text, parent)
    , m_picture(new AnimatedPicture(picturePath, pictureSize, background, this))
{
    // Clicks and hovering over the picture go to the button underneath.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->setFocusPolicy(Qt::NoFocus);
}

bool AnimatedIconButton::event(QEvent *event)
{
    // The button handles the event first, so that placePicture() measures with the new size, style
    // and font.
    const bool handled = QPushButton::event(event);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        placePicture();
        break;
    default:
        break;
    }
    return handled;
}

void AnimatedIconButton::placePicture()
{
    // Where the style centres the text, the picture stands pictureGap before it.
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const QSize size = m_picture->size();
    // With contents starting at 40 and 160 wide, a text of 100 starts at 70; a picture 20 wide
    // with the gap of 8 then stands at 42.
    const int textLeft = contents.x() + (contents.width() - textWidth) / 2;
    QRect place(QPoint(textLeft - pictureGap - size.width(), contents.y() + (contents.height() - size.height()) / 2),
                size);
    // The place is worked out for left-to-right and mirrored within the button for right-to-left
    // layouts.
    m_picture->setGeometry(QStyle::visualRect(layoutDirection(), rect(), place));
}
