// The application as main() starts it (the steps of Startup.h, with the single-instance channel
// between the first two), measured by bench_startup and bench_idle: it reports when the main
// window (the dashboard) has painted its first frame. See ProbeWindow.h for its command line and
// what it writes.

#include "ProbeWindow.h"
#include "app/QuorApp.h"
#include "app/Startup.h"
#include "base/SingleInstance.h"
#include "screens/DashboardScreen.h"

int main(int argc, char *argv[])
{
    probe::Probe::dieWithParent();
    Startup startup(argc, argv);
    SingleInstance instance;
    if (instance.start({}) == SingleInstance::Role::HandedOver)
        return 1;
    Startup::Ahead ahead = startup.configure();
    QuorApp app;
    probe::Probe probe(app, argc, argv, [](QWidget *widget) {
        for (QObject *object = widget; object; object = object->parent()) {
            if (qobject_cast<DashboardScreen *>(object))
                return true;
        }
        return false;
    });
    ahead.show(app);
    return startup.application().exec();
}
