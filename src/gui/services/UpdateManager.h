#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QWidget;
class UpdateDialog;
class UpdateProgressDialog;

// The self-update. Once per start it reads the version file on the update server and, when it
// announces a newer build than this one, offers the update in a dialog; on "Update Now" it
// downloads the installer into the support folder (verified against the digest that the version
// file gives), asks for a restart and hands the installer to the system's launcher. It has no
// screen: its dialogs open above whatever the application's navigator (NavigatorKey::application())
// shows. Everything it does it shows by itself; nothing reaches the caller. The application's
// context owns the one instance.
class UpdateManager : public QObject
{
    Q_OBJECT

public:
    // What the system's launcher made of a file.
    struct LaunchResult
    {
        bool opened = false;
        QString message; // why it could not open the file
    };

    // The parts of the outside world that tests replace. An empty member stands for the system's own.
    struct Hooks
    {
        // Milliseconds since 1970-01-01 UTC.
        std::function<qint64()> now;
        // Opens a file with the system's default action for it (for an installer: runs it),
        // without waiting for it. May throw when the launcher itself fails.
        std::function<LaunchResult(const QString &path)> launch;
        // Ends the application with the exit code.
        std::function<void(int exitCode)> exit;
    };

    explicit UpdateManager(Hooks hooks = {}, QObject *parent = nullptr);

    // How long after checkForUpdate() the check starts: the window that calls it at start paints
    // its first frame before any network code is loaded.
    static constexpr std::chrono::milliseconds startDelay{2000};

    // Returns at once; the check starts after startDelay, unless the navigator that is current now
    // (or, without one, the application) has gone by then. The main window calls it while it is
    // being built.
    void checkForUpdate();
    // The check itself; completes when it has ended, with the update dialog open if there is one.
    QCoro::Task<> runCheck();

    // True while the quiet period that "Later" started has not ended.
    bool _shouldSkipUpdateCheck();
    // The version file as a JSON object. Throws QuorError.
    static QCoro::Task<QJsonObject> _fetchUpdateInfo();
    // The build number of the running application. Throws QuorError.
    static qint64 _getCurrentVersion();
    // Keeps checks quiet for the next hour.
    void _updateCheckDelay();
    // Downloads the installer with the progress dialog, then offers the restart (or shows the error).
    QCoro::Task<> _downloadAndTriggerUpdater(QString updateUrl, QString sha256);

    // The dialogs; each opens at once above `context`'s window and deletes itself when closed.
    UpdateDialog *_showUpdateDialog(QWidget *context, const QString &updateUrl, const QString &releaseNotes,
                                    const QString &sha256);
    static UpdateProgressDialog *_showProgressDialog(QWidget *context, double progress);
    UpdateDialog *_showRestartDialog(QWidget *context, const QString &installerPath);
    static UpdateDialog *_showErrorDialog(QWidget *context, const QString &message);

    // "Restart Now": hands the installer to the launcher and ends the application once it has started.
    void launchInstaller(QWidget *context, const QString &installerPath);

private:
    Hooks m_hooks;
};
