/*
 * Tests the SHA-256 helpers. sha256Hex hashes a whole string. A Sha256 object is fed through
 * update and read out with hex. sha256Fd hashes what a descriptor yields until end of file and
 * names its input in read errors.
 */
#include "base/sha256.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace tolvik::base {
namespace {

// Known digests of FIPS 180-2 and of a text fed in pieces across a block edge.
TEST(Sha256, GivesTheKnownDigests) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 pieces;
  std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // The 56-byte text is split at 50, which leaves the first update short of a 64-byte block, so
  // the second update must complete it.
  pieces.update(text.substr(0, 50));
  pieces.update(text.substr(50));
  EXPECT_EQ(pieces.hex(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, ReadsADescriptorToItsEnd) {
  int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto hashed = sha256Fd(fd, "/proc/self/exe");
  ::close(fd);
  ASSERT_TRUE(hashed.has_value());
  EXPECT_EQ(hashed->size(), 64u);
  // The error message uses the name passed in, not the descriptor number.
  auto bad = sha256Fd(-1, "nowhere");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "read nowhere: Bad file descriptor");
}

}  // namespace
}  // namespace tolvik::base
