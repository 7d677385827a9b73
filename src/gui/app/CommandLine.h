// What the program was asked on its command line.
#pragma once

#include <QString>
#include <QStringList>

// `quor [--version] [--help] [address...]`. Addresses are web addresses, added like pasted links
// once the main window is there; that is how a browser or file manager hands a link over.
namespace CommandLine {

struct Request
{
    enum class Action {
        Run,   // start the window with `addresses`
        Print, // print `text` on standard output and end (--version, --help)
        Fail,  // print `text` on standard error and end with exit code 2
    };
    Action action = Action::Run;
    QStringList addresses;
    QString text;
};

// Reads the arguments, the program's name first. Options may come before or after addresses; an
// unknown option, or an address that is not a web address, fails with a line that says so. When
// --version or --help is there, the rest is not looked at.
Request parse(const QStringList &arguments);

// The arguments as the system gave them, for parsing before the application object exists.
QStringList fromArgv(int argc, char *argv[]);

} // namespace CommandLine
