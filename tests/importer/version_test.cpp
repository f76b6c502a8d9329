// Version order of both families: each row compares a with b both ways.
#include "importer/version.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace tolvik::importer {
namespace {

// One ordering row: expected is -1, 0 or 1 for a compared with b.
struct Order {
  std::string title, a, b;
  int expected;  // sign of a compared with b
};

// A failing row prints as "a vs b" rather than by its title.
void PrintTo(const Order& row, std::ostream* out) { *out << row.a << " vs " << row.b; }

// Reduces any compare result to its sign, so only the order is checked and not the magnitude:
// sign(-7) = 0 - 1 = -1.
int sign(int value) { return (value > 0) - (value < 0); }

class DebOrder : public testing::TestWithParam<Order> {};

// Each row is checked in both directions: swapping the arguments must negate the sign, and equal
// rows must give 0 both ways.
TEST_P(DebOrder, ComparesBothWays) {
  const Order& row = GetParam();
  // The "long numbers" row has 20 digits, above the 64-bit unsigned maximum of about 1.8e19, so
  // the digit runs must compare without overflowing.
  EXPECT_EQ(sign(compareDebVersions(row.a, row.b)), row.expected);
  EXPECT_EQ(sign(compareDebVersions(row.b, row.a)), -row.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, DebOrder, testing::Values(
    Order{"equal",                      "1.0-1",        "1.0-1",      0},
    Order{"numbers not text",           "1.10",         "1.9",        1},
    Order{"leading zeros",              "1.01",         "1.1",        0},
    Order{"epoch wins",                 "1:0.1",        "2.0",        1},
    Order{"missing epoch is zero",      "0:1.0",        "1.0",        0},
    Order{"revision after upstream",    "1.0-2",        "1.0-10",    -1},
    Order{"tilde before end",           "1.0~rc1",      "1.0",       -1},
    Order{"tilde before tilde more",    "1.0~~",        "1.0~",      -1},
    Order{"letters before symbols",     "1.0a",         "1.0+",      -1},
    Order{"end before letters",         "1.0",          "1.0a",      -1},
    Order{"plus after end",             "2.36-9+deb12u4", "2.36-9",   1},
    Order{"upstream with dash",         "1.2-3-4",      "1.2-3-10",  -1},
    Order{"long numbers",               "20230101000000000001", "20230101000000000000", 1}),
    test::titleName<Order>);
// clang-format on

class RpmOrder : public testing::TestWithParam<Order> {};

// Same two-way check for rpm. Here a version with no release compares equal to one with any
// release: "1.0" against "1.0-7" gives 0 both ways.
TEST_P(RpmOrder, ComparesBothWays) {
  const Order& row = GetParam();
  EXPECT_EQ(sign(compareRpmVersions(row.a, row.b)), row.expected);
  EXPECT_EQ(sign(compareRpmVersions(row.b, row.a)), -row.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, RpmOrder, testing::Values(
    Order{"equal",                      "1.0-1",        "1.0-1",      0},
    Order{"numbers not text",           "1.10",         "1.9",        1},
    Order{"number newer than letters",  "1.0.1",        "1.0.a",      1},
    Order{"letters compared as text",   "1.0a",         "1.0b",      -1},
    Order{"separators do not count",    "1.0_1",        "1.0.1",      0},
    Order{"more segments newer",        "1.0.1",        "1.0",        1},
    Order{"tilde before all",           "1.0~rc1",      "1.0",       -1},
    Order{"caret after end",            "1.0^git1",     "1.0",        1},
    Order{"caret before more",          "1.0^git1",     "1.0.1",     -1},
    Order{"epoch wins",                 "1:1.0",        "2.0",        1},
    Order{"release decides",            "1.0-2",        "1.0-10",    -1},
    Order{"no release matches any",     "1.0",          "1.0-7",      0}),
    test::titleName<Order>);
// clang-format on

}  // namespace
}  // namespace tolvik::importer
