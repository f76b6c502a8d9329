#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tolvik::base {

// SHA-256 through libcrypto (which uses the CPU's SHA instructions where
// there are any), fed in pieces; `hex` ends the digest and returns it as 64
// lower-case hexadecimal digits.
class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&&) noexcept;
  ~Sha256();

  void update(std::string_view bytes);
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The SHA-256 of a text, as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// `text` has the form sha256Hex gives: 64 lower-case hexadecimal digits.
bool isSha256Hex(std::string_view text);

// The SHA-256 of what can be read from `fd` until its end (the descriptor is
// left open); a read error is "read PATH: reason" with `path` as given.
Expected<std::string> sha256Fd(int fd, std::string_view path);

}  // namespace tolvik::base
