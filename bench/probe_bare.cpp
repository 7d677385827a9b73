// The yardstick of bench_startup and bench_idle: a bare Qt Widgets window of the application's size
// with a list and four buttons, linked to Qt Widgets alone. It reports its first painted frame like
// probe_app. See ProbeWindow.h for its command line and what it writes.

#include "ProbeWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    probe::Probe::dieWithParent();
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(1240, 800);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QListWidget);
    auto *buttons = new QHBoxLayout;
    for (const QString &text :
         {QStringLiteral("Paste Link"), QStringLiteral("Pause"), QStringLiteral("Resume"), QStringLiteral("Delete")})
        buttons->addWidget(new QPushButton(text));
    layout->addLayout(buttons);
    probe::Probe probe(window, argc, argv, [](QWidget *) { return true; });
    window.show();
    return application.exec();
}
