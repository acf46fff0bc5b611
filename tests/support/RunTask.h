#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <exception>
#include <optional>

namespace velkarin::test {

// What a finished task gave: its value or the exception it threw.
template <typename T>
struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;

    // Rethrows the task's exception so a test can catch the exact type.
    template <typename E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

// Runs the task to its end on a local event loop. QCoro::waitFor never returns
// when the task throws, hence this. A task still running after `limit` aborts
// the test binary: its frame refers to this function's locals.
template <typename T>
TaskOutcome<T> runTask(QCoro::Task<T> task, int limitMs = 30000)
{
    TaskOutcome<T> outcome;
    QEventLoop loop;
    bool done = false;
    auto drive = [&]() -> QCoro::Task<> {
        try {
            outcome.value = co_await std::move(task);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto driver = drive();
    if (!done) {
        QTimer::singleShot(limitMs, &loop, [&] {
            if (!done)
                qFatal("runTask: the task did not finish within %d ms", limitMs);
        });
        loop.exec();
    }
    return outcome;
}

} // namespace velkarin::test
