// tolvik seal: the list it writes, its defaults and its refusals, end to end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/harness.h"
#include "support/texts.h"

namespace tolvik::test {
namespace {

// Each test gets a fresh root with one package under ubuntu-22.04: a manifest, a script written at
// 0755 and a payload file, so a sealed list counts three files.
class Seal : public testing::Test {
 protected:
  void SetUp() override {
    // The script is written at 0755, and that is why the expected list below carries a mode line
    // for install.sh and for no other file.
    writePackage(root / "ubuntu-22.04/jq", "name: jq\n", "true\n", 0755);
    writeFile(root / "ubuntu-22.04/jq/jq.deb", "deb");
  }
  // Puts "seal -p ROOT" in front of the caller's words, so every call seals this test's own root.
  RunOutput seal(std::vector<std::string> words = {}) const {
    words.insert(words.begin(), {"seal", "-p", root.path()});
    return tolvik(words);
  }
  TempDir root;
};

// The three files appear sorted by path, each as a hash, two spaces and the path relative to the
// root, after header lines for the format, serial, expiry and the executable's mode.
TEST_F(Seal, WritesTheListAndSaysHowToSignIt) {
  RunOutput sealed = seal({"--serial", "3", "--expires", "2027-06-30"});
  EXPECT_EQ(sealed.status, 0);
  EXPECT_EQ(sealed.err, "");
  const std::string list = root / "SHA256SUMS";
  EXPECT_EQ(sealed.out, "✓ 已写入签名清单 " + list + ": 3 个文件和链接 (序号 3, 有效期至 2027-06-30)\n" +
                            "  签名: openssl cms -sign -binary -in " + list +
                            " -signer CERT.pem -inkey KEY.pem -outform DER -out " + list + ".p7s\n");
  EXPECT_EQ(readFile(list),
            "# tolvik-sums 1\n# serial 3\n# expires 2027-06-30\n# mode 0755 ubuntu-22.04/jq/install.sh\n"
            "a17fcf0a2f50e2d495e4f90ce263410edc183add6c62699a2facbccf60410f74  ubuntu-22.04/jq/install.sh\n"
            "9cfa1468c93fc18652e34a000f0c6614b0fa18f6f4887477ad9b0d36ca6a7eaa  ubuntu-22.04/jq/jq.deb\n"
            "63c3b496a26cdf45fad465e6192bdae4c13f5dc95536bcd87a3b01ac106503cd  ubuntu-22.04/jq/package.yaml\n");
}

// Sealing an unchanged tree with the same serial and expiry rewrites the same bytes and keeps the
// signature beside it; leaving out --serial takes the last serial plus one, 7 becoming 8, and
// removes SHA256SUMS.p7s because it signed the older bytes.
TEST_F(Seal, TheSameTreeGivesTheSameBytesAndTheSerialRisesByDefault) {
  ASSERT_EQ(seal({"--serial", "7", "--expires", "2027-06-30"}).status, 0);
  const std::string first = readFile(root / "SHA256SUMS");
  writeFile(root / "SHA256SUMS.p7s", "signature");
  ASSERT_EQ(seal({"--serial", "7", "--expires", "2027-06-30"}).status, 0);
  EXPECT_EQ(readFile(root / "SHA256SUMS"), first);
  EXPECT_TRUE(std::filesystem::exists(root / "SHA256SUMS.p7s")) << "a signature of the same list stays";

  ASSERT_EQ(seal({"--expires", "2027-06-30"}).status, 0);
  EXPECT_TRUE(readFile(root / "SHA256SUMS").starts_with("# tolvik-sums 1\n# serial 8\n"));
  EXPECT_FALSE(std::filesystem::exists(root / "SHA256SUMS.p7s")) << "the old signature no longer fits";
}

// February has no 30th day, and a serial must be non-negative; a link to /etc leaves the root, so
// sealing fails and writes no SHA256SUMS at all.
TEST_F(Seal, RefusesABadDateOrSerialAndALinkOutOfTheRoot) {
  EXPECT_EQ(seal({"--expires", "2027-02-30"}).err,
            errorReport("--expires 需要一个日期 YYYY-MM-DD, 得到的是 \"2027-02-30\""));
  EXPECT_EQ(seal({"--serial", "-1"}).err, errorReport("--serial 需要一个非负整数, 得到的是 \"-1\""));
  std::filesystem::create_symlink("/etc", root / "ubuntu-22.04/jq/etc");
  RunOutput refused = seal();
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            errorReport("封存失败: 链接指向软件包根目录之外或成环: " + root.path() + "/ubuntu-22.04/jq/etc -> /etc"));
  EXPECT_FALSE(std::filesystem::exists(root / "SHA256SUMS"));
}

}  // namespace
}  // namespace tolvik::test
