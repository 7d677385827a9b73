#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class DesktopNotifier;
class DownloadManager;
class QWidget;

// Tells the desktop when a download completes or fails while the window is not the active one: the
// video's title and the result; for a playlist one notice when its last video has ended, with how
// many were downloaded. A click on a notice brings the window forward. None when the preference
// "notifications" is "false".
class DownloadNotices : public QObject
{
    Q_OBJECT

public:
    // What shows a notice; by default a DesktopNotifier, made at the first notice (so that nothing
    // of D-Bus is set up at start-up). Tests give their own.
    using MakeNotifier = std::function<DesktopNotifier *(QObject *parent)>;

    DownloadNotices(DownloadManager *manager, QWidget *window, MakeNotifier makeNotifier = {},
                    QObject *parent = nullptr);

    // The texts of a notice: the title, and the result as one line.
    struct Notice
    {
        QString title;
        QString text;
    };

private:
    struct Playlist
    {
        QSet<QString> waiting; // its videos added in this session that have not ended yet
        int completed = 0;
        int failed = 0;
    };

    void takeAppended(int first, int count);
    void takeEnded(const QString &id, bool succeeded);
    void takeRemoved(int index);
    void endPlaylistIfDone(const QString &title);
    void show(const Notice &notice);
    void bringWindowForward();

    QPointer<DownloadManager> m_manager;
    QPointer<QWidget> m_window;
    MakeNotifier m_makeNotifier;
    DesktopNotifier *m_notifier = nullptr;
    QHash<QString, Playlist> m_playlists; // by playlist title
};
