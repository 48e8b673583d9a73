/*
 * Checks the path from a tool's version text to the JSON report: finding three numbers in the
 * text, comparing them, trimming, escaping, and applying the bounds given by two environment
 * variables. Most parts have a table of inputs and exact results, run through a parameterized
 * test. The report tests share the process environment, so their fixture clears both variables
 * around each test. Numbers are 32-bit and wrap on overflow, and the tables hold that behaviour
 * fixed from the parser through to the bounds.
 */
#include "version_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/units.h"

namespace mvc {

using testing_support::text_of;
using testing_support::units_of;

// Declared in the namespace of SemVer, not in the unnamed one below, so that argument-dependent
// lookup finds it from inside std::optional and Google Test.
bool operator==(SemVer a, SemVer b) {
  return a.major == b.major && a.minor == b.minor && a.patch == b.patch;
}

void PrintTo(SemVer v, std::ostream* os) {
  *os << "(" << v.major << ", " << v.minor << ", " << v.patch << ")";
}

namespace {

struct ParseCase {
  std::u16string text;
  // Empty when the text holds no version, which differs from a version of 0, 0, 0.
  std::optional<SemVer> expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text);
}

class ParseSemverTest : public testing::TestWithParam<ParseCase> {};

// Parsing begins at the first digit and does not try again further on: in "release 2024 build
// 1.2.3" the number 2024 is not followed by a dot, so the result is empty although a full version
// comes later.
TEST_P(ParseSemverTest, ReadsTheTripleAtTheFirstDigit) {
  EXPECT_EQ(parse_semver(text_of(GetParam().text)), GetParam().expected);
}

// What 2147483648 becomes when it wraps into 32 signed bits.
constexpr std::int32_t kMin32 = INT32_MIN;

// Both dots are required but the digits after each may be missing and count as zero: "1.2" fails,
// while "1.2." gives 1, 2, 0 and "5..." gives 5, 0, 0. Numbers are kept modulo 2 to the power 32:
// 4294967297 gives 1, 4294967295 gives -1, and 99999999999 less 23 times 4294967296 gives
// 1215752191. A leading minus is skipped like other text. The slash and the colon are the
// neighbours of 0 and 9 in ASCII, so they catch a digit test that is off by one.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseSemverTest,
    testing::Values(
        ParseCase{u"1.2.3", SemVer{1, 2, 3}},
        ParseCase{u"v10.20.30-beta+x", SemVer{10, 20, 30}},
        ParseCase{u"tool 0.1.2 (build 2024-05-01)", SemVer{0, 1, 2}},
        ParseCase{u"1.2", std::nullopt}, ParseCase{u"1.2.", SemVer{1, 2, 0}},
        ParseCase{u"1..3", SemVer{1, 0, 3}},
        ParseCase{u".1.2.3", SemVer{1, 2, 3}}, ParseCase{u"abc", std::nullopt},
        ParseCase{u"", std::nullopt},
        ParseCase{u"4294967297.0.0", SemVer{1, 0, 0}},
        ParseCase{u"2147483647.0.0", SemVer{2147483647, 0, 0}},
        ParseCase{u"2147483648.0.0", SemVer{kMin32, 0, 0}},
        ParseCase{u"4294967295.1.1", SemVer{-1, 1, 1}},
        ParseCase{u"0.4294967296.99999999999", SemVer{0, 0, 1215752191}},
        ParseCase{u"1", std::nullopt}, ParseCase{u"1.", std::nullopt},
        ParseCase{u"1.x.3", std::nullopt}, ParseCase{u"1.2.x", SemVer{1, 2, 0}},
        ParseCase{u"5...", SemVer{5, 0, 0}},
        ParseCase{u"1.2.3.4", SemVer{1, 2, 3}},
        ParseCase{u"01.002.0003", SemVer{1, 2, 3}},
        ParseCase{u"-1.2.3", SemVer{1, 2, 3}},
        ParseCase{u"release 2024 build 1.2.3", std::nullopt},
        ParseCase{u"1 .2.3", std::nullopt}, ParseCase{u"..3", std::nullopt},
        ParseCase{u" 1.2.3\n", SemVer{1, 2, 3}},
        ParseCase{u"/:1.2.3", SemVer{1, 2, 3}},
        ParseCase{u"\xFF11.\xFF12.\xFF13", std::nullopt},
        ParseCase{u"\xD800"
                  u"1.2.3\xDC00",
                  SemVer{1, 2, 3}}));

struct CompareCase {
  SemVer a;
  SemVer b;
  // Exactly -1, 0 or 1, not just a sign.
  std::int32_t expected;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
  PrintTo(c.a, os);
  *os << " vs ";
  PrintTo(c.b, os);
}

class CompareSemverTest : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareSemverTest, OrdersComponentByComponent) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(compare_semver(c.a, c.b), c.expected);
  // Swapping the operands must negate the result, so each row also checks the opposite order.
  EXPECT_EQ(compare_semver(c.b, c.a), -c.expected);
}

// The first component that differs decides, as in 2.0.0 against 1.9.9, and 10 is above 9 as a
// number though not as text. The rows with the smallest and largest integers would come out wrong
// if the comparison subtracted, since that difference does not fit 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, CompareSemverTest,
    testing::Values(CompareCase{{1, 2, 3}, {1, 2, 3}, 0},
                    CompareCase{{1, 2, 3}, {1, 2, 4}, -1},
                    CompareCase{{2, 0, 0}, {1, 9, 9}, 1},
                    CompareCase{{1, 10, 0}, {1, 9, 0}, 1},
                    CompareCase{{kMin32, 0, 0}, {0, 0, 0}, -1},
                    CompareCase{{0, 0, kMin32}, {0, 0, INT32_MAX}, -1},
                    CompareCase{{-1, 5, 5}, {0, 0, 0}, -1}));

TEST(Whitespace, IsExactlyFourUnits) {
  // The counter is wider than a unit: a 16-bit one would wrap from 0xFFFF to 0 and the loop would
  // not end.
  for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const bool expected =
        unit == 0x20 || unit == 0x0A || unit == 0x0D || unit == 0x09;
    EXPECT_EQ(is_whitespace(static_cast<char16_t>(unit)), expected) << unit;
  }
}

TEST(Trim, RemovesWhitespaceAtBothEndsOnly) {
  // Whitespace between other units stays. The vertical tab and the no-break space are not among
  // the four units, so they stay at the ends too. Literals are split after \x000B and \x00A0
  // because the digit 1 would otherwise be read as part of the escape.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"", u""},
      {u" \t\r\n", u""},
      {u"1.2.3", u"1.2.3"},
      {u"\t\n 1.2.3 \r\n", u"1.2.3"},
      {u" a \n b ", u"a \n b"},
      {u"\x000B"
       u"1.2.3",
       u"\x000B"
       u"1.2.3"},
      {u"\x00A0"
       u"1.2.3\x00A0",
       u"\x00A0"
       u"1.2.3\x00A0"},
      {u" \xDC00\xD800 ", u"\xDC00\xD800"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(units_of(trim(text_of(input))), expected);
  }
}

struct EscapeCase {
  std::u16string text;
  // The whole JSON string, with its surrounding quotes.
  std::u16string json;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text);
}

class JsonEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscapeTest, QuotesAndEscapes) {
  EXPECT_EQ(units_of(json_escape(text_of(GetParam().text))), GetParam().json);
}

// Newline, carriage return and tab have short escapes; other controls, backspace and form feed
// among them, are written as four lowercase hex digits. 0x7F, the slash and units above ASCII pass
// as they are. In D800 D800 DC00 the first unit is replaced and the other two stand as a pair. A
// quote after a lone surrogate must still be escaped, not swallowed with it.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonEscapeTest,
    testing::Values(
        EscapeCase{u"", u"\"\""}, EscapeCase{u"1.2.3", u"\"1.2.3\""},
        EscapeCase{u"a\"b\\c", u"\"a\\\"b\\\\c\""},
        EscapeCase{u"a\nb\rc\td", u"\"a\\nb\\rc\\td\""},
        EscapeCase{u"\x001B[0m", u"\"\\u001b[0m\""},
        EscapeCase{std::u16string(u"\0", 1), u"\"\\u0000\""},
        EscapeCase{u"\x0001\x0008\x000B\x000C\x001F",
                   u"\"\\u0001\\u0008\\u000b\\u000c\\u001f\""},
        EscapeCase{u" \x007F\x00E9\x20AC", u"\" \x007F\x00E9\x20AC\""},
        // Only a well-formed pair of surrogates stands; every other
        // surrogate becomes U+FFFD.
        EscapeCase{u"\xD800", u"\"\xFFFD\""},
        EscapeCase{u"\xD800\xDC00", u"\"\xD800\xDC00\""},
        EscapeCase{u"\xDBFF\xDFFF", u"\"\xDBFF\xDFFF\""},
        EscapeCase{u"\xDC00\xD800", u"\"\xFFFD\xFFFD\""},
        EscapeCase{u"\xDC00\xDC00", u"\"\xFFFD\xFFFD\""},
        EscapeCase{u"\xD800\xD800", u"\"\xFFFD\xFFFD\""},
        EscapeCase{u"\xD800\xD800\xDC00", u"\"\xFFFD\xD800\xDC00\""},
        EscapeCase{u"\xD800\xDC00\xDC00", u"\"\xD800\xDC00\xFFFD\""},
        EscapeCase{u"A\xDFFF", u"\"A\xFFFD\""},
        EscapeCase{u"\xD7FF\xE000\xFFFD", u"\"\xD7FF\xE000\xFFFD\""},
        EscapeCase{u"\xD800\"", u"\"\xFFFD\\\"\""},
        EscapeCase{u"/", u"\"/\""}));

TEST(SemverToJson, WritesTheNestedObject) {
  // Indented for its place inside the report: the members by four spaces, the closing brace by
  // two, and the opening brace not at all because it follows a key.
  EXPECT_EQ(units_of(semver_to_json({1, 0, 0})),
            u"{\n    \"major\": 1,\n    \"minor\": 0,\n    \"patch\": 0\n  }");
  // The smallest integer has no positive counterpart in 32 bits, so its digits cannot come from a
  // plain signed negation.
  EXPECT_EQ(units_of(semver_to_json({kMin32, -1, 2147483647})),
            u"{\n    \"major\": -2147483648,\n    \"minor\": -1,\n"
            u"    \"patch\": 2147483647\n  }");
}

TEST(ReportToJson, WritesTheFixedLayout) {
  // Filled by hand with flags that do not follow from the bounds: there is no maximum, yet
  // meets_max is false. The writer must print the fields as given and not work them out again.
  const VersionReport report{Text::of_literal("tool 1.2.3"),
                             SemVer{1, 2, 3},
                             SemVer{1, 0, 0},
                             std::nullopt,
                             true,
                             false,
                             false};
  EXPECT_EQ(units_of(report_to_json(report)),
            u"{\n"
            u"  \"moon_version\": \"tool 1.2.3\",\n"
            u"  \"semver\": {\n"
            u"    \"major\": 1,\n"
            u"    \"minor\": 2,\n"
            u"    \"patch\": 3\n"
            u"  },\n"
            u"  \"check_min\": {\n"
            u"    \"major\": 1,\n"
            u"    \"minor\": 0,\n"
            u"    \"patch\": 0\n"
            u"  },\n"
            u"  \"check_max\": null,\n"
            u"  \"meets_min\": true,\n"
            u"  \"meets_max\": false,\n"
            u"  \"meets_all\": false\n"
            u"}\n");
}

// Clearing before each test shuts out values inherited from the caller's environment, and clearing
// after it keeps them from reaching later tests in the same process.
class MakeReport : public testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    unsetenv("MOONBIT_CHECK_MIN");
    unsetenv("MOONBIT_CHECK_MAX");
  }
  static void set_bounds(const char* min, const char* max) {
    // Null leaves the variable unset, whereas an empty string sets it to nothing; the table has
    // rows for both.
    if (min != nullptr) {
      setenv("MOONBIT_CHECK_MIN", min, 1);
    }
    if (max != nullptr) {
      setenv("MOONBIT_CHECK_MAX", max, 1);
    }
  }
};

struct BoundsCase {
  const char* version;
  std::optional<SemVer> semver;
  const char* min;
  const char* max;
  std::optional<SemVer> check_min;
  std::optional<SemVer> check_max;
  bool meets_min;
  bool meets_max;
};

void PrintTo(const BoundsCase& c, std::ostream* os) {
  *os << c.version << " min " << (c.min != nullptr ? c.min : "unset") << " max "
      << (c.max != nullptr ? c.max : "unset");
}

// MakeReport already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MakeReportBounds : public MakeReport,
                         public testing::WithParamInterface<BoundsCase> {};

TEST_P(MakeReportBounds, AppliesBothBoundsInclusively) {
  const BoundsCase& c = GetParam();
  // Must come before make_report, since the bounds reach it through the environment and not as
  // arguments.
  set_bounds(c.min, c.max);
  const VersionReport report =
      make_report(testing_support::text_of_bytes(c.version));
  EXPECT_EQ(units_of(report.moon_version),
            units_of(testing_support::text_of_bytes(c.version)));
  EXPECT_EQ(report.semver, c.semver);
  EXPECT_EQ(report.check_min, c.check_min);
  EXPECT_EQ(report.check_max, c.check_max);
  EXPECT_EQ(report.meets_min, c.meets_min);
  EXPECT_EQ(report.meets_max, c.meets_max);
  // Not a column of the table, as it has to follow from the other two flags.
  EXPECT_EQ(report.meets_all, c.meets_min && c.meets_max);
}

// A bound equal to the version is met. A bound that is unset, empty or unparsable, such as "none"
// or "1.2", is reported as absent and counts as met. A version that cannot be parsed meets both
// bounds, even with a minimum above the maximum, while 1.5.0 fails both of the same bounds because
// each is judged separately. In the last row 2147483648 wraps to a negative major and so falls
// below 0.0.0.
INSTANTIATE_TEST_SUITE_P(
    Table, MakeReportBounds,
    testing::Values(BoundsCase{"1.2.3", SemVer{1, 2, 3}, nullptr, nullptr,
                               std::nullopt, std::nullopt, true, true},
                    BoundsCase{"1.2.3", SemVer{1, 2, 3}, "1.2.3", "1.2.3",
                               SemVer{1, 2, 3}, SemVer{1, 2, 3}, true, true},
                    BoundsCase{"1.2.3", SemVer{1, 2, 3}, nullptr, "1.2.2",
                               std::nullopt, SemVer{1, 2, 2}, true, false},
                    BoundsCase{"1.2.3", SemVer{1, 2, 3}, "1.2.4", nullptr,
                               SemVer{1, 2, 4}, std::nullopt, false, true},
                    BoundsCase{"1.5.0", SemVer{1, 5, 0}, "2.0.0", "1.0.0",
                               SemVer{2, 0, 0}, SemVer{1, 0, 0}, false, false},
                    BoundsCase{"1.2.3", SemVer{1, 2, 3}, "none", "1.2",
                               std::nullopt, std::nullopt, true, true},
                    BoundsCase{"1.2.3", SemVer{1, 2, 3}, "", "", std::nullopt,
                               std::nullopt, true, true},
                    BoundsCase{"1.2.3", SemVer{1, 2, 3}, " 1.0.0 ", "v9.9.9-rc",
                               SemVer{1, 0, 0}, SemVer{9, 9, 9}, true, true},
                    BoundsCase{"unknown", std::nullopt, "2.0.0", "1.0.0",
                               SemVer{2, 0, 0}, SemVer{1, 0, 0}, true, true},
                    BoundsCase{"2147483648.0.0", SemVer{kMin32, 0, 0}, "0.0.0",
                               nullptr, SemVer{0, 0, 0}, std::nullopt, false,
                               true}));

}  // namespace
}  // namespace mvc
