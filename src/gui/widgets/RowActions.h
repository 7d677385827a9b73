#pragma once

#include <QString>

#include <functional>

#include "desktop/FileLauncher.h"

class DownloadManager;
class QMenu;
class QWidget;

// What the row of a download offers besides pausing and resuming it: open its file, show the
// file in its folder, copy the link it came from, retry it, remove it from the list. The one
// place of the window that reads what a download stored (its file, its address); each action
// says in the window what kept it from happening ("The file is no longer there").
class RowActions
{
public:
    // Messages are shown in `messages`' window.
    RowActions(DownloadManager *manager, FileLauncher files, QWidget *messages);

    // The finished file of a completed download, when it is still where the download put it.
    QString finishedFile(const QString &id) const;
    // The address a download came from (rebuilt from its video id for a playlist's video); empty
    // when unknown.
    QString sourceOf(const QString &id) const;
    // A failed or stopped download can run again.
    bool canRetry(const QString &id) const;

    // Opens a completed download's file with the desktop's program for it.
    void open(const QString &id) const;
    void showInFolder(const QString &id) const;
    void copyLink(const QString &id) const;
    // Runs a failed or stopped download again in place, continuing what it had (like resume).
    void retry(const QString &id) const;
    // Takes the download off the list, its process and unfinished files with it; a finished file
    // stays.
    void remove(const QString &id) const;

    // The row's menu: Open, Show in folder, Copy link, Retry (for what can run again), and Remove
    // from list, each enabled when it can act. `removed` runs after Remove from list.
    void fillMenu(QMenu *menu, const QString &id, std::function<void()> removed) const;

private:
    DownloadManager *m_manager;
    FileLauncher m_files;
    QWidget *m_messages;
};
