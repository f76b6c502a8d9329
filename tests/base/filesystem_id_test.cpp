// filesystemIdOf against a disk directory laid out as udev lays out
// /dev/disk, with real device nodes and a mount table in a file.
#include "base/filesystem_id.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

#include "support/harness.h"

namespace tolvik::base {
namespace {

dev_t deviceOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_dev;
}

class FilesystemIdTest : public testing::Test {
 protected:
  // A block device node for `device` under the fake /dev, and the udev links to it.
  void addDisk(const std::string& node, dev_t device, const std::string& uuid, const std::string& label) {
    test::makeDirs(disk / "by-uuid");
    test::makeDirs(disk / "by-label");
    if (mknod(node.c_str(), S_IFBLK | 0600, device) != 0) GTEST_SKIP() << "mknod: " << std::strerror(errno);
    ASSERT_EQ(symlink(node.c_str(), (disk / ("by-uuid/" + uuid)).c_str()), 0);
    ASSERT_EQ(symlink(node.c_str(), (disk / ("by-label/" + label)).c_str()), 0);
  }

  test::TempDir disk;    // stands for /dev/disk
  test::TempDir medium;  // the path whose file system is asked for
};

TEST_F(FilesystemIdTest, NamesTheDeviceThePathLiesOn) {
  addDisk(disk / "sdb1", deviceOf(medium.path()), "1B2C-3D4E", "TOLVIK\\x20PKGS");
  const FilesystemId id = filesystemIdOf(medium.path(), disk.path(), "/nonexistent");
  EXPECT_EQ(id.uuid, "1B2C-3D4E");
  EXPECT_EQ(id.label, "TOLVIK PKGS");
}

TEST_F(FilesystemIdTest, IsEmptyForAnUnknownDevice) {
  addDisk(disk / "sdb1", makedev(259, 77), "1B2C-3D4E", "OTHER");
  const FilesystemId id = filesystemIdOf(medium.path(), disk.path(), "/nonexistent");
  EXPECT_EQ(id.uuid, "");
  EXPECT_EQ(id.label, "");
}

// btrfs and overlay give their files a device number of their own; the
// mount table names the device the file system came from.
TEST_F(FilesystemIdTest, FallsBackToTheSourceOfTheMount) {
  const std::string source = "/dev/loop0";
  struct stat loop {};
  if (stat(source.c_str(), &loop) != 0 || !S_ISBLK(loop.st_mode)) GTEST_SKIP() << "no " << source;
  test::makeDirs(disk / "by-uuid");
  test::makeDirs(disk / "by-label");
  ASSERT_EQ(symlink(source.c_str(), (disk / "by-uuid/9f0e-aa").c_str()), 0);
  const dev_t own = deviceOf(medium.path());
  const std::string number = std::to_string(major(own)) + ":" + std::to_string(minor(own));
  test::writeFile(disk / "mountinfo",
                  "21 27 0:20 / /proc rw - proc proc rw\n"
                  "40 27 " +
                      number + " / /media/usb ro,relatime - btrfs " + source + " ro\n");
  const FilesystemId id = filesystemIdOf(medium.path(), disk.path(), disk / "mountinfo");
  EXPECT_EQ(id.uuid, "9f0e-aa");
  EXPECT_EQ(id.label, "");
}

}  // namespace
}  // namespace tolvik::base
