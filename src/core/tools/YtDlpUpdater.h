// Keeping the tools folder's yt-dlp current: a check at most once a day, and on demand.
#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

template<typename T>
class QPromise;

// Replaces the tools folder's yt-dlp by the latest release when that is newer, safely.
//
// A check asks the release lookup that first-run provisioning uses for the latest yt-dlp and
// compares its tag with what the installed yt-dlp reports (`--version`). Only a newer release is
// fetched, under a hidden name inside the tools folder, verified like the first download (the
// asset's digest or the release's SHA2-256SUMS), made executable and run there with `--version`: a
// file that does not report a version newer than the installed one is deleted. Then, once the
// download engine runs nothing, the old yt-dlp is kept as "yt-dlp.previous" (a link stays a link
// to the same place) and the new file is renamed over "yt-dlp" in one step: a link there is
// replaced, never written through. At no moment is "yt-dlp" missing or unverified.
//
// Failures go to the console ("yt-dlp update failed: <reason>") and leave the old yt-dlp as it was.
// The object must outlive nothing: a check whose updater is destroyed ends without a swap and
// deletes its download.
class YtDlpUpdater : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Milliseconds since 1970-01-01 UTC; the system clock when empty.
        std::function<qint64()> clock;
        // The tools folder; the platform's when empty.
        QString toolsFolder;
        // Automatic checks run at most once in this time.
        std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
        // A download failure's check does not run when any check ran within this time.
        std::chrono::milliseconds failureCheckInterval{std::chrono::hours(1)};
        // A transfer that brings no data for this long fails.
        std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
        // Time limit of `yt-dlp --version`.
        std::chrono::milliseconds versionTimeLimit{std::chrono::seconds(60)};
        // Whether the download engine runs nothing now; the swap waits until it does (told by
        // engineIdle()). Always idle when empty.
        std::function<bool()> isEngineIdle;
    };

    // What a check came to.
    struct Result
    {
        enum class Kind {
            Updated,  // the new yt-dlp is in place
            UpToDate, // the latest release is not newer than the installed yt-dlp
            Skipped,  // no check ran: not due, switched off, or another check is running
            Failed,   // the check failed; the old yt-dlp is as it was
        };
        Kind kind = Kind::Skipped;
        QString version; // Updated: the new version; UpToDate: the installed one
        QString reason;  // Skipped and Failed: why
    };

    explicit YtDlpUpdater(QObject *parent = nullptr);
    explicit YtDlpUpdater(Options options, QObject *parent = nullptr);
    ~YtDlpUpdater() override;

    // Checks now, whatever the preference and the time of the last check ("Update yt-dlp now").
    // Every check that reaches the release lookup stores its time (the preference
    // "ytDlpLastUpdateCheck"); one check runs at a time, a second one meanwhile is Skipped.
    QCoro::Task<Result> checkNow();
    // The automatic check: only when the preference "ytDlpAutoUpdate" is not "false" and no check
    // ran within Options::checkInterval.
    QCoro::Task<Result> checkIfDue();
    // The check after a download failed in a way a newer yt-dlp often fixes: like checkIfDue(),
    // but due when no check ran within Options::failureCheckInterval.
    QCoro::Task<Result> checkAfterFailure();

    bool isChecking() const { return m_checking; }

public Q_SLOTS:
    // The download engine has become idle: a swap waiting for that goes on.
    void engineIdle();

Q_SIGNALS:
    // The new yt-dlp is in place; it reports this version.
    void updated(const QString &version);
    // A verified new yt-dlp waits for the download engine to become idle.
    void swapWaiting();

private:
    QCoro::Task<Result> checkWhenDue(std::chrono::milliseconds interval);
    QCoro::Task<Result> check();
    QCoro::Task<QString> update(QString installed);
    // Completes at the next engineIdle() (or when the updater goes).
    QCoro::Task<> nextEngineIdle();
    bool isEngineIdle() const;
    qint64 now() const;

    Options m_options;
    bool m_checking = false;
    std::shared_ptr<QPromise<void>> m_idleNotice;
};
