// The application as main() starts it (the font configuration read ahead, QApplication,
// QuorApp::configureApplication, its fonts listed ahead, the single-instance channel, QuorApp, show,
// exec), measured by bench_startup and bench_idle: it reports when the main window (the dashboard)
// has painted its first frame. See ProbeWindow.h for its command line and what it writes.

#include "ProbeWindow.h"
#include "app/FontsAhead.h"
#include "app/QuorApp.h"
#include "base/SingleInstance.h"
#include "screens/DashboardScreen.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    probe::Probe::dieWithParent();
    const FontConfigurationAhead fontConfiguration;
    QApplication application(argc, argv);
    QuorApp::configureApplication(application);
    const FontsAhead fonts(fontConfiguration);
    SingleInstance instance;
    if (instance.start({}) == SingleInstance::Role::HandedOver)
        return 1;
    QuorApp app;
    probe::Probe probe(app, argc, argv, [](QWidget *widget) {
        for (QObject *object = widget; object; object = object->parent()) {
            if (qobject_cast<DashboardScreen *>(object))
                return true;
        }
        return false;
    });
    DashboardScreen::prepareAhead(app.devicePixelRatioF());
    fontConfiguration.wait();
    app.show();
    return application.exec();
}
