// Manifest values holding a NUL byte (YAML's "\0"): a C string would end at
// the NUL, so such a value must fail whole instead of running shortened.
#include <unistd.h>

#include "install_fixture.h"
#include "support/texts.h"

namespace tolvik::test {
namespace {

class NulValues : public InstallFixture {
 protected:
  // A PATH whose bash is a link in a directory of the test's own, so that the
  // program path in a start failure is known.
  RunOptions loggedWithKnownBash() const {
    const std::string link = bin / "bash";
    EXPECT_EQ(symlink("/bin/bash", link.c_str()), 0);
    RunOptions options = logged();
    for (std::string& entry : options.env) {
      if (entry.starts_with("PATH=")) entry.insert(5, bin.path() + ":");
    }
    return options;
  }

  TempDir bin;
};

TEST_F(NulValues, CommandLineFailsWholeAndTheBatchGoesOn) {
  // Cut at the NUL, each line would still run its first half. The report
  // shows the NUL written out.
  const std::string preLine = R"(echo pre-cut >> $LOG\x00; echo pre-whole >> $LOG)";
  const std::string postLine = R"(echo post-cut >> $LOG\x00)";
  addPackage("pre",
             R"(pre_install: ["echo pre-cut >> $LOG\0; echo pre-whole >> $LOG"])"
             "\n",
             "echo pre-script >> \"$LOG\"\n");
  addPackage("post",
             R"(post_install: ["echo post-cut >> $LOG\0"])"
             "\n",
             "echo post-script >> \"$LOG\"\n");
  addPackage("ok", "", "echo ok-script >> \"$LOG\"\n");
  RunOutput r = install({"pre", "post", "ok"}, loggedWithKnownBash());

  const std::string reason = " 执行失败: fork/exec " + (bin / "bash") + ": Invalid argument";
  const std::string preError = "前置命令失败: 命令 [" + preLine + "]" + reason;
  const std::string postError = "后置命令失败: 命令 [" + postLine + "]" + reason;
  EXPECT_EQ(withoutDurations(r.out), systemLine +
                                         "📦 准备安装 3 个软件包: pre, post, ok\n\n"
                                         "  [1/3] 正在安装 pre ...\n"
                                         "         ✗ pre 安装失败: " +
                                         preError +
                                         "\n\n"
                                         "  [2/3] 正在安装 post ...\n"
                                         "         ✗ post 安装失败: " +
                                         postError +
                                         "\n\n"
                                         "  [3/3] 正在安装 ok ...\n"
                                         "         ✓ ok 安装成功 (Ns)\n\n" +
                                         rule(45) +
                                         "📊 安装汇总\n"
                                         "  成功: 1  失败: 2  共: 3\n"
                                         "\n  失败列表:\n"
                                         "    - pre: " +
                                         preError +
                                         "\n"
                                         "    - post: " +
                                         postError + "\n");
  EXPECT_EQ(r.err, errorReport("2 个软件包安装失败"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(steps(), "post-script\nok-script\n");
}

TEST_F(NulValues, ScriptPathNamesNoFile) {
  // Cut at the NUL, the path would name the install.sh that is there.
  const std::string dir = addPackage("cut",
                                     R"(script_path: "install.sh\0.bak")"
                                     "\n",
                                     "echo ran >> \"$LOG\"\n");

  RunOutput list = tolvik({"list", "-p", root.path(), "--os", fixtureOS});
  EXPECT_EQ(list.out, "\n📦 可用软件包 [ubuntu-22.04]\n" + rule(53) +
                          "  名称                   版本           状态         描述\n" + rule(53) +
                          "  cut                               ✗ 缺失             \n" + rule(53) +
                          "  共 1 个软件包\n\n");
  EXPECT_EQ(list.status, 0);

  const std::string failure = "安装包目录或脚本不存在: " + dir;
  for (const bool dryRun : {false, true}) {
    RunOutput r = dryRun ? install({"cut", "--dry-run"}, logged()) : install({"cut"}, logged());
    const std::string banner = dryRun ? "⚠  演练模式（dry-run），以下操作将被模拟执行，不会实际安装：\n" : "";
    EXPECT_EQ(r.out, systemLine + banner +
                         "📦 准备安装 1 个软件包: cut\n\n"
                         "  [1/1] 正在安装 cut ...\n"
                         "         ✗ cut 安装失败: " +
                         failure + "\n\n" + rule(45) +
                         "📊 安装汇总\n"
                         "  成功: 0  失败: 1  共: 1\n"
                         "\n  失败列表:\n"
                         "    - cut: " +
                         failure + "\n")
        << "dry run: " << dryRun;
    EXPECT_EQ(r.err, errorReport("1 个软件包安装失败"));
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_EQ(steps(), "");
}

}  // namespace
}  // namespace tolvik::test
