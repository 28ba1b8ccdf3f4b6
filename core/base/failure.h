// Result<T>: a value, or the failure's own description.
//
// Core operations return plain data or a description a user can act on; they
// never throw across the core's boundary.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quorvel {

struct Failure {
  std::string description;
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}             // NOLINT: implicit by design
  Result(Failure failure) : state_(std::move(failure)) {}   // NOLINT: implicit by design

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const std::string& failure() const { return std::get<Failure>(state_).description; }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace quorvel
