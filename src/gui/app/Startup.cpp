/*
 * Constructs the QApplication, configures it a single time, and hands out the Ahead object through
 * which the window is then shown.
 */
#include "app/Startup.h"

#include "app/QuorApp.h"
#include "download/HistoryStore.h"

Startup::Startup(int &argc, char **argv)
    : m_application(argc, argv)
{
}

Startup::Ahead Startup::configure()
{
    Q_ASSERT(!m_configured);
    m_configured = true;
    QuorApp::configureApplication(m_application);
    HistoryStore::instance().restoreAhead();
    return Ahead();
}

void Startup::Ahead::show(QWidget &window)
{
    window.show();
}
