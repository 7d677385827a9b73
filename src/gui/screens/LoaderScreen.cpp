#include "LoaderScreen.h"

#include "app/Navigator.h"
#include "app/QuorApp.h"
#include "app/Theme.h"
#include "base/DetachedTask.h"
#include "base/Platform.h"
#include "base/QuorError.h"
#include "base/ToolsFolder.h"
#include "screens/DashboardScreen.h"
#include "tools/ToolProvisioner.h"
#include "widgets/Spinner.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

LoaderScreen::LoaderScreen(QWidget *parent)
    : QWidget(parent)
    , m_percentage(new QLabel)
    , m_status(new QLabel)
{
    setObjectName(QStringLiteral("LoaderScreen"));

    auto *indicator = new QWidget;
    indicator->setFixedSize(100, 100);
    auto *stack = new QGridLayout(indicator);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(new Spinner(Theme::accent), 0, 0);
    stack->addWidget(m_percentage, 0, 0, Qt::AlignCenter);
    m_percentage->setObjectName(QStringLiteral("percentage"));
    m_percentage->setStyleSheet(
        QStringLiteral("font-weight: bold; font-size: 16px; color: %1;").arg(Theme::accent.name()));
    m_percentage->setAlignment(Qt::AlignCenter);

    m_status->setObjectName(QStringLiteral("status"));
    m_status->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(indicator, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(m_status);
    layout->addStretch(1);
    redraw();
}

QString LoaderScreen::percentageText(double progress)
{
    if (!(progress >= 0.001))
        return QString();
    return QString::number(static_cast<long long>(std::floor(progress * 100 + 1e-9))) + QLatin1Char('%');
}

void LoaderScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    startDetached(_initializeApp(), QStringLiteral("Starting the application"));
}

void LoaderScreen::setStage(const QString &text, double progress)
{
    _statusText = text;
    _progress = progress;
    redraw();
}

void LoaderScreen::redraw()
{
    m_percentage->setText(percentageText(_progress));
    m_status->setText(_statusText);
    m_status->setAccessibleName(_statusText);
}

QCoro::Task<> LoaderScreen::_initializeApp()
{
    QPointer<LoaderScreen> self(this);
    try {
        const QString toolsFolder = Platform::toolsFolder();
        if (!QDir().mkpath(toolsFolder))
            throw QuorError(QStringLiteral("The folder %1 could not be created.").arg(toolsFolder));
        if (!ToolsFolder::isComplete(toolsFolder)) {
            const QString ytDlp = Platform::toolPath(toolsFolder, Platform::Tool::YtDlp);
            ToolProvisioner provisioner;
            connect(&provisioner, &ToolProvisioner::stageChanged, this, &LoaderScreen::setStage);
            co_await provisioner._setupExecutables(toolsFolder, ytDlp);
            if (!self)
                co_return;
        }
        Navigator *navigator = QuorApp::navigatorKey().currentState();
        if (!navigator)
            throw QuorError(QStringLiteral("The window is gone."));
        navigator->pushReplacement(new DashboardScreen);
        Q_EMIT initializationFinished(true);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        _statusText = QStringLiteral("Error during initialization: ") + errorText(error);
        redraw();
        Q_EMIT initializationFinished(false);
    }
}
