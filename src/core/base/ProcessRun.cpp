#include "base/ProcessRun.h"

#include "base/Platform.h"
#include "base/QuorError.h"

#include <QProcess>
#include <qcoro/qcoroprocess.h>

QCoro::Task<ProcessResult> runToCompletion(QString program, QStringList arguments, std::chrono::milliseconds timeLimit)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    Platform::startInOwnProcessGroup(process);
    if (!co_await qCoro(process).start())
        throw QuorError(QStringLiteral("%1 could not be started: %2").arg(program, process.errorString()));
    if (!co_await qCoro(process).waitForFinished(timeLimit)) {
        Platform::terminateProcessTree(process);
        process.kill();
        process.waitForFinished(2000);
        throw QuorError(QStringLiteral("%1 did not finish within %2 seconds")
                            .arg(program)
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count()));
    }
    ProcessResult result;
    result.exitCode = process.exitCode();
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    co_return result;
}
