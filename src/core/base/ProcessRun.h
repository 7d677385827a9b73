#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>

// The outcome of running a program to its end.
struct ProcessResult
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a program with an argument list (never a shell) and waits for its end.
// Throws QuorError when it cannot start or does not end within the time limit (it is then killed),
// and when the application object is destroyed before it ends (it is then killed, and whatever
// awaits the run goes on at once instead of waiting for ever).
QCoro::Task<ProcessResult> runToCompletion(QString program, QStringList arguments, std::chrono::milliseconds timeLimit);
