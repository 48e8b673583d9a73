#include "probe/probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "probe/capture.h"
#include "tests/support/printed.h"
#include "tests/support/units.h"

namespace mvc {

using testing_support::printed;
using testing_support::text_of;
using testing_support::text_of_bytes;
using testing_support::units_of;
namespace {

std::optional<std::u16string> capture(const std::string& command_line) {
  return units_of(korrin_probe_ffi_popen(text_of_bytes(command_line)));
}

struct CaptureCase {
  const char* name;
  const char* command_line;
  std::optional<std::u16string> expected;
};

void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

class CaptureTest : public testing::TestWithParam<CaptureCase> {};

TEST_P(CaptureTest, GivesTrimmedOutputOrNothing) {
  EXPECT_EQ(capture(GetParam().command_line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Popen, CaptureTest,
    testing::Values(
        CaptureCase{"LineWithLineFeed", "printf '1.2.3\\n'", u"1.2.3"},
        CaptureCase{"LineWithoutEnd", "printf '1.2.3'", u"1.2.3"},
        CaptureCase{"TrailingBlanksGoLeadingStay", "printf '  1.2.3 \\r\\n'",
                    u"  1.2.3"},
        CaptureCase{"InnerLinesStay", "printf 'a\\n\\tb\\n\\n'", u"a\n\tb"},
        CaptureCase{"OnlyBlanks", "printf '\\r\\n  \\t'", std::nullopt},
        CaptureCase{"NoOutput", "true", std::nullopt},
        CaptureCase{"FailingStatus", "printf '1.2.3\\n'; exit 1", std::nullopt},
        CaptureCase{"KilledBySignal", "printf '1.2.3\\n'; kill -9 $$",
                    std::nullopt},
        CaptureCase{"CommandNotFound",
                    "no-such-command-for-this-test 2>/dev/null", std::nullopt},
        CaptureCase{"ZeroByteCutsItsPiece", "printf '1.2\\000junk\\n.9\\n'",
                    u"1.2.9"},
        CaptureCase{"ZeroByteFirst", "printf '\\000abc\\n1.2.3'", u"1.2.3"},
        CaptureCase{"OnlyZeroBytes", "printf '\\000\\000'", std::nullopt},
        CaptureCase{"Utf8", "printf '\\303\\251\\n'", u"\u00E9"}),
    [](const testing::TestParamInfo<CaptureCase>& info) {
      return std::string(info.param.name);
    });

// Output of `count` letters x, then a line feed.
std::string xs_command(std::size_t count) {
  return "head -c " + std::to_string(count) + " /dev/zero | tr '\\000' x; echo";
}

TEST(Popen, LongLinesAndBufferGrowthKeepEveryByte) {
  // 4094 + line feed fits the first buffer; 4095 + line feed makes it grow;
  // 5000 crosses piece boundaries; the last crosses many doublings.
  for (const std::size_t count :
       {1023UL, 1024UL, 4094UL, 4095UL, 5000UL, (1UL << 20) + 17}) {
    EXPECT_EQ(capture(xs_command(count)), std::u16string(count, u'x')) << count;
  }
}

TEST(Popen, ZeroBytesAtPieceBoundaries) {
  // A piece ends after 1023 bytes, so a zero byte at offset 1023 starts the
  // second piece and cuts all of it up to its line feed.
  const std::string command =
      "head -c 1023 /dev/zero | tr '\\000' a; printf '\\000bbb\\nc'";
  EXPECT_EQ(capture(command), std::u16string(1023, u'a') + u"c");
}

TEST(Popen, OutputAtTheCaptureLimitIsKept) {
  EXPECT_EQ(capture("head -c 16777216 /dev/zero | tr '\\000' 7"),
            std::u16string(std::size_t{16'777'216}, u'7'));
}

TEST(Popen, OutputPastTheCaptureLimitIsNothing) {
  EXPECT_FALSE(capture("head -c 16777217 /dev/zero | tr '\\000' 7"));
}

TEST(Popen, CommandThatNeverStopsPrintingIsNothing) {
  EXPECT_FALSE(capture("yes 1.2.3"));
  EXPECT_FALSE(capture("cat /dev/zero"));
}

TEST(Popen, BlanksPastTheLimitStillCount) {
  // The limit applies to what is captured, before trailing blanks go.
  EXPECT_FALSE(
      capture("printf 1.2.3; head -c 16777216 /dev/zero | tr '\\000' ' '"));
}

class Getenv : public testing::Test {
 protected:
  void TearDown() override { unsetenv(kName); }
  static constexpr const char* kName = "MVC_PROBE_TEST_VARIABLE";

  static std::optional<std::u16string> lookup() {
    return units_of(korrin_probe_ffi_getenv(text_of_bytes(kName)));
  }
};

TEST_F(Getenv, UnsetAndEmptyAreNothing) {
  unsetenv(kName);
  EXPECT_FALSE(lookup());
  setenv(kName, "", 1);
  EXPECT_FALSE(lookup());
}

TEST_F(Getenv, ValueIsGivenUnchanged) {
  setenv(kName, " 1.2.0 ", 1);
  EXPECT_EQ(lookup(), std::u16string(u" 1.2.0 "));
  setenv(kName, "\xC3\xA9\xF0\x90\x80\x80", 1);
  EXPECT_EQ(lookup(), std::u16string(u"\u00E9\xD800\xDC00"));
}

TEST(Println, WritesUtf8AndOneLineFeed) {
  EXPECT_EQ(printed(u""), "\n");
  EXPECT_EQ(printed(u"tool 1.2.3"), "tool 1.2.3\n");
  // Each boundary between the lengths of the byte forms.
  EXPECT_EQ(printed(u"\x007F\x0080"), "\x7F\xC2\x80\n");
  EXPECT_EQ(printed(u"\x07FF\x0800"), "\xDF\xBF\xE0\xA0\x80\n");
  EXPECT_EQ(printed(u"\xFFFF"), "\xEF\xBF\xBF\n");
  EXPECT_EQ(printed(u"\xD800\xDC00\xDBFF\xDFFF"),
            "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\n");
  // Two low surrogates are no pair: each gets a form of its own.
  EXPECT_EQ(printed(u"\xDC00\xDC00"), "\xED\xB0\x80\xED\xB0\x80\n");
  // Nor are two high ones, though the second is a surrogate too.
  EXPECT_EQ(printed(u"\xD800\xD800"), "\xED\xA0\x80\xED\xA0\x80\n");
  EXPECT_EQ(printed(u"\u00E9\x20AC\xD800\xDC00"),
            "\xC3\xA9\xE2\x82\xAC\xF0\x90\x80\x80\n");
  EXPECT_EQ(printed(u"\xDBFF"), "\xED\xAF\xBF\n");
  EXPECT_EQ(printed(u"\xD800\x0041"), "\xED\xA0\x80\x41\n");
}

TEST(Println, ZeroUnitsAreWrittenAndDoNotEndTheText) {
  EXPECT_EQ(printed(std::u16string(u"A\0B", 3)), std::string("A\0B\n", 4));
}

}  // namespace
}  // namespace mvc
