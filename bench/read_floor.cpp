// The system-call floor of reading a packages OS directory: for every package
// folder, open, read and close its package.yaml and stat its install.sh, and
// nothing else. `tolvik list` must do at least this much.
//
//   read-floor OSDIR        prints the number of manifests read and scripts found
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read-floor OSDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  DIR* folders = opendir(dir.c_str());
  if (folders == nullptr) return 1;
  static char buffer[1 << 16];
  long manifests = 0, scripts = 0;
  while (const dirent* entry = readdir(folders)) {
    if (entry->d_name[0] == '.') continue;
    const std::string folder = dir + "/" + entry->d_name + "/";
    const int fd = open((folder + "package.yaml").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
    ++manifests;
    struct stat info;
    if (stat((folder + "install.sh").c_str(), &info) == 0) ++scripts;
  }
  closedir(folders);
  std::printf("%ld %ld\n", manifests, scripts);
  return 0;
}
