/*
 * Formats dependency relations in each family's own notation, checks versions against them, and
 * picks the .deb or .rpm reader for a file from its first bytes. The texts built here appear in
 * resolveSet's error messages and assumed list.
 */
#include "importer/meta.h"

#include "base/fs.h"
#include "importer/deb.h"
#include "importer/rpm.h"
#include "importer/version.h"

namespace tolvik::importer {

namespace {

// Only the strict operators differ by family: Deb writes << and >>, RPM writes < and >. None gives
// an empty text, but relationText never passes it here.
std::string_view opText(Family family, Op op) {
  switch (op) {
    case Op::Less: return family == Family::Deb ? "<<" : "<";
    case Op::LessEqual: return "<=";
    case Op::Equal: return "=";
    case Op::GreaterEqual: return ">=";
    case Op::Greater: return family == Family::Deb ? ">>" : ">";
    case Op::None: break;
  }
  return "";
}

}  // namespace

std::string relationText(Family family, const Relation& relation) {
  if (relation.op == Op::None) return relation.name;
  const std::string op(opText(family, relation.op));
  // Op::Less with version 2 reads foo (<< 2) for Deb and foo < 2 for RPM.
  if (family == Family::Deb) return relation.name + " (" + op + " " + relation.version + ")";
  return relation.name + " " + op + " " + relation.version;
}

std::string alternativesText(Family family, const Alternatives& alternatives) {
  std::string text;
  // Alternatives are joined by " | ": a bare a and b >= 1 give a | b (>= 1) for Deb. An empty
  // group gives an empty text.
  for (const Relation& relation : alternatives) text += (text.empty() ? "" : " | ") + relationText(family, relation);
  return text;
}

bool satisfies(Family family, const Relation& relation, std::string_view version) {
  if (relation.op == Op::None) return true;
  // A bare name accepts anything, even a missing version. Any operator checked against an empty
  // version fails.
  if (version.empty()) return false;
  // order compares the candidate with the constraint, so Less holds when the candidate sorts below
  // the constraint's version.
  const int order = family == Family::Deb ? compareDebVersions(version, relation.version)
                                          : compareRpmVersions(version, relation.version);
  switch (relation.op) {
    case Op::Less: return order < 0;
    case Op::LessEqual: return order <= 0;
    case Op::Equal: return order == 0;
    case Op::GreaterEqual: return order >= 0;
    case Op::Greater: return order > 0;
    case Op::None: break;
  }
  return true;
}

base::Expected<PackageMeta> ReadPackage(const std::string& path) {
  auto head = base::readFile(path, 8);
  if (!head) return std::unexpected(head.error());
  // Eight bytes are enough to tell the ar archive signature that starts a .deb from the lead bytes
  // that readRpm checks again.
  if (head->starts_with("!<arch>\n")) return readDeb(path);
  if (head->starts_with("\xed\xab\xee\xdb")) return readRpm(path);
  return base::fail("读取 " + path + " 失败: 不是 .deb 或 .rpm 文件");
}

}  // namespace tolvik::importer
