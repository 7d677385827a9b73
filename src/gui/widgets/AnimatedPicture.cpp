#include "widgets/AnimatedPicture.h"

#include <QEvent>
#include <QIconEngine>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QWindow>

namespace {

// A frame without a delay of its own stays as long as browsers keep it.
constexpr int defaultDelay = 100;
// Shorter delays are raised to this: nobody sees a picture change faster, the processor would.
constexpr int shortestDelay = 20;

class FrameIconEngine : public QIconEngine
{
public:
    explicit FrameIconEngine(FramePlayer *player)
        : m_player(player)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        if (m_player)
            painter->drawPixmap(rect, m_player->currentFrame());
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        if (!m_player)
            return {};
        QPixmap frame = m_player->currentFrame();
        const QSize wanted = size * scale;
        if (!frame.isNull() && frame.size() != wanted) {
            frame = frame.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            frame.setDevicePixelRatio(scale);
        }
        return frame;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QIconEngine *clone() const override { return new FrameIconEngine(m_player); }

private:
    QPointer<FramePlayer> m_player;
};

} // namespace

FramePlayer::FramePlayer(const QString &path, QSize size, QWidget *viewer, QColor background)
    : QObject(viewer)
    , m_path(path)
    , m_size(size)
    , m_background(background)
    , m_viewer(viewer)
{
    viewer->installEventFilter(this);
}

FramePlayer::~FramePlayer() = default;

bool FramePlayer::decodeUpTo(qsizetype index)
{
    if (m_frames.isEmpty() && !m_reader) {
        m_reader = std::make_unique<QImageReader>(m_path);
        if (!m_reader->canRead())
            m_reader.reset();
    }
    while (m_frames.size() <= index && m_reader) {
        QImage image = m_reader->read();
        if (image.isNull()) {
            m_reader.reset(); // the last frame has been read (or the rest cannot be)
            break;
        }
        const int delay = m_reader->nextImageDelay();
        const qreal ratio = m_viewer ? m_viewer->devicePixelRatioF() : 1.0;
        image = image.scaled(m_size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (m_background.isValid()) {
            QImage opaque(image.size(), QImage::Format_RGB32);
            opaque.fill(m_background);
            QPainter(&opaque).drawImage(0, 0, image);
            image = std::move(opaque);
        }
        QPixmap frame = QPixmap::fromImage(std::move(image));
        frame.setDevicePixelRatio(ratio);
        m_frames << frame;
        m_delays << (delay > 0 ? std::max(delay, shortestDelay) : defaultDelay);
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
    followWindow();
    // A still picture needs no clock; neither does one nobody sees.
    const bool animated = m_reader || m_frames.size() > 1;
    if (animated && canBeSeen()) {
        if (!m_timer.isActive() && decodeUpTo(m_index))
            m_timer.start(m_delays.at(m_index), Qt::CoarseTimer, this);
    } else {
        m_timer.stop();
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

void FramePlayer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_timer.stop();
    if (!canBeSeen())
        return;
    const qsizetype next = m_index + 1;
    m_index = decodeUpTo(next) ? next : 0;
    Q_EMIT frameChanged();
    if (decodeUpTo(m_index))
        m_timer.start(m_delays.at(m_index), Qt::CoarseTimer, this);
}

AnimatedPicture::AnimatedPicture(const QString &path, QSize size, QColor background, QWidget *parent)
    : QWidget(parent)
    , m_player(new FramePlayer(path, size, this, background))
{
    setFixedSize(size);
    if (background.isValid())
        setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_player, &FramePlayer::frameChanged, this, qOverload<>(&QWidget::update));
}

void AnimatedPicture::paintEvent(QPaintEvent *)
{
    const QPixmap frame = m_player->currentFrame();
    if (frame.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), frame);
}

QIcon animatedIcon(FramePlayer *player)
{
    return QIcon(new FrameIconEngine(player));
}
