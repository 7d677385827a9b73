#pragma once

#include "tools/ToolProvisioner.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

class QLabel;
class QPushButton;

// The start-up screen: makes sure yt-dlp, ffmpeg and ffprobe are in the tools folder (fetching
// them when one is missing), then gives way to the main window for good.
//
// A failure always ends somewhere useful: the spinner stops, the failure is said in plain words
// (read out to screen readers as an alert) above the full error text (selectable), and "Retry"
// (focused) runs the start-up again from the beginning. When yt-dlp, ffmpeg and ffprobe are
// installed on the system, "Use the installed tools" links them into the tools folder and opens
// the main window.
//
// Its spinner and texts are made when there is first something to show. With the tools in place
// it gives way to the main window as soon as it is shown, before its first frame, and none of
// them is ever made.
class LoaderScreen : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // How the tools are fetched, and where installed tools are looked for.
        ToolProvisioner::Options tools{};
        // Reads the widget's accessible name out to screen readers: raises QAccessible::Alert on
        // it, as the message bar does. (A platform without a screen reader, such as offscreen,
        // hears nothing; tests listen here.)
        std::function<void(QWidget *shown)> announce = raiseAlert;
        // Makes the main window that replaces this screen once the tools are in place.
        std::function<QWidget *()> mainWindow;
    };

    static void raiseAlert(QWidget *shown);

    explicit LoaderScreen(QWidget *parent = nullptr);
    explicit LoaderScreen(Options options, QWidget *parent = nullptr);

    // The stage, or after a failure "Error during initialization: " and the full error text.
    QString statusText() const { return _statusText; }
    double progress() const { return _progress; }
    // After a failure, what failed and what to do, in plain words; empty otherwise.
    QString failureText() const { return m_failureText; }
    // "10%" for 0.1: the whole percent, truncated; empty below 0.001.
    static QString percentageText(double progress);

    // The start-up sequence; started when the screen is first shown, and again by Retry.
    QCoro::Task<> _initializeApp();

Q_SIGNALS:
    // The sequence ended: with the main window shown, or with the failure on screen.
    void initializationFinished(bool succeeded);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildContent();
    void setStage(const QString &text, double progress);
    void redraw();
    void showWorking();
    void showFailure(const std::exception &error);
    void retry();
    void useInstalledTools();
    void openMainWindow();

    Options m_options;
    QString _statusText = QStringLiteral("Initializing...");
    double _progress = 0;
    QString m_failureText;
    bool m_started = false;
    bool m_running = false;
    // Made by buildContent() when there is first something to show.
    QWidget *m_indicator = nullptr; // the spinner, with the percentage over it
    QLabel *m_percentage = nullptr;
    QLabel *m_failure = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_useInstalled = nullptr;
};
