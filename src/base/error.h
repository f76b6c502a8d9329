#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tolvik::base {

// An error value: a message and, when it wraps another error, that cause.
// A wrapping error's message already embeds the cause's message. It also
// carries the exit status of a process that ends with it: 1, unless the error
// says otherwise (an interrupted install run ends with 128 + the signal).
class Error {
 public:
  explicit Error(std::string message, int exitStatus = 1) : message_(std::move(message)), exitStatus_(exitStatus) {}

  // The message is `prefix` followed by the cause's message ("前置命令失败: " + cause);
  // the exit status is the cause's.
  static Error wrap(std::string_view prefix, Error cause);

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }
  int exitStatus() const { return exitStatus_; }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  int exitStatus_;
};

// The error of a failed system call: "what: " and the system's text for
// `error` (an errno value), as in "open /etc/os-release: Permission denied".
Error errnoError(std::string_view what, int error);

// A value or the error that kept it from being made. It is std::expected
// marked [[nodiscard]]: a dropped result is a lost error, and the compiler
// says so.
template <class T = void>
class [[nodiscard]] Expected : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Expected(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}
};

inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

inline std::unexpected<Error> failWrap(std::string_view prefix, Error cause) {
  return std::unexpected<Error>(Error::wrap(prefix, std::move(cause)));
}

}  // namespace tolvik::base
