#include "base/error.h"

namespace tolvik::base {

Error Error::wrap(std::string_view prefix, Error cause) {
  Error wrapped(std::string(prefix) + cause.message());
  wrapped.cause_ = std::make_shared<const Error>(std::move(cause));
  return wrapped;
}

}  // namespace tolvik::base
