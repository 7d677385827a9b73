#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Runs a blocking piece of work (a file read) on a pool thread and hands back a future. A coroutine
// awaits the future with `co_await` (qcoro/qcorofuture.h) and resumes on its own thread, so the
// result is used where the caller lives. An exception thrown by the work is rethrown at the await.
template<typename Work>
auto runInBackground(Work work, QThreadPool *pool = QThreadPool::globalInstance())
    -> QFuture<std::invoke_result_t<Work &>>
{
    using Result = std::invoke_result_t<Work &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool->start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                promise->addResult(work());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}
