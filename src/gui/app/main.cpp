#include "app/CommandLine.h"
#include "app/QuorApp.h"
#include "app/Startup.h"
#include "base/SingleInstance.h"

#include <cstdio>

// The steps and their order are told in Startup.h.
int main(int argc, char *argv[])
{
    // --version and --help need no window, nor a display to show one on.
    if (const CommandLine::Request early = CommandLine::parse(CommandLine::fromArgv(argc, argv));
        early.action == CommandLine::Request::Action::Print) {
        std::fputs(early.text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    Startup startup(argc, argv);
    // Read again without Qt's own options (-platform, -style, ...), which the application took.
    const CommandLine::Request request = CommandLine::parse(QApplication::arguments());
    if (request.action != CommandLine::Request::Action::Run) {
        const bool failed = request.action == CommandLine::Request::Action::Fail;
        std::fputs(request.text.toLocal8Bit().constData(), failed ? stderr : stdout);
        return failed ? 2 : 0;
    }
    // One window per user: a later start hands its addresses to the running one and ends.
    SingleInstance instance;
    if (instance.start(request.addresses) == SingleInstance::Role::HandedOver)
        return 0;
    Startup::Ahead ahead = startup.configure();
    QuorApp app(QuorApp::Options{.addresses = request.addresses});
    QObject::connect(&instance, &SingleInstance::requested, &app, &QuorApp::takeRequest);
    ahead.show(app);
    return startup.application().exec();
}
