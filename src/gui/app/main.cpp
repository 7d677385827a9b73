#include "app/CommandLine.h"
#include "app/FontsAhead.h"
#include "app/QuorApp.h"
#include "base/SingleInstance.h"
#include "screens/DashboardScreen.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // --version and --help need no window, nor a display to show one on.
    if (const CommandLine::Request early = CommandLine::parse(CommandLine::fromArgv(argc, argv));
        early.action == CommandLine::Request::Action::Print) {
        std::fputs(early.text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Read on another core while the QApplication is made; waited for before the window shows.
    const FontConfigurationAhead fontConfiguration;
    QApplication application(argc, argv);
    // Read again without Qt's own options (-platform, -style, ...), which the application took.
    const CommandLine::Request request = CommandLine::parse(QApplication::arguments());
    if (request.action != CommandLine::Request::Action::Run) {
        const bool failed = request.action == CommandLine::Request::Action::Fail;
        std::fputs(request.text.toLocal8Bit().constData(), failed ? stderr : stdout);
        return failed ? 2 : 0;
    }
    QuorApp::configureApplication(application);
    // While the window is built; waited for before the application ends.
    const FontsAhead fonts(fontConfiguration);
    // One window per user: a later start hands its addresses to the running one and ends.
    SingleInstance instance;
    if (instance.start(request.addresses) == SingleInstance::Role::HandedOver)
        return 0;
    QuorApp::Options options;
    options.addresses = request.addresses;
    QuorApp app(std::move(options));
    QObject::connect(&instance, &SingleInstance::requested, &app, &QuorApp::takeRequest);
    // The window's first text comes next; nothing before it measures or draws any. What its first
    // frame draws without text is made while the font configuration may still be being read.
    DashboardScreen::prepareAhead(app.devicePixelRatioF());
    fontConfiguration.wait();
    app.show();
    return application.exec();
}
