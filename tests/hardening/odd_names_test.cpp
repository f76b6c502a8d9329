// Package folders with names that are legal on Linux but awkward: blanks, a
// line break, bytes that are not UTF-8, the longest name a folder can have.
#include <gtest/gtest.h>

#include "hardening/fixture.h"

namespace tolvik::test {
namespace {

const std::string longASCII(255, 'a');
const std::string longChinese = [] {
  std::string name;
  for (int i = 0; i < 85; ++i) name += "包";  // 85 code points, 255 bytes
  return name;
}();

// A list row for a package named `name` (version 1.0, available, description
// d), with `pad` blanks after the name up to its column.
std::string row(const std::string& name, int pad) { return listRow({name, pad}, {"1.0", 9}, true, "d"); }

TEST(OddNames, AreListedWithPaddingByCodePoints) {
  PackagesRoot root;
  for (const std::string& folder : {longASCII, std::string("My Tool"), std::string("new\nline"), std::string("\xc3"),
                                    std::string("Ünï"), longChinese, std::string("\xff\xfe")}) {
    root.addPackage(folder, "version: \"1.0\"\ndescription: d\n");
  }

  const RunOutput result = tolvikOn(root, {"list"});

  // Names are lower-cased and sorted byte by byte; a line break and bytes
  // that are not UTF-8 are shown escaped and padded by what is shown, a
  // longer name pushes the row to the right.
  EXPECT_EQ(result.out, listTable({row(longASCII, 0), row("my tool", 13), row(R"(new\nline)", 11), row(R"(\xc3)", 16),
                                   row("ünï", 17), row(longChinese, 0), row(R"(\xff\xfe)", 12)}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(OddNames, AreInstalledWithTheirFolderAsWorkingDirectory) {
  PackagesRoot root;
  const std::string script = "printf '%s|%s' \"$TOLVIK_PKG_NAME\" \"$PWD\" > \"$TOLVIK_PKG_DIR/ran\"\n";
  const std::vector<std::string> folders = {"My Tool", "new\nline", "\xff\xfe", longASCII};
  for (const std::string& folder : folders) root.addPackage(folder, "", script);

  const RunOutput result = tolvikOn(root, {"install", "my tool", "new\nline", "\xff\xfe", longASCII});

  const std::vector<std::string> names = {"my tool", "new\nline", "\xff\xfe", longASCII};
  const std::vector<std::string> shown = {"my tool", R"(new\nline)", R"(\xff\xfe)", longASCII};
  EXPECT_EQ(withoutDurations(result.out), systemLine() + installHeader(shown) + installSuccess(1, 4, shown[0]) +
                                              installSuccess(2, 4, shown[1]) + installSuccess(3, 4, shown[2]) +
                                              installSuccess(4, 4, shown[3]) + summary(4, {}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  // The script ran inside its own folder; bash's PWD names it exactly.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    EXPECT_EQ(readFile(root.folder(folders[i]) + "/ran"), names[i] + "|" + root.folder(folders[i]));
  }
}

}  // namespace
}  // namespace tolvik::test
