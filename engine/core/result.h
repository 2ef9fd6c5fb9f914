/*
 * Carries the outcome of an operation as either a value or an error text. The constructors that
 * set a state are private, so a result comes from Ok or Fail, and callers test ok() before reading
 * value(). Marking the types nodiscard makes the compiler warn when a caller drops a result.
 */
#pragma once
// Result<T>: a value or an error text, for operations that can fail on outside input.
// Result<void> carries only success or the error.
#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace engine {

template <class T>
class [[nodiscard]] Result {
 public:
  static Result Ok(T value) { return Result(std::move(value)); }
  static Result Fail(std::string error) {
    Result r;
    r.error_ = std::move(error);
    return r;
  }
  // Success is the presence of the value, so an empty error text still counts as failure.
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& value() const& {
    assert(ok() && "Result::value() on a failed result; test ok() first");
    return *value_;
  }
  T& value() & {
    assert(ok() && "Result::value() on a failed result; test ok() first");
    return *value_;
  }
  T&& value() && { return std::move(*value_); }
  const std::string& error() const { return error_; }

 private:
  Result() = default;
  explicit Result(T v) : value_(std::move(v)) {}
  std::optional<T> value_;
  std::string error_;
};

// std::optional cannot hold void, so a flag takes the place of the value.
template <>
class [[nodiscard]] Result<void> {
 public:
  static Result Ok() { return Result(true, {}); }
  static Result Fail(std::string error) { return Result(false, std::move(error)); }
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  Result(bool ok, std::string e) : ok_(ok), error_(std::move(e)) {}
  bool ok_ = false;
  std::string error_;
};

}  // namespace engine
