/*
 * Builds the command tree and runs it for one process invocation. The shared options write
 * straight into the namespace globals that every command reads, such as packagesDir, osName,
 * dryRun and keyringPath. Each subcommand is attached with its help text, run function, argument
 * rule and completer. Execute sets up signals and styles, parses and runs the line through
 * cli::execute, and flushes output before deciding the exit. A failure leaves through
 * exitWithError with the error's exit status.
 */
#include "cmd/root.h"

#include <cstdlib>
#include <memory>

#include "base/jobcontrol.h"
#include "base/quote.h"
#include "base/style.h"
#include "cli/execute.h"
#include "cmd/commands.h"
#include "cmd/package_candidates.h"

namespace tolvik::cmd {

// The packages root when --packages-dir is not given (also its help text).
constexpr const char* defaultPackagesDir = "./packages";

// Bound to --packages-dir and the other shared options below; the values stay as set here until
// parsing changes them.
std::string packagesDir = defaultPackagesDir;
bool verbose = false;
bool dryRun = false;
std::string osName;
std::string reportPath;
std::string keyringPath;

namespace {

// TOLVIK_VERSION is joined by literal concatenation, so it must expand to a string literal.
constexpr const char* banner =
    "\n"
    "╔═══════════════════════════════════════════════╗\n"
    "║          tolvik v" TOLVIK_VERSION
    "               ║\n"
    "║  支持麒麟V10、Ubuntu、Debian、CentOS等系统      ║\n"
    "╚═══════════════════════════════════════════════╝\n"
    "\n"
    "自动检测当前操作系统，加载对应离线安装包并执行安装。\n"
    "支持扩展更多软件和操作系统。";

constexpr const char* installHelp =
    "安装一个或多个软件。如果不指定软件名，将列出当前系统可用的所有软件。\n\n示例:\n"
    "  tolvik install libreoffice\n"
    "  tolvik install libreoffice vim git\n"
    "  tolvik install --all\n"
    "  tolvik install libreoffice --packages-dir /media/usb/packages";

constexpr const char* checkHelp =
    "检查软件包根目录，报告会导致软件包消失或安装失败的问题，以及很可能是笔误的写法。\n"
    "检查每个系统目录（指定 --os 时只检查它选中的那个，与 list 相同）下的每个软件包文件夹:\n"
    "清单能否解析、安装脚本是否存在、依赖是否齐全、有无循环依赖、环境变量、重名的软件包、\n"
    "脚本的换行符与权限、指向文件夹之外的路径和链接。只读取文件，不运行、不修改任何东西。\n\n"
    "每个问题一行: \"ERROR|WARNING 路径[:行[:列]]: 说明\"，最后一行是计数。\n"
    "发现错误时退出状态为 1；警告只在指定 --strict 时使退出状态为 1。\n\n示例:\n"
    "  tolvik check\n"
    "  tolvik check -p /media/usb/packages\n"
    "  tolvik check -p /media/usb/packages --os kylin-v10\n"
    "  tolvik check --strict";

constexpr const char* importHelp =
    "把 .deb 或 .rpm 安装包文件（或装有它们的目录）导入软件包根目录: 每个软件包一个文件夹，\n"
    "含安装包、清单和安装脚本。依赖按包管理器的规则解析；互相依赖的软件包合并为一个文件夹。\n"
    "再次导入时只改写有变化的文件夹，不改动不是 import 生成的文件夹。\n\n示例:\n"
    "  tolvik import -p /media/usb/packages --os debian-12 ./debs\n"
    "  tolvik import -p /media/usb/packages --os kylin-v10 --baseline rpm-qa.txt ./rpms\n"
    "  tolvik import -p /media/usb/packages --os debian-12 --bundle tools ./debs";

constexpr const char* sealHelp =
    "把软件包根目录下每个文件的 SHA-256 写入 SHA256SUMS（sha256sum -c 可手工核对），\n"
    "链接记录其指向，文件记录其权限；清单开头的 # 行记录格式、序号和有效期。\n"
    "之后由打包团队用站点 CA 签发的证书签名:\n"
    "  openssl cms -sign -binary -in SHA256SUMS -signer CERT.pem -inkey KEY.pem -outform DER -out SHA256SUMS.p7s\n"
    "配置了密钥环的机器只接受签名有效、未过期、序号不回退的介质。\n\n示例:\n"
    "  tolvik seal -p /media/usb/packages\n"
    "  tolvik seal -p ./packages --serial 12 --expires 2027-06-30";

void declareSharedOptions(cli::Command& root) {
  // The completer offers directories for the value; the default string is also what help shows.
  root.addSharedText("packages-dir", 'p', defaultPackagesDir, "离线包根目录路径", &packagesDir).completer =
      completePackagesRoot;
  root.addSharedSwitch("verbose", 'v', "显示详细输出", &verbose);
  root.addSharedSwitch("dry-run", 0, "演练模式，只显示将执行的操作，不实际安装", &dryRun);
  // An empty --os means the system is detected; import instead refuses to run without it.
  root.addSharedText("os", 0, "", "强制指定操作系统 (如: kylin-v10, ubuntu-22.04, debian-11)", &osName).completer =
      completeOSNames;
  // Hidden from the help texts, which keep their fixed layout; the man page
  // and the completion scripts list it.
  root.addSharedText("keyring", 0, "", "用该文件中的 PEM 证书验证软件包根目录的签名", &keyringPath).hidden = true;
}

void attachCommands(cli::Command& root) {
  // add takes ownership of the new command and returns a reference to it, so the options below
  // attach to the stored command.
  auto& install = root.add(std::make_unique<cli::Command>("install [软件名...]", "安装指定软件（不指定则显示可用列表）",
                                                          installHelp, runInstall));
  // No variable is bound; runInstall reads this switch with boolFlag("all").
  install.addSwitch("all", 0, "安装所有可用软件");
  // Hidden from the help text, which keeps its fixed layout; the man page
  // and the completion scripts list it.
  install.addText("report", 0, "", "安装结束后把 JSON 报告写入该文件", &reportPath).hidden = true;
  // Read by install through boolFlag("wait"); absent means false, so a held install lock fails at
  // once.
  install.addSwitch("wait", 0, "另一个安装正在运行时等它结束，而不是立即失败").hidden = true;
  install.argCompleter = completeInstallNames;

  root.add(
      std::make_unique<cli::Command>("list", "列出可用软件包", "列出当前操作系统支持的所有可用离线安装包。", runList));

  auto& info = root.add(std::make_unique<cli::Command>("info [软件名]", "显示软件详细信息", "", runInfo));
  // The parser rejects any count but one before runInfo runs.
  info.argRule = cli::exactArgs(1);
  info.argCompleter = completeInfoName;

  auto& detect = root.add(std::make_unique<cli::Command>("detect", "检测当前操作系统信息", "", runDetect));
  // Hidden like --report: the help text keeps its fixed layout.
  detect.addSwitch("json", 0, "以一个 JSON 对象输出检测结果与 -p 根目录下将使用的系统目录").hidden = true;

  auto& check = root.add(
      std::make_unique<cli::Command>("check", "检查软件包目录，报告会导致安装失败的问题", checkHelp, runCheck));
  check.addSwitch("strict", 0, "有警告时也以状态 1 结束");
  // Check takes no positional words; everything comes from the options.
  check.argRule = cli::noArgs();

  auto& import = root.add(std::make_unique<cli::Command>("import [安装包或目录...]",
                                                         "把 .deb/.rpm 安装包导入软件包根目录", importHelp, runImport));
  import.addText("baseline", 0, "", "目标系统已安装软件包的清单 (dpkg-query -W 或 rpm -qa 的输出)", &baselinePath);
  import.addText("bundle", 0, "", "把所有软件包放进这个名字的一个文件夹", &bundleName);
  import.addSwitch("arch-dirs", 0, "按架构分别写入 系统-amd64 和 系统-arm64 目录", &archDirs);
  import.argRule = cli::minimumArgs(1);

  auto& seal = root.add(
      std::make_unique<cli::Command>("seal", "为软件包目录写入校验和清单 SHA256SUMS，供签名", sealHelp, runSeal));
  // An empty serial or expiry means none was given on the line.
  seal.addText("serial", 0, "", "清单序号，每个新介质递增 (默认: 目录中已有清单的序号加 1，没有则为 1)", &sealSerial);
  seal.addText("expires", 0, "", "清单有效期的最后一天 YYYY-MM-DD (默认: 今天起一年)", &sealExpires);
  seal.argRule = cli::noArgs();
}

// Reports a failure the way every failure reaches the user and ends the run
// with the error's exit status: 1, or 128 + the signal when an install run
// was interrupted. A message may carry texts from the packages root or a
// script; its own line breaks stay, any other control character is written
// visibly.
[[noreturn]] void exitWithError(const base::Error& error, bool alreadyReported) {
  // Control characters in the message are written visibly, but its line breaks stay.
  const std::string message = base::visibleLines(error.message());
  // With alreadyReported false, the text begins with "Error: ".
  base::printError(alreadyReported ? message + "\n" : "Error: " + message + "\n" + message + "\n");
  // std::exit ends the process here; exitWithError never returns to its caller.
  std::exit(error.exitStatus());
}

std::unique_ptr<cli::Command> makeRootCommand() {
  // The banner serves as the root command's long help text.
  auto root = std::make_unique<cli::Command>("tolvik", "tolvik - 支持多操作系统自动化安装", banner);
  declareSharedOptions(*root);
  root->setVersion("tolvik " TOLVIK_VERSION, "显示版本号");
  attachCommands(*root);
  return root;
}

}  // namespace

void Execute(int argc, char** argv) {
  auto signals = base::initSignals();
  // Signals are set up before anything else; a failure there ends the run before any command is
  // parsed.
  if (!signals) exitWithError(signals.error(), false);
  base::initStyles();
  auto root = makeRootCommand();
  // argv[0] is dropped; the program name is not part of the command line that is parsed.
  auto result = cli::execute(*root, std::vector<std::string>(argv + 1, argv + argc));
  // Output is finished even when the command failed, so its printed lines are flushed before the
  // exit.
  auto written = base::finishOutput();
  // The command's error takes precedence over an output error.
  if (!result) exitWithError(result.error(), true);
  // A run that succeeded but whose output could not be written still ends with an error.
  if (!written) exitWithError(written.error(), false);
}

}  // namespace tolvik::cmd
