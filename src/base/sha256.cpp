/*
 * Wraps a libcrypto digest context behind an opaque State, so the header needs no OpenSSL include;
 * State owns the context and frees it. A Sha256 takes update any number of times and is finished
 * by hex. sha256Hex and sha256Fd both follow that sequence, the latter in 64 KiB reads.
 */
#include "base/sha256.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tolvik::base {

struct Sha256::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // Both calls fail only when memory runs out, which ends the process anyway.
  (void)EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr);
}

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) { (void)EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()); }

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  (void)EVP_DigestFinal_ex(state_->ctx, digest, &length);
  std::string out;
  out.reserve(2 * length);
  constexpr char digits[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte gives two digits, high half first: 0xA5 gives "a5".
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return out;
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.hex();
}

bool isSha256Hex(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

Expected<std::string> sha256Fd(int fd, std::string_view path) {
  Sha256 hash;
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read of zero bytes is the end; an empty input gives the digest of no bytes.
    if (got == 0) return hash.hex();
    if (got < 0) {
      // An interrupted read is retried instead of failing the hash.
      if (errno == EINTR) continue;
      return fail(errnoError("read " + std::string(path), errno));
    }
    hash.update(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

}  // namespace tolvik::base
