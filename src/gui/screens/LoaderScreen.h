#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;

// The start-up screen: makes sure yt-dlp, ffmpeg and ffprobe are in the tools folder (fetching
// them when one is missing), then gives way to the main window for good. A failure stays on screen.
class LoaderScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LoaderScreen(QWidget *parent = nullptr);

    QString statusText() const { return _statusText; }
    double progress() const { return _progress; }
    // "10%" for 0.1: the whole percent, truncated; empty below 0.001.
    static QString percentageText(double progress);

    // The start-up sequence; started when the screen is first shown.
    QCoro::Task<> _initializeApp();

Q_SIGNALS:
    // The sequence ended: with the main window shown, or with the failure text on screen.
    void initializationFinished(bool succeeded);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setStage(const QString &text, double progress);
    void redraw();

    QString _statusText = QStringLiteral("Initializing...");
    double _progress = 0;
    bool m_started = false;
    QLabel *m_percentage;
    QLabel *m_status;
};
