// Stages every package of a packages root (OS directory kylin-v10) as a
// verified install run does, against the sums in LIST ("HASH  PATH" lines as
// sha256sum writes them, paths relative to the root), into a staging
// directory under PARENT that is removed again at the end (bench/run.sh).
#include <cstdio>
#include <fstream>
#include <string>

#include "installer/staging.h"
#include "registry/registry.h"

using namespace tolvik;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: stage_root ROOT LIST PARENT\n");
    return 2;
  }
  trust::SumList list;
  std::ifstream sums(argv[2]);
  for (std::string line; std::getline(sums, line);) {
    if (line.size() > 66) list.paths[line.substr(66)] = {trust::Listed::Kind::File, line.substr(0, 64), 0644, ""};
  }
  osdetect::OSInfo os;
  os.ID = "kylin-v10";
  auto registry = registry::Load(argv[1], os);
  if (!registry) {
    std::fprintf(stderr, "%s\n", registry.error().message().c_str());
    return 1;
  }
  auto staged = installer::Staging::Stage(list, argv[1], registry->List(), argv[3], [] { return 0; });
  if (!staged) {
    std::fprintf(stderr, "%s\n", staged.error().message().c_str());
    return 1;
  }
  return 0;
}
