/*
 * Carries the application from the first show event to the main window, with a screen for the wait
 * and for failures. showEvent() starts the coroutine _initializeApp() once; when the tools folder
 * is incomplete it shows the working state and awaits the provisioner, whose stage signals update
 * the texts. Success ends in openMainWindow(); an exception, there or in useInstalledTools(), ends
 * in showFailure(), which offers the buttons for another try. m_running is set from the start of
 * the coroutine until its outcome, and both button handlers do nothing while it is. The widgets
 * exist only after buildContent(), so the methods that touch them call it first or test m_status.
 */
#include "screens/LoaderScreen.h"

#include "base/DetachedTask.h"
#include "base/Platform.h"
#include "base/QuorError.h"
#include "base/ToolsFolder.h"
#include "style/Theme.h"
#include "tools/ProvisioningError.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorKey.h"
#include "widgets/Spinner.h"

#include <QAccessible>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

const QString ErrorPrefix = QStringLiteral("Error during initialization: ");

// The column the texts and buttons stand in: wide enough for an address, narrow enough to read.
constexpr int ColumnWidth = 620;

} // namespace

LoaderScreen::LoaderScreen(QWidget *parent)
    : LoaderScreen(Options(), parent)
{
}

LoaderScreen::LoaderScreen(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("LoaderScreen"));
}

void LoaderScreen::buildContent()
{
    // showWorking() and showFailure() both call this, and the later calls must change nothing: a
    // second set of widgets would need a second layout, which Qt refuses on a widget that has one.
    if (m_status)
        return;
    m_indicator = new QWidget;
    m_percentage = new QLabel;
    m_failure = new QLabel;
    m_status = new QLabel;
    m_retry = new QPushButton(QStringLiteral("Retry"));
    m_useInstalled = new QPushButton(QStringLiteral("Use the installed tools"));

    m_indicator->setFixedSize(100, 100);
    // The spinner and the percentage share cell 0,0, so the grid lays one over the other and the
    // number stands in the middle of the ring.
    auto *stack = new QGridLayout(m_indicator);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new Spinner(Theme::accent);
    spinner->setObjectName(QStringLiteral("spinner"));
    stack->addWidget(spinner, 0, 0);
    stack->addWidget(m_percentage, 0, 0, Qt::AlignCenter);
    m_percentage->setObjectName(QStringLiteral("percentage"));
    m_percentage->setStyleSheet(
        QStringLiteral("font-weight: bold; font-size: 16px; color: %1;").arg(Theme::accent.name()));
    m_percentage->setAlignment(Qt::AlignCenter);

    // After a failure: what failed and what to do.
    m_failure->setObjectName(QStringLiteral("failure"));
    m_failure->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px; color: %1;").arg(Theme::ink.name()));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failure->hide();

    // The stage while working; after a failure, the full error text, to be read or copied.
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // The shared part comes first and each button adds its own colours and border. The focus
    // border still wins over the plain border added later, because a rule with a :focus state is
    // more specific.
    const QString buttonStyle =
        QStringLiteral("QPushButton { border-radius: 10px; padding: 9px 16px; font-weight: 600; }"
                       "QPushButton:focus { border: 2px solid %1; }")
            .arg(Theme::ink.name());
    m_retry->setObjectName(QStringLiteral("retry"));
    m_retry->setAccessibleName(QStringLiteral("Retry"));
    m_retry->setAccessibleDescription(QStringLiteral("Runs the setup of the tools again from the start."));
    m_retry->setStyleSheet(
        buttonStyle
        + QStringLiteral("QPushButton { background: %1; color: white; border: none; }").arg(Theme::accent.name()));
    // Outside a dialog a push button ignores Enter unless autoDefault is on; with it, Enter
    // presses the focused button just as Space does.
    m_retry->setAutoDefault(true);
    m_useInstalled->setObjectName(QStringLiteral("useInstalledTools"));
    m_useInstalled->setAccessibleName(QStringLiteral("Use the installed tools"));
    m_useInstalled->setAccessibleDescription(QStringLiteral("Links the yt-dlp, ffmpeg and ffprobe installed on this "
                                                            "system into the tools folder and opens the main window."));
    m_useInstalled->setStyleSheet(
        buttonStyle
        + QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; }")
              .arg(Theme::ink.name(), Theme::line.name()));
    m_useInstalled->setAutoDefault(true);
    for (QPushButton *button : {m_retry, m_useInstalled}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::StrongFocus);
        button->hide();
    }
    connect(m_retry, &QPushButton::clicked, this, &LoaderScreen::retry);
    connect(m_useInstalled, &QPushButton::clicked, this, &LoaderScreen::useInstalledTools);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_useInstalled);
    buttons->addStretch(1);

    // The texts fill a column of their own, so that long ones wrap into as many lines as they need.
    auto *column = new QWidget;
    column->setMaximumWidth(ColumnWidth);
    auto *texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    texts->addWidget(m_failure);
    texts->addWidget(m_status);
    // The column has a stretch of 100 against 1 on each side, so it takes nearly the whole width
    // until its maximum stops it. In a row 1000 wide it gets 620, and the remaining 380 is split
    // into about 190 on each side, which keeps it centred.
    auto *middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(column, 100);
    middle->addStretch(1);

    // Adding the nested layouts to this one makes the screen the parent of their widgets. That has
    // to happen before setTabOrder(), which needs both widgets in the same window.
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_indicator, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addLayout(middle);
    layout->addSpacing(16);
    layout->addLayout(buttons);
    layout->addStretch(1);
    // The keyboard goes from the buttons to the text that can be copied.
    setTabOrder(m_retry, m_useInstalled);
    setTabOrder(m_useInstalled, m_status);
}

void LoaderScreen::raiseAlert(QWidget *shown)
{
    QAccessibleEvent alert(shown, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QString LoaderScreen::percentageText(double progress)
{
    // Written as a negation so that NaN, which fails every comparison, also gives the empty text.
    // 0.0009 gives nothing, while 0.005 passes and shows "0%".
    if (!(progress >= 0.001))
        return QString();
    // The small addend makes up for binary rounding: 0.29 * 100 comes out just below 29, and
    // floor() alone would show 28%.
    return QString::number(static_cast<long long>(std::floor(progress * 100 + 1e-9))) + QLatin1Char('%');
}

void LoaderScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Show events come again whenever the screen is hidden and shown, and must not start a second
    // sequence. The flag is set before the start because, with the tools in place, the coroutine
    // runs through to openMainWindow() inside the next call.
    m_started = true;
    startDetached(_initializeApp(), QStringLiteral("Starting the application"));
}

void LoaderScreen::setStage(const QString &text, double progress)
{
    // The values are stored whether or not the labels exist, so statusText() and progress() answer
    // in both cases.
    _statusText = text;
    _progress = progress;
    redraw();
}

void LoaderScreen::redraw()
{
    if (!m_status)
        return; // nothing shown yet
    m_percentage->setText(percentageText(_progress));
    m_status->setText(_statusText);
    m_status->setAccessibleName(_statusText);
}

void LoaderScreen::showWorking()
{
    buildContent();
    // Everything an earlier failure left behind is taken back here, the plain text, the small
    // status style and its description included, so that Retry starts from the same picture as the
    // first run.
    m_failureText.clear();
    _statusText = QStringLiteral("Initializing...");
    _progress = 0;
    m_status->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    m_status->setAccessibleDescription(QString());
    m_failure->clear();
    m_failure->hide();
    // Keyboard focus stays on the screen while the buttons it was on go away.
    if (m_retry->hasFocus() || m_useInstalled->hasFocus())
        setFocus();
    // Hidden after the focus has moved: Qt hands the focus of a widget being hidden to another one
    // of its own choosing.
    m_retry->hide();
    m_useInstalled->hide();
    m_indicator->show();
    redraw();
}

void LoaderScreen::showFailure(const std::exception &error)
{
    buildContent();
    // A ProvisioningError brings its own plain wording and a reason. Other exceptions get the
    // general sentence, and their details stand in the status text below it.
    const auto *provisioning = dynamic_cast<const ProvisioningError *>(&error);
    m_failureText = provisioning ? provisioning->plainText()
                                 : QStringLiteral("Could not start. The details say why; Retry once that is mended.");
    _statusText = ErrorPrefix + errorText(error);

    // The installed tools are offered where they could help: not when the folder takes no links.
    bool offerInstalled = false;
    if (!provisioning || provisioning->reason() != ProvisioningError::Reason::FolderNotWritable) {
        // The lookup can throw for the very reason that brought us here. This method runs inside
        // the callers' catch blocks, so an exception leaving it would keep the failure from ever
        // being shown.
        try {
            offerInstalled = ToolProvisioner(m_options.tools).installedTools(Platform::toolsFolder()).has_value();
        } catch (const std::exception &) {
            offerInstalled = false; // no tools folder at all
        }
    }

    m_indicator->hide(); // the spinner stops turning
    m_status->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(Theme::inkSoft.name()));
    m_status->setAccessibleDescription(QStringLiteral("The full text of the error."));
    m_failure->setText(m_failureText);
    m_failure->setAccessibleName(m_failureText);
    m_failure->setAccessibleDescription(m_failureText);
    m_failure->show();
    m_retry->show();
    m_useInstalled->setVisible(offerInstalled);
    redraw();
    // Comes after show(), since a hidden button cannot take the focus. The alert follows last,
    // when the label's accessible name is already set.
    m_retry->setFocus();
    // Screen readers hear the failure as an alert, as they hear the message bar.
    if (m_options.announce)
        m_options.announce(m_failure);
}

void LoaderScreen::retry()
{
    // Two sequences at once would both work on the same tools folder, so the click is dropped.
    if (m_running)
        return;
    startDetached(_initializeApp(), QStringLiteral("Starting the application again"));
}

void LoaderScreen::useInstalledTools()
{
    if (m_running)
        return;
    try {
        const QString toolsFolder = Platform::toolsFolder();
        const ToolProvisioner provisioner(m_options.tools);
        // Looked up afresh, because the tools may have been removed since showFailure() offered
        // them. The exception below then lands in this method's own catch and is shown like other
        // failures.
        const std::optional<SystemTools::Found> installed = provisioner.installedTools(toolsFolder);
        if (!installed)
            throw ProvisioningError(ProvisioningError::Reason::Other,
                                    QStringLiteral("yt-dlp, ffmpeg and ffprobe are not all installed on this system "
                                                   "any more. Install them, or Retry."),
                                    QStringLiteral("yt-dlp, ffmpeg or ffprobe was not found on PATH."));
        provisioner.useInstalledTools(toolsFolder, *installed);
        openMainWindow();
    } catch (const std::exception &error) {
        showFailure(error);
        Q_EMIT initializationFinished(false);
    }
}

void LoaderScreen::openMainWindow()
{
    Navigator *navigator = NavigatorKey::application().currentState();
    // Both checks throw before the navigator is touched, so this screen is still in place for the
    // caller's showFailure().
    if (!navigator)
        throw QuorError(QStringLiteral("The window is gone."));
    if (!m_options.mainWindow)
        throw QuorError(QStringLiteral("There is no main window to open."));
    // The signal is emitted after the replacement, so its receivers find the main window already
    // pushed. This object must therefore outlive the call to pushReplacement().
    navigator->pushReplacement(m_options.mainWindow());
    Q_EMIT initializationFinished(true);
}

QCoro::Task<> LoaderScreen::_initializeApp()
{
    // The screen can be destroyed while the coroutine is suspended, and a plain this would not
    // show it. The guarded pointer turns null instead.
    QPointer<LoaderScreen> self(this);
    m_running = true;
    try {
        const QString toolsFolder = Platform::toolsFolder();
        // mkpath() also returns true for a folder that already exists, so an ordinary later start
        // passes here.
        if (!QDir().mkpath(toolsFolder))
            throw ProvisioningError::folderNotWritable(
                toolsFolder, QStringLiteral("The folder %1 could not be created.").arg(toolsFolder));
        if (!ToolsFolder::isComplete(toolsFolder)) {
            // The spinner turns only while there is work (again after a failure, on Retry).
            showWorking();
            const QString ytDlp = Platform::toolPath(toolsFolder, Platform::Tool::YtDlp);
            // The provisioner lives in the coroutine's frame and so survives the suspension below.
            // Its signal connection ends with it when the block is left.
            ToolProvisioner provisioner(m_options.tools);
            connect(&provisioner, &ToolProvisioner::stageChanged, this, &LoaderScreen::setStage);
            // Control goes back to the event loop here. After resuming, self is tested before a
            // member is touched, both on the normal path and in the catch block.
            co_await provisioner._setupExecutables(toolsFolder, ytDlp);
            if (!self)
                co_return;
        }
        m_running = false;
        openMainWindow();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // Cleared before the buttons appear and the signal goes out; otherwise a Retry from either
        // would be dropped as a second run.
        m_running = false;
        showFailure(error);
        Q_EMIT initializationFinished(false);
    }
}
