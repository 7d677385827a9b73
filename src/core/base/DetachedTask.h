#pragma once

#include "base/Console.h"
#include "base/QuorError.h"

#include <qcoro/qcorotask.h>

#include <utility>

namespace detail {

template<typename T>
QCoro::Task<> reportFailure(QCoro::Task<T> task, QString doing)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        consoleLine(doing + QStringLiteral(" failed: ") + errorText(error));
    } catch (...) {
        consoleLine(doing + QStringLiteral(" failed"));
    }
}

} // namespace detail

// Lets a started task run on without anyone waiting for it. An error it throws is not lost: the
// console gets "<doing> failed: <reason>", e.g. startDetached(manager.resumeDownload(id), "Resume").
template<typename T>
void startDetached(QCoro::Task<T> task, const QString &doing)
{
    detail::reportFailure(std::move(task), doing);
}
