#pragma once

// A value, or the message saying why there is none. Loading foreign files
// fails in ways a user must be told about, and the reasons travel as text.

#include <optional>
#include <string>
#include <utility>

namespace torvik {

template <typename T>
class Result {
  public:
    Result(T value) : stored(std::move(value)) {}

    static Result failure(std::string message)
    {
        Result result;
        result.message = std::move(message);
        return result;
    }

    bool ok() const { return stored.has_value(); }
    explicit operator bool() const { return ok(); }

    T& value() { return *stored; }
    const T& value() const { return *stored; }
    T* operator->() { return &*stored; }
    const T* operator->() const { return &*stored; }

    // Empty when there is a value.
    const std::string& error() const { return message; }

  private:
    Result() = default;

    std::optional<T> stored;
    std::string message;
};

} // namespace torvik
