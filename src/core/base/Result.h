#pragma once

#include <QString>

#include <utility>
#include <variant>

// A failure as a value: the reason, in words a person can read, that an operation did not give
// its result. Made with `Failure{reason}` and returned where a Result<T> is expected.
struct Failure
{
    QString reason;
};

// The result of an operation that can fail: a value, or the Failure that says why there is none.
// It travels up to the one place that shows failures to the person (in the manner of
// std::expected, which this compiler's C++20 does not have yet).
template<typename T>
class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Failure failure)
        : m_state(std::in_place_index<1>, std::move(failure))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    const T *operator->() const { return &value(); }

    // Why there is no value; empty when ok().
    QString error() const { return ok() ? QString() : std::get<1>(m_state).reason; }

private:
    std::variant<T, Failure> m_state;
};
