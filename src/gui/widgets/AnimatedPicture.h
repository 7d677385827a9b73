#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>

class QImageReader;
class QWindow;

// The frames of an animated picture (a GIF), each decoded and scaled once, and the clock that
// shows them in turn for ever, but only while someone can see them: the widget that shows them is
// visible and its window is neither hidden, minimised nor unexposed. Otherwise no timer runs at
// all. The first frame is decoded when it is first needed, the others as the first round reaches
// them; from the second round on nothing is decoded again.
class FramePlayer : public QObject
{
    Q_OBJECT

public:
    // `background`, when valid, is painted under every frame, so the frames are opaque.
    FramePlayer(const QString &path, QSize size, QWidget *viewer, QColor background = {});
    ~FramePlayer() override;

    // The frame to show now (a null pixmap when the picture cannot be read).
    QPixmap currentFrame();
    QSize size() const { return m_size; }
    bool isRunning() const { return m_timer.isActive(); }
    // How many frames have been decoded so far.
    qsizetype decodedFrames() const { return m_frames.size(); }

Q_SIGNALS:
    void frameChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool decodeUpTo(qsizetype index);
    bool canBeSeen() const;
    void followWindow();
    void updateClock();

    QString m_path;
    QSize m_size;
    QColor m_background;
    QPointer<QWidget> m_viewer;
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_windowHandle;
    std::unique_ptr<QImageReader> m_reader; // until every frame is decoded
    QList<QPixmap> m_frames;
    QList<int> m_delays; // milliseconds each frame stays
    qsizetype m_index = 0;
    QBasicTimer m_timer;
};

// A fixed-size animated picture.
class AnimatedPicture : public QWidget
{
    Q_OBJECT

public:
    // With a valid `background` (the colour it sits on) the picture repaints only itself.
    AnimatedPicture(const QString &path, QSize size, QColor background = {}, QWidget *parent = nullptr);

    FramePlayer *player() const { return m_player; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FramePlayer *m_player;
};

// An icon that shows the player's current frame; set it once on a button and repaint the button
// on every frame change (setting a new icon each frame would lay the button out again each time).
QIcon animatedIcon(FramePlayer *player);
