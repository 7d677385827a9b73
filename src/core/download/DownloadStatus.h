#pragma once

// Where a download stands. The words the history stores for each (DownloadHistory::statusWord) and
// the words the list shows (DownloadListModel) are made from this and nowhere else.
enum class DownloadStatus {
    Pending,     // no status known (an entry stored without one, or with a word of no known kind)
    Starting,    // a single address, waiting in the queue or about to start
    Queued,      // a playlist video, waiting in the queue
    Resuming,    // a resume was asked for and its run is being prepared
    Downloading, // a run reports its progress
    Paused,      // stopped on purpose, to be resumed
    Cancelled,   // stopped on purpose
    Completed,
    Failed,
};

// Whether a pause or stop ended the download's run (it keeps how far it got, no bar runs).
constexpr bool isStopped(DownloadStatus status)
{
    return status == DownloadStatus::Paused || status == DownloadStatus::Cancelled;
}
