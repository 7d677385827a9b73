#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "widgets/PreparedFrames.h"

#include <memory>
#include <optional>

class QImageReader;
class QWindow;

// The frames of an animated picture (a GIF), each decoded and scaled once, shown in turn for ever,
// but only while someone can see them: the widget that shows them is visible and its window is
// neither hidden, minimised nor unexposed. Otherwise it is off the clock. The window's own pictures
// come prepared by the build for a pixel ratio of 1 (BuiltFrames.h). Of any other the first frame
// is decoded when it is first needed, the others as the first round reaches them; from the second
// round on nothing is decoded again.
//
// All players share one clock: frames of different pictures that are due within a few
// milliseconds of each other change together, so the window repaints them in one pass and the
// process wakes up once for them. Each player keeps its own schedule, so none runs faster or
// slower for it.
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
    // Whether it is on the clock.
    bool isRunning() const;
    // How many frames have been decoded so far.
    qsizetype decodedFrames() const { return m_frames.size(); }
    // Whether its frames came prepared by the build (BuiltFrames.h) instead of decoded here.
    bool preparedByBuild() const { return m_preparedByBuild; }

    // The frames the build prepared for a picture shown at `size` on `background` at `ratio`,
    // over the program's own data; none when the build prepared no such picture.
    static std::optional<PreparedFrames::Frames> builtFrames(const QString &path, QSize size, qreal ratio,
                                                             const QColor &background);
    // Shows the next frame; gives how long it stays. Called by the clock.
    int advance();

Q_SIGNALS:
    void frameChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes the frames the build prepared for the pixel ratio shown at, if it did.
    bool takeBuilt();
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
    bool m_started = false; // the frames have been looked for
    bool m_preparedByBuild = false;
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

// A push button with an animated picture before its text, the two centred together as a button
// centres its icon and text. The picture is a child widget, opaque on the button's background
// colour, so a frame repaints only the picture. Give the button room for it on the left in its
// style sheet: padding-left of at least the picture's width and pictureGap more than on the right.
class AnimatedIconButton : public QPushButton
{
    Q_OBJECT

public:
    static constexpr int pictureGap = 8;

    AnimatedIconButton(const QString &text, const QString &picturePath, QSize pictureSize, QColor background,
                       QWidget *parent = nullptr);

    AnimatedPicture *picture() const { return m_picture; }

protected:
    bool event(QEvent *event) override;

private:
    void placePicture();

    AnimatedPicture *m_picture;
};
