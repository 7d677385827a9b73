/*
 * Takes the application through its own update: it asks for the update information, offers a newer
 * build, downloads the installer and opens it. The steps are joined by dialogs, whose buttons
 * start the download or the installer, or put off further checks for a while. The two coroutines
 * hold the navigator through a QPointer, because it can go away while they wait. The clock, the
 * opening of the installer and the exit come from hooks. Failures go to the console, and those of
 * the transfer or the launch also show an error dialog.
 */
#include "services/UpdateManager.h"

#include "base/Console.h"
#include "base/DetachedTask.h"
#include "base/Platform.h"
#include "base/QuorError.h"
#include "update/InstallerDownload.h"
#include "update/UpdateCheck.h"
#include "widgets/NavigatorKey.h"
#include "widgets/UpdateDialog.h"
#include "widgets/UpdateProgressDialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <exception>
#include <optional>

namespace {

const QString DownloadFailedMessage = QStringLiteral("Failed to download the update. Please try again later.");
const QString LaunchFailedMessage = QStringLiteral("Failed to launch the installer. Please try manually.");
const QString LauncherFailedMessage = QStringLiteral("Failed to restart the application. Please try manually.");

// The default launch hook. On Linux a true result means that the opener was started, not that the
// package was installed; QDesktopServices is the fallback when it cannot start.
UpdateManager::LaunchResult openWithSystem(const QString &path)
{
#if defined(Q_OS_LINUX)
    // The desktop's own opener, whatever the window system: a Debian package goes to the desktop's
    // package installer. It is not waited for: with no desktop running, it waits for the program.
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {path}))
        return {true, QString()};
#endif
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return {true, QString()};
    return {false, QStringLiteral("The system could not open %1.").arg(QDir::toNativeSeparators(path))};
}

// Fills the empty hooks once, at construction, so that the methods call them without testing them
// first.
UpdateManager::Hooks withDefaults(UpdateManager::Hooks hooks)
{
    if (!hooks.now)
        hooks.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (!hooks.launch)
        hooks.launch = openWithSystem;
    if (!hooks.exit)
        hooks.exit = [](int exitCode) { QCoreApplication::exit(exitCode); };
    return hooks;
}

// Needs a captured exception, since rethrowing a null pointer is undefined. Rethrowing is the way
// to get back at the type, and with it the text.
QString describe(std::exception_ptr thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return QStringLiteral("an unknown error");
    }
}

// A left-over installer from an earlier attempt goes before a new download starts.
void removeLeftOver(const QString &path)
{
    // exists() follows a link and is false when the target is gone, so isSymLink() is asked as
    // well; otherwise a broken link would stay in the installer's place.
    const QFileInfo existing(path);
    if (!existing.exists() && !existing.isSymLink())
        return;
    QFile file(path);
    if (!file.remove())
        throw QuorError(QStringLiteral("Cannot delete the earlier installer %1: %2").arg(path, file.errorString()));
}

} // namespace

UpdateManager::UpdateManager(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(withDefaults(std::move(hooks)))
{
}

void UpdateManager::checkForUpdate()
{
    // A timer rather than a sleeping check: one that has not started yet ends with its context.
    QObject *context = NavigatorKey::application().currentState();
    const QPointer<UpdateManager> self(this);
    // Without a navigator state the application object serves as the context. The manager can go
    // before that context does, hence the separate test of self.
    QTimer::singleShot(startDelay, context ? context : QCoreApplication::instance(), [self] {
        if (self)
            startDetached(self->runCheck(), QStringLiteral("Update check"));
    });
}

QCoro::Task<> UpdateManager::runCheck()
{
    const QPointer<UpdateManager> self(this);
    consoleLine(QStringLiteral("Checking for Updates"));
    const QPointer<Navigator> context = NavigatorKey::application().currentState();
    if (!context) {
        consoleLine(QStringLiteral("Navigator context is null. Cannot check for updates."));
        co_return;
    }
    // Tested before the first wait, so a check within the quiet period sends no request.
    if (_shouldSkipUpdateCheck())
        co_return;

    // The caller may be a window under construction: the request starts from the event loop.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // An exception thrown in the awaited fetch surfaces at the co_await, so this one handler
    // covers the request as well as the reading of the answer.
    try {
        const QJsonObject info = co_await _fetchUpdateInfo();
        consoleLine(QStringLiteral("Update Data: ")
                    + QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact)));
        const qint64 build = _getCurrentVersion();
        consoleLine(QString::number(build));
        const UpdateCheck::Offer offer = UpdateCheck::readOffer(info, build);
        // Asked again after the fetch, during which the window or this manager may have been
        // destroyed.
        if (offer.newer && context && self)
            _showUpdateDialog(context, offer.updateUrl, offer.releaseNotes, offer.sha256);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Update check failed: ") + errorText(error));
    }
}

bool UpdateManager::_shouldSkipUpdateCheck()
{
    return UpdateCheck::isQuiet(m_hooks.now());
}

QCoro::Task<QJsonObject> UpdateManager::_fetchUpdateInfo()
{
    co_return co_await UpdateCheck::fetchUpdateInfo();
}

qint64 UpdateManager::_getCurrentVersion()
{
    return UpdateCheck::buildNumber(UpdateCheck::currentVersionText());
}

// Takes the time from the same hook as _shouldSkipUpdateCheck(), so the start of the quiet period
// and the later test of it use one clock.
void UpdateManager::_updateCheckDelay()
{
    UpdateCheck::startQuietPeriod(m_hooks.now());
}

// The strings are taken by value: the coroutine keeps running after the button's handler returns,
// and references could outlive the dialog connection that holds the originals.
QCoro::Task<> UpdateManager::_downloadAndTriggerUpdater(QString updateUrl, QString sha256)
{
    const QPointer<UpdateManager> self(this);
    const QPointer<Navigator> context = NavigatorKey::application().currentState();
    if (!context)
        co_return;

    // The path is prepared before any dialog opens, so a folder that cannot be made or an old
    // installer that cannot be deleted ends the attempt with a console line only.
    QString installer;
    try {
        const QString folder = Platform::supportFolder();
        if (!QDir().mkpath(folder))
            throw QuorError(QStringLiteral("Cannot create folder %1").arg(folder));
        installer = UpdateCheck::installerPath(folder, updateUrl);
        removeLeftOver(installer);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error downloading update: ") + errorText(error));
        co_return;
    }

    const QPointer<UpdateProgressDialog> progress = _showProgressDialog(context, 0.0);
    // The report can arrive after the dialog is gone, hence the QPointer. A total of zero or less
    // gives no fraction and is passed over; 5 of 20 bytes received sets 0.25.
    const DownloadProgressReport report = [progress](qint64 received, qint64 total) {
        if (progress && total > 0)
            progress->setProgress(double(received) / double(total));
    };
    // Named first: see README, Conventions (coroutines).
    const HttpTransfer::Options transfer{.progress = report};
    // The exception is kept rather than handled in the catch, so that the progress dialog is
    // finished first on both paths, before the error or restart dialog appears.
    std::exception_ptr failure;
    try {
        co_await downloadInstaller(updateUrl, installer, sha256, transfer);
    } catch (...) {
        failure = std::current_exception();
    }

    if (progress)
        progress->finish();
    if (failure) {
        consoleLine(QStringLiteral("Error downloading update: ") + describe(failure));
        if (context)
            _showErrorDialog(context, DownloadFailedMessage);
        co_return;
    }
    // The restart button calls back into this manager, so both it and the window must still exist.
    if (context && self)
        _showRestartDialog(context, installer);
}

UpdateDialog *UpdateManager::_showUpdateDialog(QWidget *context, const QString &updateUrl, const QString &releaseNotes,
                                               const QString &sha256)
{
    auto *dialog = new UpdateDialog(context, QStringLiteral("Update Available"),
                                    {QStringLiteral("Later"), QStringLiteral("Update Now")});
    dialog->setText(QStringLiteral("A new version is available:\n\n") + releaseNotes);
    // The handler copies the address and the checksum because the click comes after this method
    // has returned. With this as the receiver, the connection ends when the manager is destroyed.
    QObject::connect(dialog, &UpdateDialog::buttonClicked, this, [this, updateUrl, sha256](const QString &button) {
        if (button == QLatin1String("Later"))
            _updateCheckDelay();
        else
            startDetached(_downloadAndTriggerUpdater(updateUrl, sha256), QStringLiteral("Downloading the update"));
    });
    dialog->present();
    return dialog;
}

UpdateProgressDialog *UpdateManager::_showProgressDialog(QWidget *context, double progress)
{
    auto *dialog = new UpdateProgressDialog(context, progress);
    dialog->present();
    return dialog;
}

UpdateDialog *UpdateManager::_showRestartDialog(QWidget *context, const QString &installerPath)
{
    auto *dialog = new UpdateDialog(context, QStringLiteral("Update Downloaded"), {QStringLiteral("Restart Now")});
    dialog->setText(
        QStringLiteral("The update has been downloaded successfully. Please restart the app to install the update."));
    // The click comes later, when the window may be gone; a plain pointer in the handler would
    // then dangle.
    const QPointer<QWidget> owner = context;
    QObject::connect(dialog, &UpdateDialog::buttonClicked, this,
                     [this, owner, installerPath] { launchInstaller(owner, installerPath); });
    dialog->present();
    return dialog;
}

UpdateDialog *UpdateManager::_showErrorDialog(QWidget *context, const QString &message)
{
    auto *dialog = new UpdateDialog(context, QStringLiteral("Error"), {QStringLiteral("OK")},
                                    UpdateDialog::Dismissal::AlsoOutside);
    dialog->setText(message);
    dialog->present();
    return dialog;
}

// The hook can fail in two ways, each with its own message: by throwing, or by returning a result
// that is not opened. In both cases the application keeps running.
void UpdateManager::launchInstaller(QWidget *context, const QString &installerPath)
{
    const QPointer<QWidget> owner = context;
    LaunchResult result;
    try {
        result = m_hooks.launch(installerPath);
    } catch (...) {
        consoleLine(QStringLiteral("Error launching installer: ") + describe(std::current_exception()));
        if (owner)
            _showErrorDialog(owner, LauncherFailedMessage);
        return;
    }
    // The exit comes only after the installer was handed over, so a failed launch does not close
    // the application.
    if (result.opened) {
        m_hooks.exit(0);
        return;
    }
    consoleLine(QStringLiteral("Failed to open installer: ") + result.message);
    if (owner)
        _showErrorDialog(owner, LaunchFailedMessage);
}
