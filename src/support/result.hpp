// Errors are values: a body returns its result or the error text the user or the page sees.
#pragma once

#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantle {

struct Error {
    std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const& { return std::get<1>(v_); }
    Error&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : err_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const& { return err_; }
    Error&& error() && { return std::move(err_); }

private:
    Error err_;
    bool failed_ = false;
};

inline Result<void> ok() { return {}; }

// The system's text for an errno value ("No such file or directory").
inline std::string system_text(int code) { return std::generic_category().message(code); }

}  // namespace vantle

// Propagates a failed Result out of the enclosing function; evaluates to the value otherwise.
#define VANTLE_TRY(expr)                                                  \
    ({                                                                    \
        auto&& vantle_try_r_ = (expr);                                    \
        if (!vantle_try_r_.ok()) return std::move(vantle_try_r_).error(); \
        std::move(vantle_try_r_).value();                                 \
    })

// For Result<void> (no value to take).
#define VANTLE_TRY_VOID(expr)                                             \
    do {                                                                  \
        auto&& vantle_try_r_ = (expr);                                    \
        if (!vantle_try_r_.ok()) return std::move(vantle_try_r_).error(); \
    } while (0)
