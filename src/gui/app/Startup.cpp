#include "app/Startup.h"

#include "app/QuorApp.h"
#include "download/DownloadManager.h"

Startup::Startup(int &argc, char **argv)
    : m_application(argc, argv)
{
}

Startup::Ahead Startup::configure()
{
    Q_ASSERT(!m_configured);
    m_configured = true;
    QuorApp::configureApplication(m_application);
    DownloadManager::restoreHistoryAhead();
    return Ahead();
}

void Startup::Ahead::show(QWidget &window)
{
    window.show();
}
