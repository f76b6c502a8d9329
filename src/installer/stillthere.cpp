/*
 * Checks, through stat and so following links, whether a package folder still exists (blaming the
 * whole packages root when that is gone too) and whether a script that exists is a regular file,
 * naming its kind when it is not.
 */
#include "installer/stillthere.h"

#include <sys/stat.h>

namespace tolvik::installer {

namespace {

bool exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "命名管道";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "设备文件";
  if (S_ISSOCK(mode)) return "套接字";
  if (S_ISDIR(mode)) return "目录";
  return "特殊文件";
}

}  // namespace

base::Expected<void> checkFolderPresent(const std::string& folder, const std::string& packagesRoot) {
  if (exists(folder)) return {};
  if (!exists(packagesRoot)) return base::fail("软件包根目录已不存在，介质可能已被移除: " + packagesRoot);
  return base::fail("软件包文件夹已不存在，介质可能已被移除: " + folder);
}

base::Expected<void> checkScriptIsFile(const std::string& script) {
  struct stat status {};
  // A failed stat, a missing script included, passes here.
  if (stat(script.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return {};
  return base::fail("安装脚本不是普通文件 (" + std::string(kindOf(status.st_mode)) + "): " + script);
}

}  // namespace tolvik::installer
