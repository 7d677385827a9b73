#include "app/QuorApp.h"

#include "app/Navigator.h"
#include "update/UpdateManager.h"
#include "screens/LoaderScreen.h"

#include <QApplication>
#include <QPalette>
#include <QVBoxLayout>

void QuorApp::configureApplication(QApplication &application)
{
    QApplication::setApplicationName(QStringLiteral("quor"));
    QApplication::setOrganizationName(QString());
    QApplication::setApplicationDisplayName(QStringLiteral("Video Downloader"));
    QApplication::setApplicationVersion(QStringLiteral(QUOR_VERSION));

    QFont font(fontFamily());
    font.setStyleHint(QFont::SansSerif);
    application.setFont(font);

    QPalette palette = application.palette();
    palette.setColor(QPalette::Highlight, accentColor());
    palette.setColor(QPalette::Link, accentColor());
    application.setPalette(palette);
}

QuorApp::QuorApp(QWidget *parent)
    : QWidget(parent)
    , m_navigator(new Navigator(this))
{
    setWindowTitle(QStringLiteral("Video Downloader"));
    setObjectName(QStringLiteral("QuorApp"));
    resize(1240, 800);
    setMinimumSize(1000, 640);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);

    UpdateManager::navigatorKey().install(m_navigator);
    m_navigator->push(new LoaderScreen);
}
