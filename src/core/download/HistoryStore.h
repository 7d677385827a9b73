#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include "download/DownloadHistory.h"

#include <memory>
#include <optional>

// Where the download history ("downloadHistory") is kept: its own file beside the preferences,
// "downloadHistory.json" in the configuration folder. A new value is readable at once; the file is
// written on a worker thread, atomically (a crash leaves the old or the new history, never a mix),
// and only the latest value is written when saves come quicker than the disk.
class HistoryStore
{
public:
    static HistoryStore &instance();

    // The stored text; nothing when no history has been saved yet.
    std::optional<QString> read();
    // Takes a text read from the file a moment ago (on another thread, at start-up) as the stored
    // text, so that read() need not read the file again; ignored once this process has read or
    // written the history.
    void takeRead(const QString &text);
    // Lets the next read() read the file again, as at start-up (tests).
    void forget();
    void write(const QString &text);
    // Forgets the value and removes the file (tests, and a fresh start).
    void clear();

    // The stored history restored at `now` (DownloadHistory::restore); nothing when none has been
    // saved yet.
    std::optional<DownloadHistory::Restored> restore(qint64 now);
    // Starts reading and restoring the stored history on a worker thread, for the next restore() to
    // take instead of doing it there: at start-up the window is built on one core while the history
    // is read on another. The result is taken only while the stored text is still the one it was
    // read from (this process has not written another since), and is what restore() would give.
    void restoreAhead();

    // Blocks until every write that was started has reached the disk.
    void waitForWrites();

    QString filePath() const { return m_path; }

    ~HistoryStore();

private:
    HistoryStore();
    void writeLoop();

    const QString m_path;
    bool m_loaded = false;
    std::optional<QString> m_value;

    QMutex m_mutex;
    QWaitCondition m_idle;
    std::optional<QByteArray> m_pending; // the latest text not yet handed to the disk
    bool m_writing = false;

    struct Ahead;
    std::shared_ptr<Ahead> m_ahead; // a restore started ahead, until taken
};
