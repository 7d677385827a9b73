#include "app/QuorApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QuorApp::configureApplication(application);
    QuorApp app;
    app.show();
    return application.exec();
}
