#pragma once

#include "widgets/DownloadBar.h"

#include "download/DownloadPrefs.h"
#include "tools/YtDlpUpdater.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The settings window, opened by the download bar's gear: how many downloads run at once, the
// default save folder, desktop notifications, the automatic yt-dlp update checks with "Update
// yt-dlp now", and the versions of the application and its tools. The values come from the
// preferences store when it opens and go back there only on OK; Cancel (or Escape) writes nothing.
// Nothing in it blocks the window: the tools' versions are read while it is shown, and the update
// runs in the background, its outcome shown below its button.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int minConcurrentDownloads = 1;
    static constexpr int maxConcurrentDownloads = DownloadPrefs::maxConcurrentDownloads;

    // `updater` runs "Update yt-dlp now"; without one the button is off.
    // `pickFolder` asks for the save folder.
    SettingsDialog(YtDlpUpdater *updater, DownloadBar::PickFolder pickFolder, QWidget *parent = nullptr);

    // The stored number of downloads at once, within the choices; 1 when absent or unreadable.
    static int storedConcurrentDownloads();
    // What a check came to, as the dialog says it ("yt-dlp updated to 2024.08.06").
    static QString describe(const YtDlpUpdater::Result &result);

    // Writes every value to the preferences store, then closes.
    void accept() override;

    // The save folder that OK stores: the stored one until another is chosen.
    QString folder() const { return m_folder; }

    QSpinBox *concurrentBox() const { return m_concurrent; }
    QLabel *folderLabel() const { return m_folderLabel; }
    QPushButton *changeFolderButton() const { return m_changeFolder; }
    QCheckBox *notificationsBox() const { return m_notifications; }
    QCheckBox *autoUpdateBox() const { return m_autoUpdate; }
    QPushButton *updateNowButton() const { return m_updateNow; }
    QLabel *updateStatus() const { return m_updateStatus; }
    QLabel *appVersionLabel() const { return m_appVersion; }
    QLabel *ytDlpVersionLabel() const { return m_ytDlpVersion; }
    QLabel *ffmpegVersionLabel() const { return m_ffmpegVersion; }
    QDialogButtonBox *buttons() const { return m_buttons; }

private:
    DownloadBar::PickFolder m_pickFolder;
    void chooseFolder();
    void showFolder(const QString &folder);
    QCoro::Task<> readVersions();
    QCoro::Task<> updateNow();

    QPointer<YtDlpUpdater> m_updater;
    QString m_folder;
    bool m_folderChosen = false;

    QSpinBox *m_concurrent = nullptr;
    QLabel *m_folderLabel = nullptr;
    QPushButton *m_changeFolder = nullptr;
    QCheckBox *m_notifications = nullptr;
    QCheckBox *m_autoUpdate = nullptr;
    QPushButton *m_updateNow = nullptr;
    QLabel *m_updateStatus = nullptr;
    QLabel *m_appVersion = nullptr;
    QLabel *m_ytDlpVersion = nullptr;
    QLabel *m_ffmpegVersion = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
