/*
 * Pins down the conversion between UTF-8 C strings and texts in both directions. Decoding is
 * lenient: overlong forms, stray continuation bytes and encoded surrogates give units instead of
 * an error, and a sequence cut short gives U+FFFD. Two tables fix single cases each way, and the
 * round trips at the end join both directions, so that lone surrogates and all nonzero code points
 * must survive.
 */
#include "probe/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/units.h"

namespace mvc {

using testing_support::text_of;
using testing_support::units_of;
namespace {

struct DecodeCase {
  // Becomes part of the test's name, so it must be unique within the table and made of letters,
  // digits or underscores.
  const char* name;
  std::string bytes;
  std::u16string units;
};

// Google Test finds this by argument-dependent lookup and shows the case's name in place of a dump
// of its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesUnits) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(units_of(utf8_to_text(c.bytes.c_str())), c.units);
  // The length is computed by a separate function, which has to agree with the decoder on
  // malformed input as well.
  EXPECT_EQ(utf8_text_length(c.bytes.c_str()),
            static_cast<std::int64_t>(c.units.size()));
}

// Malformed rows follow from plain bit arithmetic. 80 41 keeps the low five bits of the first
// byte, 0, and the low six of the second, 1, giving 0x0001. F4 90 80 80 gives 0x110000; less
// 0x10000 that is 0x100000, whose upper part 0x400 added to D800 makes DC00, hence two low
// surrogates. FF BF BF BF gives 0x1FFFFF in the same way, and so DFBF DFFF.
INSTANTIATE_TEST_SUITE_P(
    Utf8ToText, DecodeTest,
    testing::Values(
        DecodeCase{"Ascii", "tool 1.2.3", u"tool 1.2.3"},
        DecodeCase{"TwoBytes", "\xC3\xA9", u"\u00E9"},
        DecodeCase{"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
        DecodeCase{"FourBytesLowest", "\xF0\x90\x80\x80", u"\xD800\xDC00"},
        DecodeCase{"FourBytesHighest", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        DecodeCase{"EncodedSurrogateStaysLone", "\xED\xA0\x80", u"\xD800"},
        DecodeCase{"StrayContinuationTakesNextByte", "\x80\x41", u"\x0001"},
        // A continuation byte met as a lead counts its low five bits only.
        DecodeCase{"ContinuationAsLeadUsesLowFiveBits", "\xA0\x80",
                   std::u16string(1, u'\0')},
        DecodeCase{"ContinuationAsLeadHighBits", "\xBF\xBF", u"\x07FF"},
        DecodeCase{"OverlongZero", std::string("\xC0\x80", 2),
                   std::u16string(1, u'\0')},
        DecodeCase{"OverlongSolidus", "\xE0\x80\xAF", u"/"},
        DecodeCase{"OverlongFourByteZero", "\xF0\x80\x80\x80",
                   std::u16string(1, u'\0')},
        DecodeCase{"LeadF8UsesLowThreeBits", "\xF8\x88\x80\x80", u"\x8000"},
        DecodeCase{"AboveUnicode", "\xF4\x90\x80\x80", u"\xDC00\xDC00"},
        DecodeCase{"HighestFourByteValue", "\xFF\xBF\xBF\xBF", u"\xDFBF\xDFFF"},
        DecodeCase{"UnitsBeforeContinue", "a\xC3\xA9z", u"a\u00E9z"},
        // A sequence that the end of the input cuts short becomes one
        // replacement character and ends the text.
        DecodeCase{"CutTwoByte", "ab\xC3", u"ab\xFFFD"},
        DecodeCase{"CutThreeByteAfterOne", "\xE2", u"\xFFFD"},
        DecodeCase{"CutThreeByteAfterTwo", "x\xE2\x82", u"x\xFFFD"},
        DecodeCase{"CutFourByteAfterThree", "\xF0\x90\x80", u"\xFFFD"},
        DecodeCase{"CutStrayContinuation", "1.2.3\x80", u"1.2.3\xFFFD"}),
    [](const testing::TestParamInfo<DecodeCase>& info) {
      return std::string(info.param.name);
    });

TEST(Utf8ToText, AbsentForNullAndEmpty) {
  // Null and empty input both give no text at all, not an empty one.
  EXPECT_FALSE(utf8_to_text(nullptr).has_value());
  EXPECT_FALSE(utf8_to_text("").has_value());
}

TEST(Utf8ToText, NeverReadsPastTheTerminator) {
  // The lead byte announces four bytes but the string ends after it; the
  // bytes behind the terminator must not be taken into the sequence.
  const char bytes[] = {'\xF0', '\0', '\x90', '\x80', '\x80', '\0'};
  EXPECT_EQ(units_of(utf8_to_text(bytes)), std::u16string(u"\xFFFD"));
}

struct EncodeCase {
  const char* name;
  std::u16string units;
  std::string bytes;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, GivesBytes) {
  const EncodeCase& c = GetParam();
  const Utf8String bytes = text_to_utf8(text_of(c.units));
  ASSERT_TRUE(bytes);
  // Read up to the first zero byte, so a zero unit ends what is compared: A, zero, B counts as A.
  EXPECT_EQ(std::string(bytes.get()), c.bytes);
}

// A high surrogate joins with the next unit only if that is a low one; otherwise each is encoded
// alone in three bytes, D800 as ED A0 80. The strings holding a zero unit are given their length,
// since the constructor without one would stop at the zero.
INSTANTIATE_TEST_SUITE_P(
    TextToUtf8, EncodeTest,
    testing::Values(
        EncodeCase{"Empty", u"", ""}, EncodeCase{"Delete", u"\x007F", "\x7F"},
        EncodeCase{"LowestTwoByte", u"\x0080", "\xC2\x80"},
        EncodeCase{"HighestTwoByte", u"\x07FF", "\xDF\xBF"},
        EncodeCase{"LowestThreeByte", u"\x0800", "\xE0\xA0\x80"},
        EncodeCase{"HighestThreeByte", u"\xFFFF", "\xEF\xBF\xBF"},
        EncodeCase{"Euro", u"\x20AC", "\xE2\x82\xAC"},
        EncodeCase{"LowestPair", u"\xD800\xDC00", "\xF0\x90\x80\x80"},
        EncodeCase{"HighestPair", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
        EncodeCase{"LoneHigh", u"\xD800", "\xED\xA0\x80"},
        EncodeCase{"LoneLow", u"\xDC00", "\xED\xB0\x80"},
        EncodeCase{"HighBeforeLetter", u"\xD800\x0041", "\xED\xA0\x80\x41"},
        EncodeCase{"LowBeforeHigh", u"\xDC00\xD800",
                   "\xED\xB0\x80\xED\xA0\x80"},
        EncodeCase{"HighBeforeHigh", u"\xD800\xD800",
                   "\xED\xA0\x80\xED\xA0\x80"},
        EncodeCase{"HighLast", u"a\xDBFF", "a\xED\xAF\xBF"},
        EncodeCase{"StopsAtZeroUnit", std::u16string(u"A\0B", 3), "A"},
        EncodeCase{"LeadingZeroUnit", std::u16string(u"\0B", 2), ""}),
    [](const testing::TestParamInfo<EncodeCase>& info) {
      return std::string(info.param.name);
    });

TEST(Utf8RoundTrip, LoneSurrogateBytesComeBackUnchanged) {
  // ED AF BF is the lone high surrogate DBFF, here between two letters.
  for (const char* bytes : {"\xED\xA0\x80", "\xED\xB0\x80", "x\xED\xAF\xBFy"}) {
    const std::optional<Text> text = utf8_to_text(bytes);
    if (!text) {
      FAIL() << "nothing decoded from " << bytes;
    }
    EXPECT_STREQ(text_to_utf8(*text).get(), bytes);
  }
}

TEST(Utf8RoundTrip, EveryCodePointComesBackUnchanged) {
  // Every value with its shortest form, the surrogate range included.
  for (std::uint32_t value = 1; value <= 0x10FFFF; ++value) {
    // Four bytes at most plus a terminator. The array is zeroed anew for each value, so shorter
    // sequences are terminated too.
    unsigned char bytes[5] = {};
    const std::uint32_t count = encode_utf8(value, bytes);
    // The encoder and the separate byte count must agree. The assertions stop at the first bad
    // value instead of reporting up to a million.
    ASSERT_EQ(count, utf8_byte_count(value));
    const std::optional<Text> text =
        utf8_to_text(reinterpret_cast<const char*>(bytes));
    if (!text) {
      FAIL() << "nothing decoded for value " << value;
    }
    const Utf8String back = text_to_utf8(*text);
    ASSERT_STREQ(back.get(), reinterpret_cast<const char*>(bytes))
        << "value " << value;
  }
}

}  // namespace
}  // namespace mvc
