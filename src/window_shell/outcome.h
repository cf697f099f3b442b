#pragma once
// A value, or the text that says why there is none.
#include <optional>
#include <string>
#include <utility>

namespace lumaro {

template <class T>
class Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}
  static Outcome failure(std::string error) { return Outcome(std::nullopt, std::move(error)); }

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  Outcome(std::nullopt_t, std::string error) : error_(std::move(error)) {}
  std::optional<T> value_;
  std::string error_;
};

// The outcome of an operation that yields nothing but success.
struct Done {};
using Result = Outcome<Done>;

}  // namespace lumaro
