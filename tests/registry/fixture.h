#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "support/harness.h"

// Small helpers for building packages roots in a temporary directory.
namespace tolvik::registry::fixture {

// A package folder at `folder` holding `manifest` as package.yaml and, when
// `withScript`, an install.sh.
inline void writePackage(const std::string& folder, const std::string& manifest, bool withScript = true) {
  test::writeFile(folder + "/package.yaml", manifest);
  if (withScript) test::writeFile(folder + "/install.sh", "#!/bin/bash\n", 0755);
}

// A test name made of a table case's title: letters and digits kept, the rest "_".
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (char ch : std::string_view(info.param.title)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

// Changes the working directory for one test and changes it back afterwards.
class WorkingDir {
 public:
  explicit WorkingDir(const std::string& dir);
  ~WorkingDir();
  WorkingDir(const WorkingDir&) = delete;
  WorkingDir& operator=(const WorkingDir&) = delete;

 private:
  std::string saved_;
};

}  // namespace tolvik::registry::fixture
