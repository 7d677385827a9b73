/*
 * Lets the user edit stored preferences, see which tool versions are installed and ask for a
 * yt-dlp update. The constructor fills the controls from Preferences, and accept() writes them
 * back, so Cancel leaves the stored values as they were. A newly picked folder waits in m_folder
 * until then, while an update started from here runs at once. Reading versions and updating are
 * coroutines that can outlast the dialog, so each holds a QPointer to it and stops after its wait
 * if the dialog is gone.
 */
#include "screens/SettingsDialog.h"

#include "base/DetachedTask.h"
#include "base/Platform.h"
#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "download/DownloadPrefs.h"
#include "style/Theme.h"
#include "tools/ToolVersions.h"
#include "widgets/DownloadBar.h"
#include "widgets/utils.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <chrono>

namespace {

// Each tool gets this long to print its version.
constexpr std::chrono::milliseconds versionTimeLimit = std::chrono::seconds(60);

// Stands in a tool's version label until readVersions() has an answer, whereas notFound is a final
// answer.
const QString unknownYet = QStringLiteral("\u2026");
const QString notFound = QStringLiteral("not found");

// A value beside its label: selectable, so a version can be copied into a report.
QLabel *valueLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAccessibleDescription(name);
    return label;
}

// Changes one colour in a copy of the label's palette, so the other colours stay as they were.
// Wrapping lets a long failure reason run over several lines instead of widening the dialog.
QLabel *quietLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QPalette quiet = label->palette();
    quiet.setColor(QPalette::WindowText, Theme::inkSoft);
    label->setPalette(quiet);
    label->setWordWrap(true);
    return label;
}

} // namespace

SettingsDialog::SettingsDialog(YtDlpUpdater *updater, DownloadBar::PickFolder pickFolder, QWidget *parent)
    : QDialog(parent)
    , m_pickFolder(std::move(pickFolder))
    , m_updater(updater)
{
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("Settings"));
    setAccessibleName(QStringLiteral("Settings"));
    setMinimumWidth(560);
    const Preferences &preferences = Preferences::instance();

    // Downloads: how many at once, and where they go.
    auto *downloads = new QGroupBox(QStringLiteral("Downloads"), this);
    auto *downloadsForm = new QFormLayout(downloads);
    m_concurrent = new QSpinBox(downloads);
    m_concurrent->setObjectName(QStringLiteral("concurrentDownloads"));
    // The range comes before the value because a spin box clamps what it is given to the range in
    // force, and its default range ends at 99.
    m_concurrent->setRange(minConcurrentDownloads, maxConcurrentDownloads);
    m_concurrent->setValue(storedConcurrentDownloads());
    m_concurrent->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_concurrent->setAccessibleName(QStringLiteral("Downloads at once"));
    m_concurrent->setToolTip(QStringLiteral("How many downloads run at the same time; the others wait their turn"));
    downloadsForm->addRow(QStringLiteral("Downloads &at once:"), m_concurrent);

    auto *folderRow = new QHBoxLayout;
    m_folderLabel = new QLabel(downloads);
    m_folderLabel->setObjectName(QStringLiteral("saveFolder"));
    m_folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_folderLabel->setWordWrap(true);
    m_changeFolder = new QPushButton(QStringLiteral("&Change\u2026"), downloads);
    m_changeFolder->setObjectName(QStringLiteral("changeFolder"));
    m_changeFolder->setAccessibleName(QStringLiteral("Change save folder"));
    connect(m_changeFolder, &QPushButton::clicked, this, &SettingsDialog::chooseFolder);
    folderRow->addWidget(m_folderLabel, 1);
    folderRow->addWidget(m_changeFolder, 0, Qt::AlignTop);
    downloadsForm->addRow(QStringLiteral("Save folder:"), folderRow);
    // The bar's rule: the stored folder as it is, or else the Downloads folder.
    std::optional<QString> folder = preferences.text(PreferenceKeys::downloadPath);
    // A stored but empty path counts as none. If no Downloads folder is found either, showFolder()
    // gets an empty string and shows that there is no folder.
    if (!folder || folder->isEmpty())
        folder = getDownloadsFolderPath();
    // Showing the folder does not set m_folderChosen, so pressing OK without picking one does not
    // turn the fallback into a stored preference.
    showFolder(folder.value_or(QString()));

    // The desktop's notices when a download ends in the background.
    m_notifications = new QCheckBox(QStringLiteral("Show a desktop &notification when a download ends"), this);
    m_notifications->setObjectName(QStringLiteral("notifications"));
    m_notifications->setAccessibleName(QStringLiteral("Desktop notifications"));
    // The setting is on unless the stored text is exactly "false": a missing value differs from it
    // too, so a first run shows the box ticked. The yt-dlp check box below follows the same rule.
    m_notifications->setChecked(preferences.text(PreferenceKeys::notifications) != QLatin1String("false"));

    // yt-dlp: the daily check, and one now.
    auto *ytDlp = new QGroupBox(QStringLiteral("yt-dlp"), this);
    auto *ytDlpColumn = new QVBoxLayout(ytDlp);
    m_autoUpdate = new QCheckBox(QStringLiteral("Check for a new yt-dlp &every day"), ytDlp);
    m_autoUpdate->setObjectName(QStringLiteral("ytDlpAutoUpdate"));
    m_autoUpdate->setAccessibleName(QStringLiteral("Automatic yt-dlp update checks"));
    m_autoUpdate->setChecked(preferences.text(PreferenceKeys::ytDlpAutoUpdate) != QLatin1String("false"));
    auto *updateRow = new QHBoxLayout;
    m_updateNow = new QPushButton(QStringLiteral("&Update yt-dlp now"), ytDlp);
    m_updateNow->setObjectName(QStringLiteral("updateYtDlpNow"));
    m_updateNow->setAccessibleName(QStringLiteral("Update yt-dlp now"));
    // Push buttons in a dialog are auto-default, so Enter would start an update while this one has
    // the focus. Without that, the key goes to the dialog's default button.
    m_updateNow->setAutoDefault(false);
    // The dialog also works without an updater: the button is then disabled, the signal below is
    // not connected and updateNow() returns at once.
    m_updateNow->setEnabled(m_updater != nullptr);
    connect(m_updateNow, &QPushButton::clicked, this,
            [this] { startDetached(updateNow(), QStringLiteral("The yt-dlp update check")); });
    m_updateStatus = quietLabel(ytDlp);
    m_updateStatus->setObjectName(QStringLiteral("updateStatus"));
    m_updateStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    updateRow->addWidget(m_updateNow, 0, Qt::AlignTop);
    updateRow->addWidget(m_updateStatus, 1);
    ytDlpColumn->addWidget(m_autoUpdate);
    ytDlpColumn->addLayout(updateRow);
    if (m_updater) {
        // With the dialog as context object, the connection ends when the dialog is destroyed, so
        // an updater that lives longer does not call into it.
        connect(m_updater, &YtDlpUpdater::swapWaiting, this, [this] {
            m_updateStatus->setText(
                QStringLiteral("A new yt-dlp is ready; it takes the old one's place once no download runs."));
        });
    }

    // What runs: the application and its tools.
    auto *versions = new QGroupBox(QStringLiteral("Versions"), this);
    auto *versionsForm = new QFormLayout(versions);
    // QUOR_VERSION must expand to a string literal, as QStringLiteral accepts nothing else. This
    // version is known at compile time, while the two tools' versions have to be read.
    m_appVersion = valueLabel(QStringLiteral(QUOR_VERSION), QStringLiteral("Video Downloader version"), versions);
    m_appVersion->setObjectName(QStringLiteral("appVersion"));
    m_ytDlpVersion = valueLabel(unknownYet, QStringLiteral("yt-dlp version"), versions);
    m_ytDlpVersion->setObjectName(QStringLiteral("ytDlpVersion"));
    m_ffmpegVersion = valueLabel(unknownYet, QStringLiteral("ffmpeg version"), versions);
    m_ffmpegVersion->setObjectName(QStringLiteral("ffmpegVersion"));
    versionsForm->addRow(QStringLiteral("Video Downloader:"), m_appVersion);
    versionsForm->addRow(QStringLiteral("yt-dlp:"), m_ytDlpVersion);
    versionsForm->addRow(QStringLiteral("ffmpeg:"), m_ffmpegVersion);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    auto *column = new QVBoxLayout(this);
    column->addWidget(downloads);
    column->addWidget(m_notifications);
    column->addWidget(ytDlp);
    column->addWidget(versions);
    column->addStretch(1);
    column->addWidget(m_buttons);

    // Top to bottom, as they stand.
    setTabOrder(m_concurrent, m_changeFolder);
    setTabOrder(m_changeFolder, m_notifications);
    setTabOrder(m_notifications, m_autoUpdate);
    setTabOrder(m_autoUpdate, m_updateNow);
    // The buttons below follow in the order the platform places them.
    m_concurrent->setFocus();

    // Comes last because a QCoro task starts running at once, up to its first wait, and this one
    // writes to the version labels made above.
    startDetached(readVersions(), QStringLiteral("Reading the tools' versions"));
}

int SettingsDialog::storedConcurrentDownloads()
{
    // Read as the engine reads it.
    return DownloadPrefs::concurrentDownloads(Preferences::instance());
}

// Turns the outcome of a check into the sentence shown beside the button. Version and reason may
// be empty for some outcomes, and then the wording leaves them out: UpToDate with version "1.2"
// ends in "(1.2)", and without one it ends at "up to date".
QString SettingsDialog::describe(const YtDlpUpdater::Result &result)
{
    using Kind = YtDlpUpdater::Result::Kind;
    switch (result.kind) {
    case Kind::Updated:
        return QStringLiteral("yt-dlp updated to %1").arg(result.version);
    case Kind::UpToDate:
        return result.version.isEmpty() ? QStringLiteral("yt-dlp is up to date")
                                        : QStringLiteral("yt-dlp is up to date (%1)").arg(result.version);
    case Kind::Skipped:
        return result.reason.isEmpty() ? QStringLiteral("No check ran")
                                       : QStringLiteral("No check ran: %1").arg(result.reason);
    // Failed leaves the switch for the return at the end, which also gives the function a result
    // for a value outside the enumeration. With no default case, compilers can warn when a new
    // kind is not handled.
    case Kind::Failed:
        break;
    }
    return result.reason.isEmpty() ? QStringLiteral("yt-dlp update failed")
                                   : QStringLiteral("yt-dlp update failed: %1").arg(result.reason);
}

void SettingsDialog::accept()
{
    // All values are stored before QDialog::accept(), which closes the dialog and emits its
    // signals, so whoever reacts to those reads the new settings.
    Preferences &preferences = Preferences::instance();
    preferences.setInteger(PreferenceKeys::concurrentDownloads, m_concurrent->value());
    // Stored as the bar stores a chosen folder, so that the bar reads it back the same.
    if (m_folderChosen && !m_folder.isEmpty())
        preferences.setText(PreferenceKeys::downloadPath, m_folder);
    // Written as the words "true" and "false" because the constructor compares with "false";
    // another spelling for off would be read back as on.
    preferences.setText(PreferenceKeys::notifications,
                        m_notifications->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
    preferences.setText(PreferenceKeys::ytDlpAutoUpdate,
                        m_autoUpdate->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
    QDialog::accept();
}

// Starts the picker at the folder now shown. No picker, a cancelled one and an empty answer all
// leave the folder and m_folderChosen unchanged.
void SettingsDialog::chooseFolder()
{
    const std::optional<QString> chosen = m_pickFolder ? m_pickFolder(this, m_folder) : std::nullopt;
    if (!chosen || chosen->isEmpty())
        return;
    // Tells accept() that the folder is the user's own choice and is to be stored.
    m_folderChosen = true;
    // Cleaning removes doubled separators, dot parts and a trailing slash:
    // "/media/videos/../music/" becomes "/media/music".
    showFolder(QDir::cleanPath(*chosen));
}

void SettingsDialog::showFolder(const QString &folder)
{
    // Keeps the path with Qt's forward slashes, since this is the form that accept() stores and
    // the picker receives. The native form is for display: on Windows "C:/Videos" is shown with a
    // backslash. An empty folder stays empty here, so the words "No folder" never reach the
    // preferences.
    m_folder = folder;
    const QString shown = folder.isEmpty() ? QStringLiteral("No folder") : QDir::toNativeSeparators(folder);
    m_folderLabel->setText(shown);
    m_folderLabel->setToolTip(shown);
    // The button's description carries the path as well, so a screen reader can tell the current
    // folder when the button has the focus.
    m_changeFolder->setAccessibleDescription(QStringLiteral("Now ") + shown);
}

QCoro::Task<> SettingsDialog::readVersions()
{
    // The wait can last as long as the tools take to answer, and the dialog may be destroyed
    // meanwhile. The labels are members, so they must not be touched before this pointer has been
    // checked.
    QPointer<SettingsDialog> self(this);
    const ToolVersions::Installed versions =
        co_await ToolVersions::installed(Platform::toolsFolder(), versionTimeLimit);
    if (!self)
        co_return;
    // A tool without a version gets notFound, so the ellipsis does not stay once the reading is
    // over.
    m_ytDlpVersion->setText(versions.ytDlp.value_or(notFound));
    m_ffmpegVersion->setText(versions.ffmpeg.value_or(notFound));
}

QCoro::Task<> SettingsDialog::updateNow()
{
    if (!m_updater)
        co_return;
    QPointer<SettingsDialog> self(this);
    // Disabled before the wait, so that a second click cannot start another check while this one
    // runs.
    m_updateNow->setEnabled(false);
    m_updateStatus->setText(QStringLiteral("Looking for a newer yt-dlp\u2026"));
    // The result is a local value, so it can still be described after the wait without asking the
    // updater again. As in readVersions(), the dialog has to be checked before its members are
    // used.
    const YtDlpUpdater::Result result = co_await m_updater->checkNow();
    if (!self)
        co_return;
    // Applies the constructor's test again instead of enabling the button outright, so it stays
    // tied to there being an updater.
    m_updateNow->setEnabled(m_updater != nullptr);
    m_updateStatus->setText(describe(result));
}
