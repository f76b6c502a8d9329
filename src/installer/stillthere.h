#pragma once

#include <string>

#include "base/error.h"

// Checks made just before a package's steps run: the medium may have gone
// since the packages root was read, and a script may be a file that bash
// would wait on forever.
namespace tolvik::installer {

// Fails when the package folder (or the whole packages root) is no longer
// there: "软件包文件夹已不存在，介质可能已被移除: DIR".
base::Expected<void> checkFolderPresent(const std::string& folder, const std::string& packagesRoot);

// Fails when the script, followed through links, is not a regular file (a
// FIFO, a device, a socket, a directory): "安装脚本不是普通文件 (命名管道): PATH".
// A script that is missing is left to the steps, which report it.
base::Expected<void> checkScriptIsFile(const std::string& script);

}  // namespace tolvik::installer
