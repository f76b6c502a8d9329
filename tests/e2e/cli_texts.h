/*
 * Holds the expected help and usage texts of tolvik's command tree as string constants that tests
 * compare against the program's output. The root texts are built from shared pieces that are
 * joined in the order the flags are listed: --dry-run, -h/--help, the inherited --os, -p and -v,
 * then --version. The full root help adds the banner, the -h line and the --version line. The
 * variant the help command shows for an unknown topic keeps only the inherited options.
 */
#pragma once

// The texts of tolvik's command tree that several end-to-end tests compare.
#include <string>

#include "support/texts.h"

namespace tolvik::test {

// Ends on the --dry-run line because the root's -h line sorts after it, so the full help can place
// rootHelpOption between this head and the shared tail.
inline const std::string rootUsageHead =
    "Usage:\n"
    "  tolvik [command]\n"
    "\n"
    "Available Commands:\n"
    "  check       检查软件包目录，报告会导致安装失败的问题\n"
    "  completion  Generate the autocompletion script for the specified shell\n"
    "  detect      检测当前操作系统信息\n"
    "  help        Help about any command\n"
    "  import      把 .deb/.rpm 安装包导入软件包根目录\n"
    "  info        显示软件详细信息\n"
    "  install     安装指定软件（不指定则显示可用列表）\n"
    "  list        列出可用软件包\n"
    "  seal        为软件包目录写入校验和清单 SHA256SUMS，供签名\n"
    "\n"
    "Flags:\n"
    "      --dry-run               演练模式，只显示将执行的操作，不实际安装\n";

// Only the full root help lists this line; rootSharedUsage leaves it out.
inline const std::string rootHelpOption = "  -h, --help                  help for tolvik\n";

// These three flags and --dry-run are the ones subcommands inherit; installHelp repeats the same
// lines under "Global Flags".
inline const std::string rootSharedOptionsTail =
    "      --os string             强制指定操作系统 (如: kylin-v10, ubuntu-22.04, debian-11)\n"
    "  -p, --packages-dir string   离线包根目录路径 (default \"./packages\")\n"
    "  -v, --verbose               显示详细输出\n";

// --version belongs to the root alone, so only rootHelp ends its flag list with it.
inline const std::string rootVersionOption = "      --version               显示版本号\n";

inline const std::string rootUsageClosing =
    "\n"
    "Use \"tolvik [command] --help\" for more information about a command.\n";

// The root's usage as the help command shows it for an unknown topic: only
// the options the subcommands inherit.
inline const std::string rootSharedUsage = rootUsageHead + rootSharedOptionsTail + rootUsageClosing;

// TOLVIK_VERSION is joined to the neighbouring literals at compile time, so the macro must expand
// to a string literal.
inline const std::string rootBanner =
    "\n"
    "╔═══════════════════════════════════════════════╗\n"
    "║          tolvik v" TOLVIK_VERSION
    "               ║\n"
    "║  支持麒麟V10、Ubuntu、Debian、CentOS等系统      ║\n"
    "╚═══════════════════════════════════════════════╝\n"
    "\n"
    "自动检测当前操作系统，加载对应离线安装包并执行安装。\n"
    "支持扩展更多软件和操作系统。\n"
    "\n";

// The pieces are joined in flag-list order. Swapping rootHelpOption and rootSharedOptionsTail
// would move the -h line out of its sorted place and the comparison would fail.
inline const std::string rootHelp =
    rootBanner + rootUsageHead + rootHelpOption + rootSharedOptionsTail + rootVersionOption + rootUsageClosing;

// Its Global Flags section is the inherited --dry-run line followed by rootSharedOptionsTail's
// three lines; -h and --version are not inherited and do not appear there.
inline const std::string installHelp =
    "安装一个或多个软件。如果不指定软件名，将列出当前系统可用的所有软件。\n"
    "\n"
    "示例:\n"
    "  tolvik install libreoffice\n"
    "  tolvik install libreoffice vim git\n"
    "  tolvik install --all\n"
    "  tolvik install libreoffice --packages-dir /media/usb/packages\n"
    "\n"
    "Usage:\n"
    "  tolvik install [软件名...] [flags]\n"
    "\n"
    "Flags:\n"
    "      --all    安装所有可用软件\n"
    "  -h, --help   help for install\n"
    "\n"
    "Global Flags:\n"
    "      --dry-run               演练模式，只显示将执行的操作，不实际安装\n"
    "      --os string             强制指定操作系统 (如: kylin-v10, ubuntu-22.04, debian-11)\n"
    "  -p, --packages-dir string   离线包根目录路径 (default \"./packages\")\n"
    "  -v, --verbose               显示详细输出\n";

}  // namespace tolvik::test
