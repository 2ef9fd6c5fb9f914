/*
 * Checks the text formatter from three sides: single values through FormatValue, whole templates
 * through TryFormat and FormatArgs, and the variadic Format call. The first two are driven by
 * tables of input and expected text, so a new rule is usually one more row. FormatValue and
 * TryFormat answer with an optional that is empty when the format is refused, while FormatArgs and
 * Format return the template itself. The rows fix exact output, including rounding, exponent width
 * and sign, so a change in any of these shows up as a text difference.
 */
#include "engine/text/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace engine::text {
namespace {

// One value with its format. The refusal test reuses the type and leaves expected as "", which it
// never reads.
struct ValueCase {
  FormatArg value;
  const char* format;
  const char* expected;
};

TEST(Format, NumberFormatsTable) {
  const double inf = std::numeric_limits<double>::infinity();
  // Rounding works on the shortened decimal value, not the raw binary one: 1.005 is stored
  // slightly below 1.005, but at 15 digits it reads 1.00500000000000, so F2 gives 1.01. A negative
  // that rounds to zero loses its sign, as -0.04 with F1 gives 0.0. In custom formats a trailing
  // comma divides by a thousand, so 12345 with "0," gives 12.
  const ValueCase cases[] = {
      // default / general
      {5, "", "5"}, {-42, "", "-42"}, {120, "", "120"}, {1000000, "G", "1000000"}, {0, "", "0"}, {INT64_MAX, "", "9223372036854775807"}, {INT64_MIN, "", "-9223372036854775808"},
      {0.1, "", "0.1"}, {0.1f, "", "0.1"}, {0.1 + 0.2, "", "0.3"}, {1.0 / 3, "", "0.333333333333333"},
      {2.5, "", "2.5"}, {100.0, "", "100"}, {-0.0, "", "0"}, {1e20, "", "1E+20"}, {1.5e-5, "", "1.5E-05"},
      {0.0001, "", "0.0001"}, {123456789.0, "", "123456789"}, {1234567.0f, "", "1234567"},
      {12345678.0f, "", "1.234568E+07"}, {3.14159, "G3", "3.14"}, {1234.5, "g2", "1.2e+03"},
      {std::numeric_limits<double>::quiet_NaN(), "F2", "NaN"}, {inf, "", "Infinity"}, {-inf, "N0", "-Infinity"},
      // fixed: rounding half away from zero on the 15-digit (double) or 7-digit (float) value
      {2.345, "F2", "2.35"}, {1.005, "F2", "1.01"}, {2.345f, "F2", "2.35"}, {0.005, "F2", "0.01"},
      {2.5, "F0", "3"}, {-2.5, "F0", "-3"}, {3.5, "F0", "4"}, {0.05, "F1", "0.1"}, {-0.25, "F1", "-0.3"},
      {-0.04, "F1", "0.0"}, {3, "F2", "3.00"}, {1.5, "F", "1.50"}, {9.999, "f2", "10.00"}, {1e-7, "F2", "0.00"},
      {12.0, "F1", "12.0"}, {1e16, "F0", "10000000000000000"},
      // thousands
      {1234567, "N0", "1,234,567"}, {1234.5, "N2", "1,234.50"}, {-1234, "N0", "-1,234"}, {999.5, "N0", "1,000"},
      {1234, "N", "1,234.00"}, {12, "N0", "12"}, {0.5, "N1", "0.5"},
      // integers only
      {7, "D3", "007"}, {-5, "D2", "-05"}, {123, "D2", "123"}, {0, "D", "0"}, {255, "X", "FF"}, {255, "x", "ff"},
      {255, "X4", "00FF"}, {-1, "X", "FFFFFFFF"}, {int64_t{1} << 40, "X", "10000000000"},
      // exponent, percent, round trip
      {1234.5678, "E2", "1.23E+003"}, {1234.5678, "e", "1.234568e+003"}, {0.0, "E1", "0.0E+000"},
      {-0.000123, "E3", "-1.230E-004"}, {0.125, "P", "12.50 %"}, {0.5, "P0", "50 %"}, {12.5, "P1", "1,250.0 %"},
      {0.1, "R", "0.1"}, {1.0 / 3, "R", "0.3333333333333333"}, {1e20, "R", "1E+20"}, {0.1f, "R", "0.1"},
      {123.0, "R", "123"},
      // custom
      {5, "00", "05"}, {7, "000", "007"}, {123, "00", "123"}, {-5, "00", "-05"}, {3.7, "00", "04"},
      {1234567, "#,0", "1,234,567"}, {0, "#,0", "0"}, {1234.5, "#,##0.00", "1,234.50"}, {2.25, "0.0", "2.3"},
      {3, "0.0", "3.0"}, {1.5, "#.##", "1.5"}, {0, "#.##", ""}, {0, "0.##", "0"}, {0.25, "0%", "25%"},
      {-1.5, "0.0;(0.0)", "(1.5)"}, {0, "0.0;(0.0);zero", "zero"}, {2, "0.0;(0.0);zero", "2.0"},
      {12345, "0,", "12"}, {5, "'#'0", "#5"}, {5, "\\#0", "#5"}, {5, "0 pt", "5 pt"}, {0.5, ".00", ".50"},
      {1.5, ".00", "1.50"}, {42, "abc", "abc"}, {-0.004, "0.00", "0.00"}, {1234, "0,0", "1,234"},
      // non-numbers ignore the format
      {"abc", "F2", "abc"}, {true, "", "True"}, {false, "D2", "False"}, {'x', "", "x"},
  };
  for (const auto& c : cases) {
    auto got = FormatValue(c.value, c.format);
    // ASSERT rather than EXPECT, because the next line dereferences the optional and that is
    // undefined when it is empty.
    ASSERT_TRUE(got.has_value()) << "format " << c.format << " expected " << c.expected;
    EXPECT_EQ(*got, c.expected) << "format \"" << c.format << "\"";
  }
}

TEST(Format, BadNumberFormats) {
  // D and X accept integers only, so 1.5 is refused; Q and C are not known letters here; F is
  // known, but a precision of 100 is too large.
  const ValueCase cases[] = {{1.5, "D2", ""}, {1.5, "X", ""}, {5, "Q", ""}, {5, "F100", ""}, {5, "C", ""}};
  for (const auto& c : cases) EXPECT_FALSE(FormatValue(c.value, c.format).has_value()) << c.format;
}

TEST(Format, CompositeTable) {
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
  };
  // Width is a minimum counted in UTF-16 units, and a negative one pads on the right. The emoji
  // takes two units, so width 3 adds one space, while "12345" in width 3 is left whole. Doubled
  // braces are read first, from the left: "{{{0}}}" is an escaped brace, the item, then an escaped
  // brace.
  const std::vector<Case> cases = {
      {"{0} and {1}", {"a", 5}, "a and 5"},
      {"{1}{0}{1}", {"x", "y"}, "yxy"},
      {"{0,3}|", {5}, "  5|"},
      {"{0,-4}|", {5}, "5   |"},
      {"{0,3}", {12345}, "12345"},
      {"{0,-3}", {"abcd"}, "abcd"},
      {"[{0,4}]", {"\xe6\x97\xa5\xe6\x9c\xac"}, "[  \xe6\x97\xa5\xe6\x9c\xac]"},  // CJK: 1 unit each
      {"[{0,3}]", {"\xf0\x9f\x98\x80"}, "[ \xf0\x9f\x98\x80]"},                 // emoji: 2 units
      {"{0:00}:{1:00}", {3, 7}, "03:07"},
      {"{0,6:F2}|", {3.14159}, "  3.14|"},
      {"{0,-6:N0}|", {1234}, "1,234 |"},
      {"{0 ,3}", {1}, "  1"},
      {"{0, -3}|", {1}, "1  |"},
      {"{{0}}", {5}, "{0}"},
      {"{{{0}}}", {5}, "{5}"},
      {"a}}b{{c", {}, "a}b{c"},
      {"{0}<size=22> pt</size>", {120}, "120<size=22> pt</size>"},
      {"{0:F1} %", {99.95}, "100.0 %"},
      {"no items", {}, "no items"},
      {"", {}, ""},
      {"{0}", {"{1}"}, "{1}"},  // arguments are not re-parsed
  };
  for (const auto& c : cases) {
    std::string error;
    auto got = TryFormat(c.format, c.args, &error);
    // The error text is printed on failure, so a refused template names its own reason.
    ASSERT_TRUE(got.has_value()) << c.format << ": " << error;
    EXPECT_EQ(*got, c.expected) << c.format;
  }
}

TEST(Format, MalformedFormatsAreErrorsNotCrashes) {
  const char* bad[] = {"{0",    "{",      "}",       "abc}",     "{a}",   "{1}",    "{0,}",      "{0,-}",
                       "{0:F2", "{0:Q}",  "{ 0}",    "{0,9999999}", "{-1}", "{0:{}}", "{99999999999}", "{0 x}"};
  // With a single argument "{1}" is out of range. That same argument is an integer, so "{0:Q}"
  // fails on the letter and not on the value's type.
  const std::vector<FormatArg> args = {5};
  for (const char* f : bad) {
    std::string error;
    EXPECT_FALSE(TryFormat(f, args, &error).has_value()) << f;
    // A refusal must come with a message, not just an empty result.
    EXPECT_FALSE(error.empty()) << f;
    EXPECT_EQ(FormatArgs(f, args), f);  // handed back unchanged
  }
}

// Has no conversion other than ToString, which is what lets Format accept a type of the caller's
// own.
struct Point {
  int x, y;
  std::string ToString() const { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }
};

TEST(Format, VariadicFormTakesCommonTypes) {
  std::string name = "Mia";
  EXPECT_EQ(Format("{0} has {1} coins ({2:P0}) {3} {4}", name, 12u, 0.5f, true, Point{1, 2}),
            "Mia has 12 coins (50 %) True (1, 2)");
  // The largest uint64_t does not fit in int64_t. It comes out in the 15-digit general form that
  // doubles get, so the low digits are lost.
  EXPECT_EQ(Format("{0}", std::numeric_limits<uint64_t>::max()), "1.84467440737096E+19");
  // A short has to arrive as an integer, since D would refuse a floating value; the two digits do
  // not count the minus sign.
  EXPECT_EQ(Format("{0:D2}", static_cast<short>(-3)), "-03");
  EXPECT_EQ(Format("{0}"), "{0}");  // too few arguments: unchanged
}

}  // namespace
}  // namespace engine::text
