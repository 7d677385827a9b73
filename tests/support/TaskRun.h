#pragma once

#include "base/QuorError.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace testsupport {

namespace detail {

struct TaskOutcome
{
    bool done = false;
    std::optional<QString> error;
};

template<typename T>
QCoro::Task<> runCatching(QCoro::Task<T> task, std::shared_ptr<TaskOutcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &thrown) {
        outcome->error = errorText(thrown);
    } catch (...) {
        outcome->error = QStringLiteral("<not a std::exception>");
    }
    outcome->done = true;
}

} // namespace detail

// Runs a task to its end in the current thread's event loop. Yields the text of the error it
// threw, or nothing when it succeeded. (QCoro::waitFor never returns from a task that throws.)
template<typename T>
std::optional<QString> errorOf(QCoro::Task<T> task)
{
    const auto outcome = std::make_shared<detail::TaskOutcome>();
    detail::runCatching(std::move(task), outcome);
    while (!outcome->done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return outcome->error;
}

} // namespace testsupport
