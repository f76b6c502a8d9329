// A sealed and signed packages root on a machine with a keyring: the real
// binary, real openssl-made keys, certificates, signatures and CRL, and
// real files changed in every way a medium can be changed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

#include "e2e/install_fixture.h"
#include "support/case_name.h"
#include "support/harness.h"
#include "support/texts.h"

namespace tolvik::test {
namespace {

// The site CA and its signers (tests/e2e/trust/site_ca.sh), made once a day
// for the whole build: ctest runs every test in a process of its own, and
// making the keys was most of these tests' CPU time. The processes of a
// parallel run take turns under a lock; the signers are valid for 30 days
// from their making, so a day's keys are always good.
std::string makeSiteKeys() {
  // The keys sit beside the built binary, so every test process of one build shares them instead
  // of making its own.
  const std::filesystem::path cache = std::filesystem::path(tolvikBinary()).parent_path() / "tests" / "site-keys";
  std::filesystem::create_directories(cache);
  // An exclusive flock on one lock file makes parallel processes wait their turn, so only the
  // first process of a day runs site_ca.sh and the others reuse its output; close releases the
  // lock.
  const int lock = open((cache / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_GE(lock, 0);
  flock(lock, LOCK_EX);
  char today[16];
  const std::time_t now = std::time(nullptr);
  // The directory is named after the local date, so the first caller of a new day makes fresh
  // keys.
  std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
  const std::filesystem::path keys = cache / today;
  // The done marker is written only after site_ca.sh exits with 0, so a directory left half made
  // by a failed run is made again instead of used.
  if (!std::filesystem::exists(keys / "done")) {
    // Earlier days' keys go, but not yesterday's: a run that began before
    // midnight may still be using them.
    const auto twoDaysAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    // The lock file is skipped because the waiting processes hold it; any other entry last written
    // more than 48 hours ago is removed with all its contents.
    for (const auto& old : std::filesystem::directory_iterator(cache)) {
      if (old.path().filename() != ".lock" && old.last_write_time() < twoDaysAgo) std::filesystem::remove_all(old);
    }
    std::filesystem::create_directories(keys);
    // The day's directory must end up holding keyring.pem and a .pem and .key pair for each signer
    // name the tests below pass to sign.
    RunOutput made = run("/bin/bash", {sourceDir() + "/tests/e2e/trust/site_ca.sh", keys});
    EXPECT_EQ(made.status, 0) << made.err;
    if (made.status == 0) writeFile(keys / "done", "");
  }
  close(lock);
  return keys;
}

// The function-local static calls makeSiteKeys once per process, on first use, so a test process
// that never signs never takes the lock.
const std::string& siteKeys() {
  static const std::string keys = makeSiteKeys();
  return keys;
}

// The subject text the expected messages assume for each signer's certificate.
std::string subjectOf(const std::string& signer) { return "CN=Packaging " + signer + ",O=Site"; }

// SetUp gives every test a root that is sealed and signed; each test then changes files, re-seals
// or re-signs to reach its case.
class SignedMedium : public InstallFixture {
 protected:
  void SetUp() override {
    addPackage("alpha", "name: alpha\nversion: \"1.0\"\n", "echo alpha >> \"$LOG\"\n");
    writeFile(packageDir("alpha") + "/data.txt", "data\n");
    addPackage("beta", "name: beta\nversion: \"2.0\"\n", "echo beta >> \"$LOG\"\n");
    // The medium starts at serial 5, with a far expiry, signed by rsa; the refusal cases compare
    // against these values.
    sealAndSign(5, "2099-12-31", "rsa");
  }

  // The serial and expiry are always passed explicitly, so each test knows the list's header
  // lines.
  void seal(std::uint64_t serial, const std::string& expires) const {
    RunOutput sealed = tolvik({"seal", "-p", root.path(), "--serial", std::to_string(serial), "--expires", expires});
    ASSERT_EQ(sealed.status, 0) << sealed.err;
  }

  // Signs the current SHA256SUMS with the named signer's certificate and key from the day's keys;
  // form selects DER or PEM output. The list is left as it is, so re-signing changes only who
  // vouches for it.
  void sign(const std::string& signer, const std::string& form = "DER") const {
    const std::string& keys = siteKeys();
    RunOutput signed_ = run("/usr/bin/openssl", {"cms", "-sign", "-binary", "-in", root / "SHA256SUMS", "-signer",
                                                 keys + "/" + signer + ".pem", "-inkey", keys + "/" + signer + ".key",
                                                 "-outform", form, "-out", root / "SHA256SUMS.p7s"});
    ASSERT_EQ(signed_.status, 0) << signed_.err;
  }

  // Sealing a changed tree removes the old signature, so every seal is followed by a fresh
  // signature.
  void sealAndSign(std::uint64_t serial, const std::string& expires, const std::string& signer) const {
    seal(serial, expires);
    sign(signer);
  }

  std::string keyring() const { return siteKeys() + "/keyring.pem"; }
  // The state directory lives in the test's scratch area and reaches the binary through
  // TOLVIK_STATE_DIR, so the serials file belongs to one test and its absence shows that nothing
  // was kept.
  std::string stateDir() const { return scratch / "state"; }

  RunOptions machine() const {
    RunOptions options = logged();
    options.env.push_back("TOLVIK_STATE_DIR=" + stateDir());
    return options;
  }

  // `tolvik WORDS -p ROOT --os ubuntu-22.04 --keyring KEYRING`
  RunOutput withKeyring(std::vector<std::string> words) const {
    // The options are appended after the command words, in the order shown in the comment above.
    words.insert(words.end(), {"-p", root.path(), "--os", fixtureOS, "--keyring", keyring()});
    return tolvik(words, machine());
  }

  // The same root and OS with no keyring: the output that a keyring run is compared against.
  RunOutput withoutKeyring(std::vector<std::string> words) const {
    words.insert(words.end(), {"-p", root.path(), "--os", fixtureOS});
    return tolvik(words, machine());
  }

  // The packages' scripts append to $LOG, so the log file is created only if some install step
  // actually ran.
  bool nothingRan() const { return access(logPath().c_str(), F_OK) != 0; }
};

// The line a keyring run prints before everything else, with the signer's subject and the list's
// serial and expiry.
std::string signerLine(const std::string& signer, int serial, const std::string& expires) {
  return "🔏 介质签名者: " + subjectOf(signer) + " (序号 " + std::to_string(serial) + ", 有效期至 " + expires + ")\n";
}

// --- A good medium ---------------------------------------------------------

struct GoodCase {
  std::string title;
  std::string signer;
  std::string form;  // how the signature is written
};

void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.title; }

class GoodMedium : public SignedMedium, public testing::WithParamInterface<GoodCase> {};

// The keyring only adds the signer line in front; the rest must equal a run without keyring once
// durations are stripped. A real install then records "5 SUBJECT" as the accepted serial.
TEST_P(GoodMedium, InstallsWithTheSignerLineAndOtherwiseTheSameOutput) {
  sign(GetParam().signer, GetParam().form);
  RunOutput plain = withoutKeyring({"install", "alpha", "--dry-run"});
  RunOutput verified = withKeyring({"install", "alpha", "--dry-run"});
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(verified.err, "");
  EXPECT_EQ(withoutDurations(verified.out),
            signerLine(GetParam().signer, 5, "2099-12-31") + withoutDurations(plain.out));

  RunOutput installed = withKeyring({"install", "alpha"});
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(steps(), "alpha\n");
  EXPECT_EQ(readFile(stateDir() + "/serials"), "5 " + subjectOf(GetParam().signer) + "\n");
}

// With a good signature, list and info print exactly what they print without a keyring, on both
// streams.
TEST_P(GoodMedium, ListsAndShowsExactlyAsWithoutKeyring) {
  sign(GetParam().signer, GetParam().form);
  for (const std::vector<std::string>& words : {std::vector<std::string>{"list"}, {"info", "alpha"}}) {
    RunOutput plain = withoutKeyring(words);
    RunOutput verified = withKeyring(words);
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out, plain.out);
    EXPECT_EQ(verified.err, plain.err);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Signers, GoodMedium, testing::Values(
    GoodCase{"RSA 2048", "rsa", "DER"},
    GoodCase{"ECDSA P-256", "ecdsa256", "DER"},
    GoodCase{"ECDSA P-384", "ecdsa384", "DER"},
    GoodCase{"RSA in PEM", "rsa", "PEM"}),
    titleName<GoodCase>);
// clang-format on

// --- Every way a medium is refused ----------------------------------------

struct RefusalCase {
  std::string title;
  // The change receives the fixture itself, so it can rewrite files, re-sign or re-seal; the
  // elaborated type specifier declares Refused before its definition.
  std::function<void(const class Refused&)> change;
  // The message, given the packages root.
  std::function<std::string(const std::string&)> message;
  // Set to false when the list or signature is refused before the signer line is printed; stdout
  // is then empty.
  bool signatureHolds = true;  // the failure is in the files, after the signer line
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.title; }

// The using-declarations make the fixture's protected members public, so the lambdas in the
// refusal table, which are not members, can call them.
class Refused : public SignedMedium, public testing::WithParamInterface<RefusalCase> {
 public:
  using SignedMedium::packageDir;
  using SignedMedium::root;
  using SignedMedium::sealAndSign;
  using SignedMedium::sign;
  using SignedMedium::stateDir;
};

// Messages about files name them relative to the packages root, just as the list does.
std::string inAlpha(const std::string& name) { return "ubuntu-22.04/alpha/" + name; }

// A dry run and a real install must both be refused with the same message, and neither may run any
// step.
TEST_P(Refused, WithItsOwnMessageAndNothingRuns) {
  GetParam().change(*this);
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"install", "alpha", "--dry-run"}, {"install", "alpha"}}) {
    RunOutput refused = withKeyring(words);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, errorReport("介质验证失败: " + GetParam().message(root.path())));
    // When the signature holds, output stops after the signer line and the system line, before any
    // package is announced.
    EXPECT_EQ(refused.out, GetParam().signatureHolds ? signerLine("rsa", 5, "2099-12-31") + systemLine : "");
    EXPECT_TRUE(nothingRan());
  }
}

// clang-format off
const RefusalCase refusals[] = {
    {"one changed byte",
     [](const Refused& f) { writeFile(f.packageDir("alpha") + "/data.txt", "datA\n"); },
     [](const std::string&) { return "文件内容与签名清单不符: " + inAlpha("data.txt"); }},
    {"an added file",
     [](const Refused& f) { writeFile(f.packageDir("alpha") + "/extra.sh", "rm -rf /\n"); },
     [](const std::string&) { return "文件不在签名清单中: " + inAlpha("extra.sh"); }},
    {"a removed file",
     [](const Refused& f) { std::filesystem::remove(f.packageDir("alpha") + "/data.txt"); },
     [](const std::string&) { return "签名清单中的文件不存在: " + inAlpha("data.txt"); }},
    {"a renamed file",
     [](const Refused& f) {
       // The message names the missing data.txt; the new data.txt.bak is not the one reported.
       std::filesystem::rename(f.packageDir("alpha") + "/data.txt", f.packageDir("alpha") + "/data.txt.bak");
     },
     [](const std::string&) { return "签名清单中的文件不存在: " + inAlpha("data.txt"); }},
    {"a link in place of a file",
     [](const Refused& f) {
       std::filesystem::remove(f.packageDir("alpha") + "/data.txt");
       // The list records a regular file at this path, so a link there is refused for its type,
       // whatever it points to.
       std::filesystem::create_symlink("/etc/passwd", f.packageDir("alpha") + "/data.txt");
     },
     [](const std::string&) { return "文件类型与签名清单不符: " + inAlpha("data.txt"); }},
    {"an expired list",
     [](const Refused& f) { f.sealAndSign(5, "2020-01-01", "rsa"); },
     [](const std::string& root) { return "签名清单已于 2020-01-01 过期: " + root + "/SHA256SUMS"; }, false},
    {"a serial below the accepted one",
     [](const Refused& f) { writeFile(f.stateDir() + "/serials", "9 " + subjectOf("rsa") + "\n"); },
     [](const std::string& root) {
       // The state file already accepts serial 9 for this signer, so the medium's serial 5 is too
       // old.
       return "签名清单序号 5 低于本机已接受的 9 (签名者 " + subjectOf("rsa") + "): " + root + "/SHA256SUMS";
     }, false},
    {"an untrusted signer",
     [](const Refused& f) { f.sign("stranger"); },
     [](const std::string&) {
       // The stranger certificate neither sits in the keyring nor was issued by a certificate in
       // it.
       return "签名证书不受信任 (不在本机密钥环中，也不由其中的证书签发): " + subjectOf("stranger");
     }, false},
    {"an expired certificate",
     [](const Refused& f) { f.sign("expired"); },
     [](const std::string&) { return "签名证书已过期: " + subjectOf("expired"); }, false},
    {"a revoked certificate",
     [](const Refused& f) { f.sign("revoked"); },
     [](const std::string&) { return "签名证书已被吊销: " + subjectOf("revoked"); }, false},
    {"a certificate not for signing",
     [](const Refused& f) { f.sign("nosign"); },
     [](const std::string&) {
       // The certificate lacks the digitalSignature key usage, so it cannot vouch for a list.
       return "签名证书不允许用于数字签名 (密钥用法缺少 digitalSignature): " + subjectOf("nosign");
     }, false},
    {"a 1024 bit RSA key",
     [](const Refused& f) { f.sign("weak"); },
     [](const std::string&) { return "签名证书的密钥或算法太弱 (RSA 至少 2048 位): " + subjectOf("weak"); }, false},
    {"a list changed after signing",
     [](const Refused& f) {
       // "# serial 5" is 10 characters, so the same-length replacement keeps the file well formed
       // but no longer matching the signed bytes.
       std::string list = readFile(f.root / "SHA256SUMS");
       list.replace(list.find("# serial 5"), 10, "# serial 6");
       writeFile(f.root / "SHA256SUMS", list);
     },
     [](const std::string& root) { return "签名与签名清单不符 (清单或签名被改动): " + root + "/SHA256SUMS.p7s"; },
     false},
    {"a truncated signature",
     [](const Refused& f) {
       // Half of a valid signature no longer parses as CMS data, which yields the same message as
       // outright garbage below.
       std::string signature = readFile(f.root / "SHA256SUMS.p7s");
       writeFile(f.root / "SHA256SUMS.p7s", signature.substr(0, signature.size() / 2));
     },
     [](const std::string& root) { return "签名文件无法解析 (不是 CMS 签名数据): " + root + "/SHA256SUMS.p7s"; },
     false},
    {"a garbage signature",
     [](const Refused& f) { writeFile(f.root / "SHA256SUMS.p7s", "-----BEGIN CMS-----\nAAAA\n-----END CMS-----\n"); },
     [](const std::string& root) { return "签名文件无法解析 (不是 CMS 签名数据): " + root + "/SHA256SUMS.p7s"; },
     false},
    {"no signature",
     [](const Refused& f) { std::filesystem::remove(f.root / "SHA256SUMS.p7s"); },
     [](const std::string& root) {
       // Once a keyring is given, an unsigned medium is refused outright.
       return "软件包根目录没有签名 (本机只接受签名的介质): " + root + "/SHA256SUMS.p7s";
     }, false},
    {"no list",
     [](const Refused& f) { std::filesystem::remove(f.root / "SHA256SUMS"); },
     [](const std::string& root) {
       return "软件包根目录没有签名清单 (本机只接受签名的介质): " + root + "/SHA256SUMS";
     }, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Media, Refused, testing::ValuesIn(refusals), titleName<RefusalCase>);

// --- A keyring that cannot be used ------------------------------------------

// A keyring named but missing, empty or holding no certificate trusts nobody:
// every command that reads the root refuses, and nothing runs.
TEST_F(SignedMedium, AnUnusableKeyringRefusesEveryCommand) {
  const std::string missing = scratch / "missing.pem", empty = scratch / "empty.pem", text = scratch / "text.pem";
  writeFile(empty, "");
  writeFile(text, "not a certificate\n");
  const struct {
    std::string keyring, message;
  } keyrings[] = {
      {missing, "读取密钥环失败: open " + missing + ": No such file or directory"},
      {empty, "密钥环 " + empty + " 中没有 PEM 证书"},
      {text, "密钥环 " + text + " 中没有 PEM 证书"},
  };
  // Each of the three keyrings is tried with all four commands, and each one fails before printing
  // anything to stdout.
  for (const auto& [keyring, message] : keyrings) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"list"}, {"info", "alpha"}, {"install", "alpha", "--dry-run"}, {"install", "alpha"}}) {
      std::vector<std::string> line = words;
      line.insert(line.end(), {"-p", root.path(), "--os", fixtureOS, "--keyring", keyring});
      RunOutput refused = tolvik(line, machine());
      EXPECT_EQ(refused.status, 1) << keyring << " " << words[0];
      EXPECT_EQ(refused.out, "") << keyring << " " << words[0];
      EXPECT_EQ(refused.err, errorReport("介质验证失败: " + message)) << keyring << " " << words[0];
    }
  }
  // Even the real installs in the loop above ran no step.
  EXPECT_TRUE(nothingRan());
}

// --- The serial this machine keeps ------------------------------------------

TEST_F(SignedMedium, ARealInstallKeepsTheSerialAndAnOlderMediumIsRefused) {
  // A dry run verifies the medium but creates no state directory.
  RunOutput dry = withKeyring({"install", "alpha", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_FALSE(std::filesystem::exists(stateDir())) << "a dry run keeps nothing";

  RunOutput installed = withKeyring({"install", "alpha"});
  EXPECT_EQ(installed.status, 0) << installed.err;
  // The state file holds one line per signer: the accepted serial, a space and the subject.
  EXPECT_EQ(readFile(stateDir() + "/serials"), "5 " + subjectOf("rsa") + "\n");

  // Re-sealing at 4 with the same signer falls below the stored 5, so beta is refused and its
  // script never runs.
  sealAndSign(4, "2099-12-31", "rsa");
  RunOutput older = withKeyring({"install", "beta"});
  EXPECT_EQ(older.status, 1);
  EXPECT_EQ(older.err, errorReport("介质验证失败: 签名清单序号 4 低于本机已接受的 5 (签名者 " + subjectOf("rsa") +
                                   "): " + root.path() + "/SHA256SUMS"));
  EXPECT_EQ(steps(), "alpha\n");

  // Another signer has a serial of its own; the same serial again is accepted.
  sealAndSign(1, "2099-12-31", "ecdsa256");
  // Serials are kept per signer, so ecdsa256's first serial of 1 is accepted next to rsa's 5.
  EXPECT_EQ(withKeyring({"install", "beta"}).status, 0);
  // A serial equal to the stored one is accepted, not refused as old.
  sealAndSign(5, "2099-12-31", "rsa");
  EXPECT_EQ(withKeyring({"install", "beta"}).status, 0);
  // The ecdsa256 line is listed first in the expected file, followed by rsa's line, which is still
  // at 5.
  EXPECT_EQ(readFile(stateDir() + "/serials"), "1 " + subjectOf("ecdsa256") + "\n5 " + subjectOf("rsa") + "\n");
}

// The shared script lives under the root but outside the package folder, and sealing takes it into
// the list, so changing it later refuses the install.
TEST_F(SignedMedium, AScriptOutsideItsFolderIsCheckedToo) {
  writeFile(root / "common/setup.sh", "echo common >> \"$LOG\"\n");
  addPackage("delta", "name: delta\nscript_path: ../../common/setup.sh\n", nullptr);
  sealAndSign(6, "2099-12-31", "rsa");
  RunOutput installed = withKeyring({"install", "delta"});
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(steps(), "common\n");

  writeFile(root / "common/setup.sh", "echo changed >> \"$LOG\"\n");
  RunOutput refused = withKeyring({"install", "delta"});
  EXPECT_EQ(refused.status, 1);
  // The path is relative to the root, not to the package that refers to it.
  EXPECT_EQ(refused.err, errorReport("介质验证失败: 文件内容与签名清单不符: common/setup.sh"));
  EXPECT_EQ(steps(), "common\n");
}

// --- list, info and check -------------------------------------------------

TEST_F(SignedMedium, ListAndInfoCheckManifestsButNotPayloads) {
  // list and info read only manifests, so a changed script does not stop them.
  writeFile(packageDir("beta") + "/install.sh", "echo changed\n");
  EXPECT_EQ(withKeyring({"list"}).status, 0);
  EXPECT_EQ(withKeyring({"info", "beta"}).status, 0);

  // A changed manifest refuses list and even info for another package, alpha, so every manifest is
  // checked, not only the one asked for.
  writeFile(packageDir("beta") + "/package.yaml", "name: beta\nversion: \"2.1\"\n");
  const std::string changed = errorReport("介质验证失败: 文件内容与签名清单不符: ubuntu-22.04/beta/package.yaml");
  for (const std::vector<std::string>& words : {std::vector<std::string>{"list"}, {"info", "alpha"}}) {
    RunOutput refused = withKeyring(words);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, changed);
  }
}

// The new package's manifest is not in the list, so list refuses it.
TEST_F(SignedMedium, AnAddedPackageFolderIsRefusedByList) {
  addPackage("gamma", "name: gamma\n");
  RunOutput refused = withKeyring({"list"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, errorReport("介质验证失败: 文件不在签名清单中: ubuntu-22.04/gamma/package.yaml"));
}

// check goes on past each failing file, printing one ERROR line per file after the signer line,
// then moves to the system directory check.
TEST_F(SignedMedium, CheckReportsEveryFailingFile) {
  writeFile(packageDir("alpha") + "/data.txt", "datA\n");
  writeFile(packageDir("beta") + "/new.txt", "new\n");
  std::filesystem::remove(packageDir("beta") + "/install.sh");
  RunOutput checked = withKeyring({"check"});
  EXPECT_EQ(checked.status, 1);
  const std::string shown = root.path();
  EXPECT_TRUE(
      checked.out.starts_with("\n🔏 检查签名清单 [" + shown + "/SHA256SUMS]\n" + signerLine("rsa", 5, "2099-12-31") +
                              "ERROR " + shown + "/ubuntu-22.04/alpha/data.txt: 文件内容与签名清单不符\n" + "ERROR " +
                              shown + "/ubuntu-22.04/beta/install.sh: 签名清单中的文件不存在\n" + "ERROR " + shown +
                              "/ubuntu-22.04/beta/new.txt: 文件不在签名清单中\n" + "\n🔍 检查系统目录 [ubuntu-22.04]"))
      << checked.out;
}

// When the signature itself fails, the files are not compared: check reports one error against the
// list and then goes on to the system directory check.
TEST_F(SignedMedium, CheckReportsABadSignatureAsOneError) {
  sign("stranger");
  RunOutput checked = withKeyring({"check"});
  EXPECT_EQ(checked.status, 1);
  const std::string shown = root.path();
  EXPECT_TRUE(checked.out.starts_with(
      "\n🔏 检查签名清单 [" + shown + "/SHA256SUMS]\nERROR " + shown +
      "/SHA256SUMS: 介质验证失败: 签名证书不受信任 (不在本机密钥环中，也不由其中的证书签发): " + subjectOf("stranger") +
      "\n\n🔍 检查系统目录 [ubuntu-22.04]"))
      << checked.out;
  EXPECT_EQ(checked.err, errorReport("检查发现 1 个错误"));
}

}  // namespace
}  // namespace tolvik::test
