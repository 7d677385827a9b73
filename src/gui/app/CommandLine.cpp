/*
 * Turns an argument list into one Request that tells the caller to open the window, print a text
 * or fail. The outcomes are tested in a fixed order: version, help, parser errors, then the
 * addresses one by one, and the first that applies returns at once. Nothing is printed and the
 * process is not ended here, so the caller has to act on the Request.
 */
#include "app/CommandLine.h"

#include "download/WebAddress.h"

#include <QCommandLineParser>

namespace CommandLine {

namespace {

const QString programName = QStringLiteral("quor");
const QString tryHelp = QStringLiteral("Try 'quor --help'.");

} // namespace

Request parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Video Downloader: downloads video and audio from web addresses with yt-dlp."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Prints the version and ends."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Prints this help and ends."));
    parser.addOption(version);
    parser.addOption(help);
    parser.addPositionalArgument(QStringLiteral("address"),
                                 QStringLiteral("Web addresses (http or https) to download, added like pasted links."),
                                 QStringLiteral("[address...]"));

    // The action starts as Run, so a list with just the program's name, or an empty one, yields a
    // request to open the window without addresses.
    Request request;
    // Known options are read even when an unknown one is there too: --help always helps.
    const bool understood = parser.parse(arguments.isEmpty() ? QStringList{programName} : arguments);
    // Tested before help, so the version wins when both options are given.
    if (parser.isSet(version)) {
        request.action = Request::Action::Print;
        request.text = QStringLiteral("Video Downloader %1\n").arg(QStringLiteral(QUOR_VERSION));
        return request;
    }
    if (parser.isSet(help)) {
        request.action = Request::Action::Print;
        // The usage line names the program, however it was started (and before the application
        // object, which the parser would ask, exists).
        QStringList lines = parser.helpText().split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("Usage: ")))
            lines.first() = QStringLiteral("Usage: quor [options] [address...]");
        request.text = lines.join(QLatin1Char('\n'));
        return request;
    }
    if (!understood) {
        request.action = Request::Action::Fail;
        request.text = QStringLiteral("quor: %1\n%2\n").arg(parser.errorText(), tryHelp);
        return request;
    }
    for (const QString &argument : parser.positionalArguments()) {
        // Spaces around the address are dropped for the check and the request, while the error
        // below quotes the argument as typed.
        const QString address = argument.trimmed();
        if (!isWebAddress(address)) {
            request.action = Request::Action::Fail;
            // Both texts go into one arg() call, which substitutes in a single pass: a %2 inside
            // the argument is printed as it is.
            request.text = QStringLiteral("quor: not a web address: %1\n%2\n").arg(argument, tryHelp);
            // All or nothing: good addresses read before the bad one are dropped too.
            request.addresses.clear();
            return request;
        }
        request.addresses << address;
    }
    return request;
}

QStringList fromArgv(int argc, char *argv[])
{
    QStringList arguments;
    arguments.reserve(argc);
    // The program's name at index 0 is kept, because the parser skips the first element.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace CommandLine
