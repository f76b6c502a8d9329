#include "importer/version.h"

#include <cctype>
#include <string>

namespace tolvik::importer {

namespace {

struct Evr {
  std::string_view epoch, version, release;
};

// "[EPOCH:]VERSION[-RELEASE]": the epoch ends at the first ":", the release
// starts after the last "-".
Evr splitEvr(std::string_view text) {
  Evr evr;
  if (auto colon = text.find(':'); colon != std::string_view::npos) {
    evr.epoch = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  if (auto dash = text.rfind('-'); dash != std::string_view::npos) {
    evr.release = text.substr(dash + 1);
    text = text.substr(0, dash);
  }
  evr.version = text;
  return evr;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Compares two digit runs as numbers of any length.
int compareNumbers(std::string_view a, std::string_view b) {
  while (!a.empty() && a.front() == '0') a.remove_prefix(1);
  while (!b.empty() && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

int compareEpochs(std::string_view a, std::string_view b) {
  return compareNumbers(a.empty() ? "0" : a, b.empty() ? "0" : b);
}

// The weight of one character in Debian's non-digit order: "~" first, then
// the end of the part, then letters, then everything else.
int debWeight(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const char c = text[pos];
  if (isDigit(c)) return 0;
  if (isAlpha(c)) return c;
  if (c == '~') return -1;
  return static_cast<unsigned char>(c) + 256;
}

std::string_view takeDigits(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < text.size() && isDigit(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

int compareDebPart(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    while ((i < a.size() && !isDigit(a[i])) || (j < b.size() && !isDigit(b[j]))) {
      const int wa = debWeight(a, i), wb = debWeight(b, j);
      if (wa != wb) return wa < wb ? -1 : 1;
      ++i, ++j;
    }
    if (int byNumber = compareNumbers(takeDigits(a, i), takeDigits(b, j)); byNumber != 0) return byNumber;
  }
  return 0;
}

bool isRpmSeparator(char c) { return !isDigit(c) && !isAlpha(c) && c != '~' && c != '^'; }

// One step of rpm's segment walk on a tilde or caret; 2 means "not decided here".
int rpmMarkCompare(std::string_view a, std::size_t i, std::string_view b, std::size_t j, char mark) {
  const bool ma = i < a.size() && a[i] == mark, mb = j < b.size() && b[j] == mark;
  if (!ma && !mb) return 2;
  if (mark == '~') return ma && mb ? 0 : ma ? -1 : 1;
  if (ma && mb) return 0;
  if (ma) return j >= b.size() ? 1 : -1;
  return i >= a.size() ? -1 : 1;
}

// Compares the runs that start at a[i] and b[j]: digits as numbers, letters
// as text; a number is newer than letters in the same place.
int compareRpmRuns(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j) {
  const bool numeric = isDigit(a[i]);
  auto takeRun = [numeric](std::string_view s, std::size_t& p) {
    const std::size_t start = p;
    while (p < s.size() && (numeric ? isDigit(s[p]) : isAlpha(s[p]))) ++p;
    return s.substr(start, p - start);
  };
  const std::string_view ra = takeRun(a, i), rb = takeRun(b, j);
  if (rb.empty()) return numeric ? 1 : -1;
  if (numeric) return compareNumbers(ra, rb);
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

}  // namespace

int compareDebVersions(std::string_view a, std::string_view b) {
  const Evr x = splitEvr(a), y = splitEvr(b);
  if (int byEpoch = compareEpochs(x.epoch, y.epoch); byEpoch != 0) return byEpoch;
  if (int byVersion = compareDebPart(x.version, y.version); byVersion != 0) return byVersion;
  return compareDebPart(x.release, y.release);
}

int rpmSegmentCompare(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    while (i < a.size() && isRpmSeparator(a[i])) ++i;
    while (j < b.size() && isRpmSeparator(b[j])) ++j;
    const int tilde = rpmMarkCompare(a, i, b, j, '~');
    const int caret = tilde == 2 ? rpmMarkCompare(a, i, b, j, '^') : 2;
    const int marked = tilde != 2 ? tilde : caret;
    if (marked != 2) {
      if (marked != 0) return marked;
      ++i, ++j;
      continue;
    }
    if (i >= a.size() || j >= b.size()) break;
    if (int byRun = compareRpmRuns(a, i, b, j); byRun != 0) return byRun;
  }
  if (i >= a.size() && j >= b.size()) return 0;
  return i >= a.size() ? -1 : 1;
}

int compareRpmVersions(std::string_view a, std::string_view b) {
  const Evr x = splitEvr(a), y = splitEvr(b);
  if (int byEpoch = compareEpochs(x.epoch, y.epoch); byEpoch != 0) return byEpoch;
  if (int byVersion = rpmSegmentCompare(x.version, y.version); byVersion != 0) return byVersion;
  // A constraint without a release matches any release.
  if (x.release.empty() || y.release.empty()) return 0;
  return rpmSegmentCompare(x.release, y.release);
}

}  // namespace tolvik::importer
