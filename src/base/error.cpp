/*
 * wrap keeps its cause behind a shared pointer and takes its exit status; errnoError words a
 * failed system call.
 */
#include "base/error.h"

#include <cstring>

namespace tolvik::base {

Error Error::wrap(std::string_view prefix, Error cause) {
  Error wrapped(std::string(prefix) + cause.message(), cause.exitStatus());
  wrapped.cause_ = std::make_shared<const Error>(std::move(cause));
  return wrapped;
}

Error errnoError(std::string_view what, int error) { return Error(std::string(what) + ": " + std::strerror(error)); }

}  // namespace tolvik::base
